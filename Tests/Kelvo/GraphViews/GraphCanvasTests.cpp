/*
 * Drives a graph canvas by hand: manual clocks move its animations, and a recording backend keeps
 * what a drawn frame contains. A test sets the canvas up, lets positions arrive, fires the clock
 * in steps and reads the canvas's state or the fills of a frame. The expected values rest on time
 * passing only through those steps. Fill level 64 is a node at full strength, 6 a dimmed one.
 */
#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphTrace.h>

#include <gtest/gtest.h>

using namespace Kelvo;
using namespace GraphFixtures;
using namespace std::chrono_literals;

namespace {

// A chain a – b – c – d – e along the x axis, 40 layout units apart.
struct Chain {
    Editor::GraphData data{
        {note("a"), note("b"), note("c"), note("d"), note("e")},
        {Editor::GraphEdge(0, 1), Editor::GraphEdge(1, 2), Editor::GraphEdge(2, 3), Editor::GraphEdge(3, 4)}};
    Editor::GraphPositions positions{{-80, 0}, {-40, 0}, {0, 0}, {40, 0}, {80, 0}};
};

// A picture whose node is being dragged.
class DraggedPicture final : public GraphPictureSource {
public:
    Chain chain;
    // Built from chain, so it must stay declared after it.
    Editor::GraphSlice slice = chain.data.slice();
    std::optional<Editor::GraphDragPoint> drag;

    const QList<Editor::GraphNode>& graphNodes() const override { return chain.data.nodes; }
    std::optional<Editor::GraphDragPoint> dragPoint() const override { return drag; }
    const Editor::GraphSlice& graphSlice() const override { return slice; }
    const Editor::GraphPositions& positions() const override { return chain.positions; }
    QSet<int> neighbours(int position) const override { return {position}; }
};

// Members are built from top to bottom, and the canvas takes a pointer to picture and the factory
// of clocks, so it must come after both. The picture has no positions until arrive() sets them and
// announces the change.
struct Fixture {
    Chain chain;
    GraphFrameBench::Picture picture{chain.data, chain.data.slice(), {}};
    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
    GraphCanvas canvas{&picture, clocks->factory()};

    void arrive()
    {
        picture.setPositions(chain.positions);
        emit picture.changed();
    }
    RecordingBackend frame()
    {
        RecordingBackend backend;
        canvas.drawFrame(backend, QSizeF(400, 300));
        return backend;
    }
    // The fill level of a slice position in the last frame.
    static int level(const RecordingBackend& backend, QPointF centre)
    {
        // The first fill with a shape centred on the point decides; -1 says that nothing is drawn
        // there.
        for (const auto& fill : backend.fills)
            for (const auto& shape : fill.shapes)
                if (QLineF(shape.centre, centre).length() < 1e-6)
                    return fill.key.alpha;
        return -1;
    }
    QPointF at(int position, double zoom = 1) const
    {
        // Uses a camera without offset and the same size as frame(): at zoom 1, node a at x -80
        // lands at (120, 150) and d at (240, 150).
        return GraphCamera{QSizeF(0, 0), zoom}.toView(chain.positions[position], QSizeF(400, 300));
    }
};

TEST(GraphCanvas, AppearsOverAboutHalfASecondGrowingFromTwelvePercent)
{
    Fixture f;
    auto presentation = std::make_shared<GraphCameraPresentation>();
    f.canvas.setPresentation(presentation);
    RecordingBackend empty = f.frame();
    EXPECT_EQ(empty.rects.size(), 1u) << "only the canvas's background before positions arrive";
    EXPECT_TRUE(empty.fills.empty());

    f.arrive();
    f.frame();
    EXPECT_DOUBLE_EQ(presentation->camera->zoom, 0.12);
    // These 47 steps make 470 ms. A linear reveal over 480 ms would stand at 470 / 480 = 0.979, so
    // the bound of 0.99 needs the ease-out; the 48th step must end at exactly 1.
    for (int i = 0; i < 47; ++i)
        f.clocks->fire(10ms);
    EXPECT_LT(f.canvas.reveal(), 1);
    EXPECT_GT(f.canvas.reveal(), 0.99) << "ease-out: nearly there";
    f.clocks->fire(10ms);
    EXPECT_EQ(f.canvas.reveal(), 1);
    const RecordingBackend shown = f.frame();
    EXPECT_DOUBLE_EQ(presentation->camera->zoom, 1);
    EXPECT_EQ(shown.opacities.back(), 1);
    EXPECT_EQ(f.clocks->runningCount(), 0) << "the clock stops when nothing moves";
}

TEST(GraphCanvas, AppearanceVariants)
{
    const struct {
        const char* name;
        bool reduceMotion;
        bool animates;
        bool interacting;
        double zoomAtStart;
        double revealAfter180ms;
    } rows[] = {
        {"reduce motion: 0.18 s, no growth", true, true, false, 1, 1},
        {"no appearance animation: shown at once", false, false, false, 1, 1},
        {"interacting owner: never scaled", false, true, true, 1, 1},
    };
    for (const auto& row : rows) {
        Fixture f;
        auto presentation = std::make_shared<GraphCameraPresentation>();
        presentation->isInteracting = row.interacting;
        f.canvas.setPresentation(presentation);
        f.canvas.setReduceMotion(row.reduceMotion);
        f.canvas.setAnimatesAppearance(row.animates);
        f.arrive();
        const RecordingBackend first = f.frame();
        EXPECT_DOUBLE_EQ(presentation->camera->zoom, row.zoomAtStart) << row.name;
        // 18 steps of 10 ms are the 0.18 s of the reduced-motion row, where the normal appearance
        // takes 48 steps.
        for (int i = 0; i < 18; ++i)
            f.clocks->fire(10ms);
        if (row.reduceMotion) {
            EXPECT_DOUBLE_EQ(f.canvas.reveal(), row.revealAfter180ms) << row.name;
        }
        if (!row.animates || row.interacting) {
            EXPECT_EQ(first.opacities.back(), 1) << row.name;
        }
    }
}

TEST(GraphCanvas, MovingFromOneNodeToAnotherFadesFromTheFirstHighlight)
{
    Fixture f;
    f.canvas.setAnimatesAppearance(false);
    f.arrive();
    f.canvas.setHovered(0); // a's neighbourhood: a, b
    for (int i = 0; i < 20; ++i)
        f.clocks->fire(10ms);
    EXPECT_EQ(f.canvas.blend(), 1);
    EXPECT_EQ(f.level(f.frame(), f.at(3)), 6) << "d dimmed under a's highlight";

    f.canvas.setHovered(3); // d's neighbourhood: c, d, e
    int last = -1;
    for (int i = 0; i <= 18; ++i) {
        // The frame is drawn before the clock moves, so round 0 shows the very moment of the
        // change. After the loop 19 steps, or 190 ms, have passed and both fades must be complete.
        const RecordingBackend backend = f.frame();
        const int d = f.level(backend, f.at(3));
        if (i == 0) {
            EXPECT_EQ(d, 6) << "the first frame still shows a's highlight";
            EXPECT_EQ(f.level(backend, f.at(0)), 64);
        }
        EXPECT_GE(d, last) << "d only brightens";
        last = d;
        f.clocks->fire(10ms);
    }
    EXPECT_EQ(f.level(f.frame(), f.at(3)), 64);
    EXPECT_EQ(f.level(f.frame(), f.at(0)), 6);
}

TEST(GraphCanvas, HighlightRules)
{
    Fixture f;
    f.canvas.setFocused(4);
    EXPECT_EQ(f.canvas.highlight(), (QSet<int>{3, 4}));
    f.canvas.setHovered(0);
    EXPECT_EQ(f.canvas.highlight(), (QSet<int>{0, 1})) << "hovering takes over from focus";
    f.canvas.setIsSearching(true);
    f.canvas.setMatches({2});
    EXPECT_FALSE(f.canvas.highlight()) << "a search with matches removes the highlight";
    // The search is still on, but without matches it no longer suspends the highlight, and the
    // hovered node's set comes back.
    f.canvas.setMatches({});
    EXPECT_EQ(f.canvas.highlight(), (QSet<int>{0, 1}));
}

TEST(GraphCanvas, TheDraggedNodeIsDrawnUnderThePointer)
{
    DraggedPicture picture;
    auto clocks = std::make_shared<Platform::ManualDisplayClocks>();
    GraphCanvas canvas(&picture, clocks->factory());
    canvas.setAnimatesAppearance(false);
    // At zoom 1 in a 400 by 300 view this point lands at (200 + 10, 150 + 60) = (210, 210).
    picture.drag = Editor::GraphDragPoint{1, {10, 60}};
    RecordingBackend backend;
    canvas.drawFrame(backend, QSizeF(400, 300));
    EXPECT_EQ(Fixture::level(backend, QPointF(210, 210)), 64) << "b drawn at its drag point";
    EXPECT_EQ(Fixture::level(backend, QPointF(160, 150)), -1) << "not at its published place";

    const Editor::GraphPositions positions{{0, 0}, {1, 1}};
    // Index 5 lies outside the two positions, so the list must come back unchanged.
    EXPECT_EQ(GraphCanvas::underThePointer(positions, Editor::GraphDragPoint{5, {9, 9}}), positions);
    EXPECT_EQ(GraphCanvas::underThePointer(positions, Editor::GraphDragPoint{1, {9, 9}}),
              (Editor::GraphPositions{{0, 0}, {9, 9}}));
}

TEST(GraphCanvas, CameraSpringSettlesOnTheTarget)
{
    Fixture f;
    f.canvas.setAnimatesAppearance(false);
    f.arrive();
    const GraphCamera target{QSizeF(120, -40), 2};
    f.canvas.animateCamera(target);
    f.clocks->fire(16ms);
    EXPECT_NE(f.canvas.animatedCamera(), target);
    EXPECT_GT(f.canvas.animatedCamera().zoom, 1);
    // At most 120 steps of 16 ms, or 1.92 s, so a spring that never rests fails the test instead
    // of hanging it. The exact comparison afterwards requires the camera to end on the target, not
    // merely near it.
    for (int i = 0; i < 120 && f.clocks->runningCount() > 0; ++i)
        f.clocks->fire(16ms);
    EXPECT_EQ(f.canvas.animatedCamera(), target);
    EXPECT_EQ(f.clocks->runningCount(), 0);
}

TEST(GraphCanvas, PaintsThroughTheTrace)
{
    Fixture f;
    f.arrive();
    // The trace and the probe are shared across the process and may already hold entries from
    // other tests, so only their growth is checked.
    const auto framesBefore = GraphTrace::shared().draws().size();
    const auto probeBefore = FrameProbe::shared().counts().total;
    f.canvas.resize(300, 200);
    // Rendering the widget goes through its paint event, where the other tests call drawFrame()
    // directly.
    const QImage picture = f.canvas.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(300, 200));
    EXPECT_GT(GraphTrace::shared().draws().size(), framesBefore);
    EXPECT_GT(FrameProbe::shared().counts().total, probeBefore);
}

} // namespace
