// The local graph's model: its neighbourhood of the open note, remembered
// positions, the drag and its release.
#include "Kelvo/GraphViews/GraphFixtures.h"

#include <Kelvo/GraphModels/LocalGraphModel.h>

#include <Editor/Graph/GraphLayoutModel.h>

#include <Platform/Display/DisplayClock.h>

#include <QtCore/QCoreApplication>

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

} // namespace
