// The local graph panel over a real state: its picture and its events.
#include "GraphViewsFixture.h"

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphEventView.h>
#include <Kelvo/GraphModels/LocalGraphModel.h>
#include <Kelvo/GraphViews/LocalGraphPanel.h>
#include <Kelvo/State/OpenDocument.h>
#include <Kelvo/State/ViewWiring.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Kelvo;

namespace {

// Drives a LocalGraphPanel over a real state and five notes on disk, with synthetic mouse and key
// events, and checks both the panel and the model behind it. Hub links to Left and Right, Left
// links to Far, and Lone has no links. A test opens a note, shows the panel, lets build() produce
// the full graph, then waits for the slice around the open note. Tests that aim at pixels or
// compare cameras call settle() first, since both depend on the layout being at rest.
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
        // The panel reports its visibility through the callback, which is how the state learns
        // that it is shown. Its clocks are manual, so display frames come only when a test fires
        // them.
        panel = std::make_unique<LocalGraphPanel>(
            Kelvo::graphParts(*state), state->localGraph(), [this](bool shown) { state->setLocalGraphShown(shown); },
            clocks->factory());
        panel->resize(280, LocalGraphPanel::preferredHeight);
        panel->show();
        // A failed ASSERT here leaves only showPanel(); the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }
    void settle()
    {
        // Settled twice because the events processed in between may still deliver queued layout
        // work.
        state->localGraph().settleNow();
        QCoreApplication::processEvents();
        state->localGraph().settleNow();
        panel->events().setFocus();
        panel->canvas().repaint();
    }
    // Gives the pixel for a node by sending its layout position through the visible camera. The
    // result goes stale once the camera or layout changes, and the index must be valid: the -1 of
    // position() must not reach it.
    QPoint pointOf(int position) const
    {
        return panel->visibleCamera()
            .toView(state->localGraph().positions()[position], QSizeF(panel->pictureArea().size()))
            .toPoint();
    }
    // The index found also serves positions() and the panel's hover, drag and focus values, but
    // only until the slice is rebuilt.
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
    // A process-wide setting; the base fixture's TearDown switches it off again.
    Platform::Accessibility::shared().setReduceMotion(true);
    showPanel();
    // No note open: the empty text, the header stays.
    EXPECT_TRUE(panel->emptyText().isVisible());
    EXPECT_TRUE(panel->depthButton(1).isChecked());
    EXPECT_TRUE(state->localGraphShown());
    EXPECT_FALSE(state->graph().showsGraph()); // the full layout does not run for the panel

    state->open(noteURL("Hub.md"), true);
    ASSERT_TRUE(build(5));
    // Hub, Left and Right; Far is two links away and stays out at depth 1.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return state->localGraph().slice().count() == 3; }));
    EXPECT_FALSE(panel->emptyText().isVisible());
    EXPECT_EQ(state->localGraph().node(0)->title, "Hub");
    EXPECT_EQ(panel->canvas().accessibleName(), "Local graph: 3 nodes, 2 edges");

    // The depth switch rebuilds with two layers.
    panel->depthButton(2).click();
    // Far joins through Left, giving 3 + 1. Nothing waits here, so the click has to rebuild before
    // it returns.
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
    // Only Lone was in the slice when the panel was hidden, hence one position.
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
    // Sixty frames of 16 ms make 960 ms of display time, fired without real waiting.
    EXPECT_EQ(panel->canvas().reveal(), 1);
    panel->grab().save(GraphFixtures::outputFolder() + "/local-graph.png");

    // Hovering shows the caption; the root's notes name the folder.
    const int right = position("Right");
    QTest::mouseMove(&panel->events(), pointOf(right));
    EXPECT_EQ(panel->hovered(), right);
    EXPECT_EQ(panel->hoverTitle(), "Right");
    // The caption must let the mouse through, or it could take the hover from the event view
    // beneath it.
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
    // Coming to rest is when a refit would happen, so an unchanged camera shows that the reader's
    // view is kept.
    state->localGraph().settleNow();
    EXPECT_EQ(panel->camera(), kept);

    // Escape clears the focus, Tab steps from the centre, Return opens.
    QTest::keyClick(&panel->events(), Qt::Key_Escape);
    EXPECT_EQ(panel->focused(), std::nullopt);
    QTest::keyClick(&panel->events(), Qt::Key_Tab);
    EXPECT_EQ(panel->focused(), 0);
    QTest::keyClick(&panel->events(), Qt::Key_Backtab);
    // Stepping back from 0 wraps to the last of the three nodes.
    EXPECT_EQ(panel->focused(), 2);
    // Tabs until Left is reached, so the order of Left and Right does not matter. It relies on Tab
    // cycling through every node.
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
    // The anchor lies off the middle on purpose: zooming about the middle instead would shift the
    // layout point under it.
    panel->zoom(2, middle + QPointF(10, 0));
    const GraphCamera zoomed = panel->camera();
    // Zoom is capped at 5: a start of 1.5 gives 3, a start of 3 gives 5.
    EXPECT_DOUBLE_EQ(zoomed.zoom, std::min(5.0, start.zoom * 2));
    EXPECT_NEAR(zoomed.toLayout(middle + QPointF(10, 0), size).x, start.toLayout(middle + QPointF(10, 0), size).x,
                1e-9);
    // 1.3 to the 20th is about 190, enough to hit the cap from any ordinary starting zoom.
    for (int i = 0; i < 20; ++i)
        panel->zoom(1.3, middle);
    EXPECT_DOUBLE_EQ(panel->camera().zoom, 5);
    const GraphCamera atMaximum = panel->camera();
    // At the cap, an off-centre zoom must leave the offset alone too, not just the zoom.
    panel->zoom(1.3, {3, 3});
    EXPECT_EQ(panel->camera(), atMaximum);
    panel->pan(QSizeF(7, -3));
    // Panning adds view pixels directly to the offset, not divided by the zoom of 5.
    EXPECT_EQ(panel->camera().offset, atMaximum.offset + QSizeF(7, -3));
    // A double click on empty space fits again (Qt sends press, release,
    // double-click, release).
    const QPoint corner(2, 2);
    // A node under the corner would receive the clicks in place of empty space.
    ASSERT_EQ(panel->nodeAt(corner), std::nullopt);
    QTest::mouseClick(&panel->events(), Qt::LeftButton, {}, corner);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(corner), panel->events().mapToGlobal(QPointF(corner)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel->events(), &twice);
    QTest::mouseRelease(&panel->events(), Qt::LeftButton, {}, corner);
    EXPECT_FALSE(panel->cameraIsReaders());
}

} // namespace
