// The local graph: the model's neighbourhood, remembered positions, the drag
// and its release; the panel over a real state, its picture and its events.
#include "GraphViewsFixture.h"

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphEventView.h>
#include <Kelvo/GraphModels/LocalGraphModel.h>
#include <Kelvo/GraphViews/LocalGraphPanel.h>
#include <Kelvo/State/OpenDocument.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Kelvo;
using Editor::GraphPoint;
using GraphFixtures::note;

namespace {

// Hub links A and B; A links C; D stands alone.
Editor::GraphData neighbourhood()
{
    return Editor::GraphData({note("Hub"), note("A"), note("B"), note("C"), note("D")},
                             {Editor::GraphEdge(0, 1), Editor::GraphEdge(0, 2), Editor::GraphEdge(1, 3)});
}

QStringList titles(const LocalGraphModel& model)
{
    QStringList result;
    for (int i = 0; i < model.slice().count(); ++i)
        result << model.node(i)->title;
    return result;
}

class LocalGraphModelTest : public ::testing::Test {
protected:
    // The runner's own frames (the first of each start) are taken first, so
    // that the test's frames come after them.
    void drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void frame(Editor::GraphPositions positions, bool settled = false)
    {
        model.receive({std::move(positions), settled, model.layoutStart()});
    }

    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
    LocalGraphModel model{clocks->factory()};
};

TEST_F(LocalGraphModelTest, NeighbourhoodDepthAndCentre)
{
    model.update(neighbourhood(), QStringLiteral("Hub.md"));
    EXPECT_EQ(titles(model), QStringList({"Hub", "A", "B"}));
    EXPECT_EQ(model.positions().size(), 3);
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.centre()->title, "Hub");
    EXPECT_EQ(model.neighbours(0), QSet<int>({0, 1, 2}));
    EXPECT_EQ(model.neighbours(7), QSet<int>({7}));

    model.setDepth(2);
    EXPECT_EQ(titles(model), QStringList({"Hub", "A", "B", "C"}));
    EXPECT_EQ(model.revision(), 2);
    model.setDepth(2);
    EXPECT_EQ(model.revision(), 2);
    model.setDepth(0); // only the automation channel sets one
    EXPECT_EQ(titles(model), QStringList({"Hub"}));

    // A note without links: itself alone, at the origin.
    model.setDepth(1);
    model.update(neighbourhood(), QStringLiteral("D.md"));
    EXPECT_EQ(titles(model), QStringList({"D"}));
    EXPECT_EQ(model.positions().size(), 1);

    // No note, or one the graph does not hold: empty, revision raised.
    const qint64 revision = model.revision();
    model.update(neighbourhood(), std::nullopt);
    EXPECT_TRUE(model.slice().isEmpty());
    EXPECT_TRUE(model.positions().isEmpty());
    model.update(neighbourhood(), QStringLiteral("Elsewhere.md"));
    EXPECT_TRUE(model.slice().isEmpty());
    EXPECT_EQ(model.revision(), revision + 2);
}

TEST_F(LocalGraphModelTest, RemembersPositionsAndReseedsForANewNode)
{
    model.update(neighbourhood(), QStringLiteral("Hub.md"));
    drain();
    const Editor::GraphPositions laidOut{{0, 0}, {40, 5}, {-30, 20}};
    frame(laidOut);
    EXPECT_EQ(model.positions(), laidOut);

    // The same neighbourhood again: every node where it was.
    const qint64 revision = model.revision();
    model.update(neighbourhood(), QStringLiteral("Hub.md"));
    EXPECT_EQ(model.positions(), laidOut);
    EXPECT_EQ(model.revision(), revision + 1);

    // One node new to it: all of them on the spiral again.
    Editor::GraphData grown = neighbourhood();
    grown = Editor::GraphData(grown.nodes + QList<Editor::GraphNode>{note("E")},
                              grown.edges + QList<Editor::GraphEdge>{Editor::GraphEdge(0, 5)});
    model.update(grown, QStringLiteral("Hub.md"));
    EXPECT_EQ(model.positions(), Editor::GraphLayout::seed(4, 30.0, 300));

    // A stash while slice and positions disagree keeps what was remembered.
    const auto remembered = model.remembered();
    drain();
    frame({{1, 1}});
    model.stash();
    EXPECT_EQ(model.remembered(), remembered);
}

TEST_F(LocalGraphModelTest, FramesOfAReplacedStartAreDropped)
{
    model.update(neighbourhood(), QStringLiteral("Hub.md"));
    drain();
    const quint64 old = model.layoutStart();
    model.update(neighbourhood(), QStringLiteral("A.md"));
    drain();
    const Editor::GraphPositions now = model.positions();
    model.receive({{{9, 9}, {9, 9}, {9, 9}}, false, old});
    EXPECT_EQ(model.positions(), now);
}

// After the pointer lets go, the node stays at its drag point until a frame
// shows it within 0.5 units, or for 31 frames.
TEST_F(LocalGraphModelTest, DragAndReleaseRule)
{
    model.update(neighbourhood(), QStringLiteral("Hub.md"));
    drain();
    frame({{0, 0}, {40, 0}, {-40, 0}});
    EXPECT_FALSE(model.beginDrag(3));
    ASSERT_TRUE(model.beginDrag(1));
    model.drag(1, {50, 10});
    EXPECT_EQ(model.positions()[1], (GraphPoint{50, 10}));
    EXPECT_EQ(model.dragPoint(), (Editor::GraphDragPoint{1, {50, 10}}));
    model.drag(2, {0, 0}); // not the dragged node
    EXPECT_EQ(model.positions()[2], (GraphPoint{-40, 0}));
    model.endDrag();

    for (int i = 1; i < LocalGraphModel::releaseFrameLimit; ++i) {
        frame({{0, 0}, {45, 10}, {-40, 0}});
        ASSERT_TRUE(model.dragPoint()) << i;
    }
    frame({{0, 0}, {45, 10}, {-40, 0}});
    EXPECT_FALSE(model.dragPoint());

    // Caught up within 0.5: released at the next frame.
    ASSERT_TRUE(model.beginDrag(2));
    model.drag(2, {-20, 0});
    model.endDrag();
    frame({{0, 0}, {45, 10}, {-20.4, 0.5}});
    EXPECT_FALSE(model.dragPoint());

    // An end without a drag point (the drag never began) releases at once.
    model.endDrag();
    EXPECT_FALSE(model.dragPoint());
}

class LocalGraphPanelTest : public GraphViewsTest::GraphStateTest {
protected:
    void SetUp() override
    {
        GraphStateTest::SetUp();
        writeNotes({{"Hub.md", "# Hub\n[[Left]] [[Right]]\n"},
                    {"Left.md", "# Left\n[[Far]]\n"},
                    {"Right.md", "# Right\n"},
                    {"Far.md", "# Far\n"},
                    {"Projects/Lone.md", "# Lone\n"}});
    }
    void showPanel()
    {
        panel = std::make_unique<LocalGraphPanel>(*state, clocks->factory());
        panel->resize(280, LocalGraphPanel::preferredHeight);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }
    void settle()
    {
        state->localGraph().settleNow();
        QCoreApplication::processEvents();
        state->localGraph().settleNow();
        panel->events().setFocus();
        panel->canvas().repaint();
    }
    QPoint pointOf(int position) const
    {
        return panel->visibleCamera()
            .toView(state->localGraph().positions()[position], QSizeF(panel->pictureArea().size()))
            .toPoint();
    }
    int position(const QString& title) const
    {
        for (int i = 0; i < state->localGraph().slice().count(); ++i)
            if (state->localGraph().node(i)->title == title)
                return i;
        return -1;
    }
    std::unique_ptr<LocalGraphPanel> panel;
};

TEST_F(LocalGraphPanelTest, FollowsTheOpenNoteAndStopsWhenHidden)
{
    Platform::Accessibility::shared().setReduceMotion(true);
    showPanel();
    // No note open: the empty text, the header stays.
    EXPECT_TRUE(panel->emptyText().isVisible());
    EXPECT_TRUE(panel->depthButton(1).isChecked());
    EXPECT_TRUE(state->localGraphShown());
    EXPECT_FALSE(state->graph().showsGraph()); // the full layout does not run for the panel

    state->open(noteURL("Hub.md"), true);
    ASSERT_TRUE(build(5));
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return state->localGraph().slice().count() == 3; }));
    EXPECT_FALSE(panel->emptyText().isVisible());
    EXPECT_EQ(state->localGraph().node(0)->title, "Hub");
    EXPECT_EQ(panel->canvas().accessibleName(), "Local graph: 3 nodes, 2 edges");

    // The depth switch rebuilds with two layers.
    panel->depthButton(2).click();
    EXPECT_EQ(state->localGraph().slice().count(), 4);
    EXPECT_TRUE(panel->depthButton(2).isChecked());
    panel->depthButton(1).click();

    // A note without links shows itself alone.
    state->open(noteURL("Projects/Lone.md"), true);
    EXPECT_EQ(state->localGraph().slice().count(), 1);
    EXPECT_FALSE(panel->emptyText().isVisible());

    // Hidden: positions kept, the layout stopped, the graph no longer kept built for it.
    panel->hide();
    EXPECT_FALSE(state->localGraphShown());
    EXPECT_EQ(state->localGraph().remembered().size(), 1);
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return !state->localGraph().runner()->isTicking(); }));
}

TEST_F(LocalGraphPanelTest, PointerAndKeys)
{
    Platform::Accessibility::shared().setReduceMotion(true);
    state->open(noteURL("Hub.md"), true);
    showPanel();
    ASSERT_TRUE(build(5));
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return state->localGraph().slice().count() == 3; }));
    settle();
    // The picture's appearance runs on the display clock.
    for (int frame = 0; frame < 60; ++frame)
        clocks->fire(std::chrono::milliseconds(16));
    EXPECT_EQ(panel->canvas().reveal(), 1);
    panel->grab().save(GraphFixtures::outputFolder() + "/local-graph.png");

    // Hovering shows the caption; the root's notes name the folder.
    const int right = position("Right");
    QTest::mouseMove(&panel->events(), pointOf(right));
    EXPECT_EQ(panel->hovered(), right);
    EXPECT_EQ(panel->hoverTitle(), "Right");
    EXPECT_TRUE(panel->hoverLine().testAttribute(Qt::WA_TransparentForMouseEvents));
    panel->grab().save(GraphFixtures::outputFolder() + "/local-graph-hover.png");

    // Dragging focuses the node and stops the refits on rest.
    const QPoint at = pointOf(right);
    QTest::mousePress(&panel->events(), Qt::LeftButton, {}, at);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(&panel->events(), at + QPoint(3 * step, 0));
    EXPECT_EQ(panel->dragging(), right);
    EXPECT_EQ(panel->hoverTitle(), QString()); // no caption for the dragged node
    QTest::mouseRelease(&panel->events(), Qt::LeftButton, {}, at + QPoint(15, 0));
    EXPECT_EQ(panel->focused(), right);
    EXPECT_TRUE(panel->cameraIsReaders());
    const GraphCamera kept = panel->camera();
    state->localGraph().settleNow();
    EXPECT_EQ(panel->camera(), kept);

    // Escape clears the focus, Tab steps from the centre, Return opens.
    QTest::keyClick(&panel->events(), Qt::Key_Escape);
    EXPECT_EQ(panel->focused(), std::nullopt);
    QTest::keyClick(&panel->events(), Qt::Key_Tab);
    EXPECT_EQ(panel->focused(), 0);
    QTest::keyClick(&panel->events(), Qt::Key_Backtab);
    EXPECT_EQ(panel->focused(), 2);
    while (state->localGraph().node(*panel->focused())->title != "Left")
        QTest::keyClick(&panel->events(), Qt::Key_Tab);
    QTest::keyClick(&panel->events(), Qt::Key_Return);
    EXPECT_EQ(activePath(), noteURL("Left.md").path());
    // The new centre rebuilds and refits.
    EXPECT_EQ(state->localGraph().node(0)->title, "Left");
    EXPECT_FALSE(panel->cameraIsReaders());
}

TEST_F(LocalGraphPanelTest, CameraTable)
{
    state->open(noteURL("Hub.md"), true);
    showPanel();
    ASSERT_TRUE(build(5));
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return state->localGraph().slice().count() == 3; }));
    settle();
    panel->presentation()->isInteracting = true; // the visible camera is the panel's own
    const QSizeF size(panel->pictureArea().size());
    const QPointF middle(size.width() / 2, size.height() / 2);
    const GraphCamera start = panel->camera();
    panel->zoom(2, middle + QPointF(10, 0));
    const GraphCamera zoomed = panel->camera();
    EXPECT_DOUBLE_EQ(zoomed.zoom, std::min(5.0, start.zoom * 2));
    EXPECT_NEAR(zoomed.toLayout(middle + QPointF(10, 0), size).x, start.toLayout(middle + QPointF(10, 0), size).x,
                1e-9);
    for (int i = 0; i < 20; ++i)
        panel->zoom(1.3, middle);
    EXPECT_DOUBLE_EQ(panel->camera().zoom, 5);
    const GraphCamera atMaximum = panel->camera();
    panel->zoom(1.3, {3, 3});
    EXPECT_EQ(panel->camera(), atMaximum);
    panel->pan(QSizeF(7, -3));
    EXPECT_EQ(panel->camera().offset, atMaximum.offset + QSizeF(7, -3));
    // A double click on empty space fits again (Qt sends press, release,
    // double-click, release).
    const QPoint corner(2, 2);
    ASSERT_EQ(panel->nodeAt(corner), std::nullopt);
    QTest::mouseClick(&panel->events(), Qt::LeftButton, {}, corner);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(corner), panel->events().mapToGlobal(QPointF(corner)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel->events(), &twice);
    QTest::mouseRelease(&panel->events(), Qt::LeftButton, {}, corner);
    EXPECT_FALSE(panel->cameraIsReaders());
}

} // namespace
