/*
 * Checks how long frames take to draw and how long a pointer move waits until a frame shows it,
 * using a clock the tests move by hand. A move sets a camera or node target, and the end of each
 * frame compares that target with what was drawn. Once they match, the wait is recorded as a
 * latency, and the report and the written table are made from these lists. A move therefore has to
 * be given before the frame meant to catch it. The last test covers the shared frame counter,
 * which also tells frames off the main thread apart.
 */
#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphTrace.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace Kelvo;

namespace {

// A trace on a clock the test sets, in milliseconds.
struct Traced {
    // Kept in milliseconds, while the trace reads seconds; the lambda below divides by 1000. That
    // lambda holds this, so a Traced must stay where it was made and not be copied or moved.
    double now = 0;
    GraphTrace trace{[this] { return now / 1000; }};

    // The clock advances between beginFrame and endFrame, so the draw time is exactly the given
    // milliseconds. Time added to now between frames counts towards pointer latency but not
    // drawing.
    void frame(double milliseconds, const GraphCamera& camera = {}, std::optional<Editor::GraphDragPoint> drag = {},
               const Editor::GraphPositions& positions = {})
    {
        trace.beginFrame();
        now += milliseconds;
        trace.endFrame(camera, drag, positions);
    }
};

TEST(GraphTrace, ReportBeforeAnyFrameAndWithoutPointer)
{
    Traced t;
    EXPECT_EQ(t.trace.report(), QStringLiteral("graph frames: nothing drawn yet"));
    for (double ms : {1.0, 2.0, 3.0, 4.0})
        t.frame(ms);
    t.trace.bodies = 7;
    // With an even number of frames the median is the upper of the middle two: 3 out of 1, 2, 3,
    // 4.
    EXPECT_EQ(t.trace.report(), QStringLiteral("bodies 7 frames 4 draw 1.00/3.00/4.00 ms min/med/p95 max 4.00 thin 0"
                                               " | pointer never caught up"));
}

TEST(GraphTrace, OneFrameGivesEqualStatistics)
{
    Traced t;
    t.frame(0.1);
    // A frame of 0.1 ms counts as thin, while the frames of 1 ms and more in the test above do
    // not.
    EXPECT_EQ(t.trace.report(), QStringLiteral("bodies 0 frames 1 draw 0.10/0.10/0.10 ms min/med/p95 max 0.10 thin 1"
                                               " | pointer never caught up"));
}

TEST(GraphTrace, ReplacedMovesCountAsLateAndTheLastOneCatchesUp)
{
    Traced t;
    const GraphCamera first{QSizeF(1, 0), 1}, second{QSizeF(2, 0), 1}, third{QSizeF(3, 0), 1};
    t.trace.pointerMoved(first);
    t.frame(2); // draws the identity camera: not caught up, one frame waited
    t.trace.pointerMoved(second);
    t.trace.pointerMoved(third);
    t.now += 5;
    t.frame(3, third);
    // The first move missed one frame before it was replaced, which gives the 1. No frame falls
    // between the second and third moves, and the very next frame draws the third.
    EXPECT_EQ(t.trace.lateFrames(), (std::vector<int>{1, 0}));
    ASSERT_EQ(t.trace.latencies().size(), 1u);
    // Measured from the third move to the end of its frame: 5 ms idle and 3 ms drawing. The report
    // counts only those 3 ms as busy.
    EXPECT_DOUBLE_EQ(t.trace.latencies()[0], 8);
    t.trace.releaseSteps = {4.34, 1.0};
    t.trace.handoverNote = QStringLiteral("layout published 3 frames during the gesture");
    EXPECT_EQ(t.trace.report(), QStringLiteral("bodies 0 frames 2 draw 2.00/3.00/3.00 ms min/med/p95 max 3.00 thin 0"
                                               " | pointer to paint 8.00/8.00 ms med/p95 worst 1 frames late"
                                               " | after release steps 4.3,1.0"
                                               " | main thread busy in that wait 3.00/3.00 ms med/p95"
                                               " | layout published 3 frames during the gesture"));

    // A reset drops the frames and the release steps but keeps the handover note.
    t.trace.reset();
    t.trace.pointerMoved(GraphCamera{});
    t.frame(1);
    EXPECT_TRUE(t.trace.report().endsWith(QStringLiteral(" | layout published 3 frames during the gesture")));
    EXPECT_FALSE(t.trace.report().contains(QStringLiteral("after release")));
}

// The tolerance applies to each axis separately: 0.75 off in both x and y is more than a point
// away in a straight line, yet it passes. A drag point counts only for its own node. An index
// outside the positions counts as caught up, whereas a NaN does not.
TEST(GraphTrace, NodeTargetsCatchUpWithinThreeQuartersOfAPoint)
{
    const struct {
        const char* name;
        GraphTrace::NodeTarget target;
        std::optional<Editor::GraphDragPoint> drag;
        bool caughtUp;
    } rows[] = {
        {"0.75 away", {0, {10.75, 20.75}}, std::nullopt, true},
        {"0.76 away in x", {0, {10.76, 20}}, std::nullopt, false},
        {"0.76 away in y", {0, {10, 19.24}}, std::nullopt, false},
        {"drag point drawn", {0, {50, 50}}, Editor::GraphDragPoint{0, {50, 50}}, true},
        {"drag point of another node", {0, {50, 50}}, Editor::GraphDragPoint{1, {50, 50}}, false},
        {"index past the positions", {5, {0, 0}}, std::nullopt, true},
        {"negative index", {-1, {0, 0}}, std::nullopt, true},
        {"not a number", {0, {std::nan(""), 20}}, std::nullopt, false},
    };
    for (const auto& row : rows) {
        Traced t;
        t.trace.pointerMoved(row.target);
        t.frame(1, {}, row.drag, {{10, 20}, {0, 0}});
        EXPECT_EQ(t.trace.latencies().size(), row.caughtUp ? 1u : 0u) << row.name;
    }
}

TEST(GraphTrace, WritesTheTableAtomically)
{
    // Three frames and one caught-up move: the later rows end in a tab.
    Traced three;
    three.frame(1);
    // The move comes at 1 ms and is drawn by the frame ending at 4 ms, hence 3.000. The table
    // pairs the two lists by row, so this latency stands beside the first frame although the
    // second one caught it.
    three.trace.pointerMoved(GraphCamera{});
    three.now += 1;
    three.frame(2);
    three.frame(0.5);
    const QString path = GraphFixtures::outputFolder() + QStringLiteral("/trace.tsv");
    EXPECT_EQ(three.trace.write(path), QStringLiteral("frame trace 3 frames, 1 drags written to ") + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("# frame_ms\tpointer_to_paint_ms\n1.000\t3.000\n2.000\t\n0.500\t\n"));

    // The missing folders are not created; the failure comes back as text.
    const QString unwritable = GraphFixtures::outputFolder() + QStringLiteral("/no/such/folder/trace.tsv");
    EXPECT_TRUE(three.trace.write(unwritable).startsWith(QStringLiteral("frame trace could not be written: ")));
}

TEST(FrameProbe, CountsFramesAndThoseOffTheMainThread)
{
    // The probe is shared by the whole process, so only differences between two readings mean
    // anything. The thread is joined before the second reading so that its count is included.
    const auto before = FrameProbe::shared().counts();
    FrameProbe::shared().count();
    std::thread([] { FrameProbe::shared().count(); }).join();
    const auto after = FrameProbe::shared().counts();
    EXPECT_EQ(after.total - before.total, 2);
    EXPECT_EQ(after.offMain - before.offMain, 1);
}

} // namespace
