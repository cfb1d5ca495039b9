// Pointer runs on the manual scheduler: their pace, where the drag ends and
// what the pan adds up to, the trace they leave; and the frame benchmarks'
// statistics, report file and replies.

#include "GraphAutomationFixture.h"

#include <Automation/GraphBenchCommands.h>
#include <Automation/GraphFrameReport.h>
#include <Kelvo/Automation/PendingWork.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace Kelvo;
using GraphAutomationTest::GraphAutomationTest;

namespace {

// Sends pointer runs and frame benchmarks as command texts and compares the replies, the camera,
// the drag points and the shared trace. A run makes its first move inside the command; later moves
// and the finish come only when a test moves the clock or runs the due timers, so the exact
// millisecond of each step can be checked. The set-up gives the view a canvas size, without which
// runs are refused, and a shifted, zoomed camera, so that a mix-up between screen and layout
// distances shows. Pan results are therefore counted from offset (10, -20).
class GraphPointerRunTest : public GraphAutomationTest {
protected:
    void SetUp() override
    {
        GraphAutomationTest::SetUp();
        view().canvasSize = QSizeF(1000, 800);
        view().setCamera({QSizeF(10, -20), 1.5});
    }
    // False also while there is no pending work. After a second command it speaks for the newer
    // run only, since that one has taken the slot.
    bool finished() const { return UIDriver::pendingWork && UIDriver::pendingWork->isFinished(); }
    // The clock counts in seconds.
    void advanceMilliseconds(double milliseconds) { advance(milliseconds / 1000); }
};

TEST_F(GraphPointerRunTest, TheDragEndsExactlyDxDyAwayOnScreenAndSamplesTheRelease)
{
    Editor::GraphLayoutModel& graph = state->graph();
    const GraphCamera camera = view().camera();
    // Taken before the command runs, so the end is measured from where the node rested and not
    // from the first reported drag point.
    const QPointF start = camera.toView(graph.positions()[2], view().canvasSize);
    std::vector<Editor::GraphPoint> drags;
    // Direct connection, so each point is stored as it is set. A change that leaves no drag point
    // adds nothing, which keeps the last entry at the place of release.
    QObject::connect(&graph, &Editor::GraphLayoutModel::dragPointChanged, [&] {
        if (graph.dragPoint())
            drags.push_back(graph.dragPoint()->point);
    });

    EXPECT_EQ(reply("graphdrag:2:120:-40"), "graph drag of node 2 over 30 frames, 120,-40 points");
    ASSERT_NE(UIDriver::pendingWork, nullptr);
    EXPECT_EQ(view().focused(), 2);
    EXPECT_EQ(drags.size(), 2u); // the grab and the first move, at once

    // 30 moves 8 ms apart, then six release samples 8 ms apart.
    advanceMilliseconds(232);
    // The first move came at 0 ms, so the other 29 are done after 29 × 8 = 232 ms: the grab plus
    // 30 moves makes 31.
    EXPECT_EQ(drags.size(), 31u);
    advanceMilliseconds(55);
    EXPECT_FALSE(finished());
    advanceMilliseconds(1);
    // The whole run takes 288 ms, which is 36 pauses of 8 ms: one after each of the 30 moves and
    // six for the release samples.
    EXPECT_TRUE(finished());

    // The command's distances are screen points, so layout points go back through the camera
    // before they are compared.
    const auto onScreen = [&](const Editor::GraphPoint& point) { return camera.toView(point, view().canvasSize); };
    const QPointF end = onScreen(drags.back());
    EXPECT_NEAR(end.x() - start.x(), 120, 1e-9);
    EXPECT_NEAR(end.y() - start.y(), -40, 1e-9);
    // Starts at 2 because the first move is covered by the end check: the 29 steps here add up to
    // 116 of the 120 points, which leaves 4 for it.
    for (size_t k = 2; k < drags.size(); ++k) {
        const QPointF step = onScreen(drags[k]) - onScreen(drags[k - 1]);
        EXPECT_NEAR(step.x(), 4, 1e-9);
        EXPECT_NEAR(step.y(), -40.0 / 30, 1e-9);
    }
    // No layout frame came in: the released node stays where it was let go.
    const GraphTrace& trace = GraphTrace::shared();
    EXPECT_EQ(trace.releaseSteps, std::vector<double>(6, 0.0));
    EXPECT_EQ(trace.handoverNote, "layout published 0 frames, handover gap 0.0 px");
    EXPECT_EQ(trace.lateFrames().size(), 29u); // every move told, none painted
    // With no layout frame to carry the drag over, the drawn place must still be the last drag
    // point.
    EXPECT_EQ(GraphBenchCommands::drawnPosition(2, *state), std::optional(drags.back()));
}

TEST_F(GraphPointerRunTest, DragArguments)
{
    const int count = int(state->graph().positions().size());
    struct Row {
        QString command;
        QString reply;
    };
    // Fractions are cut towards zero in the reply, zero frames become one, an unreadable frame
    // count falls back to 30 and a surplus argument is ignored. 1e19 is finite but beyond a 64-bit
    // integer, and is refused like a missing argument. An index outside the graph gets the other
    // refusal.
    const std::vector<Row> rows{
        {"graphdrag:2:10.9:-3.9:0", "graph drag of node 2 over 1 frames, 10,-3 points"},
        {"graphdrag:2:10:20:x", "graph drag of node 2 over 30 frames, 10,20 points"},
        {"graphdrag:2:1:1:5:99", "graph drag of node 2 over 5 frames, 1,1 points"},
        {"graphdrag:2:1e19:0", "graphdrag needs index:dx:dy[:frames]"},
        {"graphdrag:2:10", "graphdrag needs index:dx:dy[:frames]"},
        {"graphdrag:two:1:1", "graphdrag needs index:dx:dy[:frames]"},
        {"graphdrag:-1:1:1", "graphdrag: no picture to drag in"},
        {"graphdrag:" + QString::number(count) + ":1:1", "graphdrag: no picture to drag in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command.toStdString());
        EXPECT_EQ(reply(row.command), row.reply);
        // One second is ample, as the longest run here needs 288 ms; without it, the next row's
        // run would overlap this one.
        advance(1); // lets a started run end
    }
    // A zero zoom maps the pointer to no layout point.
    view().setCamera({QSizeF(0, 0), 0});
    EXPECT_EQ(reply("graphdrag:2:1:1"), "graphdrag: no picture to drag in");
    view().canvasSize = QSizeF(1000, 1);
    // Replaces the zero zoom, so that the refusal below tests the canvas height of 1.
    view().setCamera({});
    EXPECT_EQ(reply("graphdrag:2:1:1"), "graphdrag: no picture to drag in");
}

TEST_F(GraphPointerRunTest, ThePanMovesTheCameraByDxDyInTotal)
{
    int changes = 0;
    QObject::connect(&view(), &GraphViewState::cameraChanged, [&] { ++changes; });
    // Stale samples, put there to show that starting a pan clears them.
    GraphTrace::shared().releaseSteps = {1, 2};
    view().canvasSize = QSizeF(500, 0); // only the width counts
    EXPECT_EQ(reply("graphpanrun:100:-50.5:7"), "graph pan of 7 frames, 100,-50 points");
    EXPECT_TRUE(GraphTrace::shared().releaseSteps.empty());
    EXPECT_EQ(changes, 2); // the first move at once, in two published changes
    advanceMilliseconds(55);
    EXPECT_FALSE(finished());
    advanceMilliseconds(1);
    ASSERT_TRUE(finished());
    // Seven moves with two changes each. The last move is made at 48 ms and the run ends one pause
    // later, at 56 ms.
    EXPECT_EQ(changes, 14);
    EXPECT_NEAR(view().camera().offset.width(), 110, 1e-9);
    // -20 - 50.5: the half point is panned although the reply shows -50. The zoom of 1.5 does not
    // scale the distance either.
    EXPECT_NEAR(view().camera().offset.height(), -70.5, 1e-9);
    EXPECT_EQ(view().camera().zoom, 1.5);
    EXPECT_TRUE(view().cameraIsReaders);
    EXPECT_EQ(GraphTrace::shared().handoverNote, "layout published 0 frames during the gesture");

    EXPECT_EQ(reply("graphpanrun:1"), "graphpanrun needs dx:dy[:frames]");
    view().canvasSize = QSizeF(1, 800);
    EXPECT_EQ(reply("graphpanrun:1:1"), "graphpanrun: no picture to pan in");
}

// A run replaced as the step's work is not cancelled: both runs end.
TEST_F(GraphPointerRunTest, ARunWhoseWorkIsReplacedStillEnds)
{
    reply("graphpanrun:10:0:2");
    std::shared_ptr<PendingWork> first = UIDriver::pendingWork;
    reply("graphpanrun:0:10:2");
    ASSERT_NE(UIDriver::pendingWork, first);
    // Drops the test's own reference, so the first run has to go on without it.
    first.reset(); // nobody waits for it any more
    advance(1);
    EXPECT_TRUE(finished());
    // The finished check sees only the second run. The first shows in the width, 10 + 10, and the
    // second in the height, -20 + 10; both add to the same camera instead of restoring their own
    // start.
    EXPECT_NEAR(view().camera().offset.width(), 20, 1e-9);
    EXPECT_NEAR(view().camera().offset.height(), -10, 1e-9);
}

TEST_F(GraphPointerRunTest, ThePaceComesFromTheEnvironment)
{
    struct Row {
        const char* value;
        double milliseconds;
    };
    // Finite values below 0.5 are raised to 0.5, negative ones included; a text that is no number,
    // or a number that is not finite, gives the default of 8. The variable is read afresh at each
    // call.
    for (const Row& row : std::vector<Row>{{nullptr, 8},
                                           {"12.5", 12.5},
                                           {"0.1", 0.5},
                                           {"-5", 0.5},
                                           {"fast", 8},
                                           {"nan", 8},
                                           {"inf", 8},
                                           {"1e999", 8}}) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value)
            qputenv("KELVO_UI_FRAME_MS", row.value);
        else
            qunsetenv("KELVO_UI_FRAME_MS");
        EXPECT_EQ(GraphBenchCommands::pointerInterval(), row.milliseconds);
    }
}

// Below a millisecond the pauses are zero timers against a deadline: the run
// moves on without the clock being advanced, and never sleeps.
TEST_F(GraphPointerRunTest, PausesBelowAMillisecondSpinOnZeroTimers)
{
    qputenv("KELVO_UI_FRAME_MS", "0.5");
    EXPECT_EQ(reply("graphpanrun:3:6:3"), "graph pan of 3 frames, 3,6 points");
    // Runs what is due without moving the clock; all three moves and the end must come out of this
    // one call.
    clock->runDue();
    ASSERT_TRUE(finished());
    EXPECT_NEAR(view().camera().offset.width(), 13, 1e-9);
    EXPECT_NEAR(view().camera().offset.height(), -14, 1e-9);
}

TEST(GraphFrameReport, StatisticsReadTheSortedTimes)
{
    QList<double> thirty;
    for (int i = 0; i < 30; ++i)
        thirty << double((i * 7) % 30); // 0…29 out of order
    const auto report = GraphFrameBench::Report::of(thirty);
    // Sorted place 15 of 0…29, the upper of the two middle times and not their mean of 14.5. The
    // 95th percentile is the 29th smallest of 30 here, and the 19th smallest of 20 below.
    EXPECT_EQ(report.median, 15);
    EXPECT_EQ(report.p95, 28);
    EXPECT_EQ(report.frameCount, 30);
    EXPECT_EQ(report.samples, thirty); // in drawing order

    QList<double> twenty;
    for (int i = 19; i >= 0; --i)
        twenty << i;
    EXPECT_EQ(GraphFrameBench::Report::of(twenty).median, 10);
    EXPECT_EQ(GraphFrameBench::Report::of(twenty).p95, 18);
    EXPECT_EQ(GraphFrameBench::Report::of({4.5}), (GraphFrameBench::Report{4.5, 4.5, 1, {4.5}}));
    // No samples give zeros; there is no sorted place to read.
    EXPECT_EQ(GraphFrameBench::Report::of({}), (GraphFrameBench::Report{0, 0, 0, {}}));
}

TEST_F(GraphPointerRunTest, TheReportFileHasAHeaderAndOneLinePerSample)
{
    QList<double> samples;
    for (int i = 0; i < 30; ++i)
        samples << 30 - i + 0.0004;
    const QString file = path("pan.txt");
    // The samples fall from 30.0004 to 1.0004, so the lines below also show that the file keeps
    // drawing order and rounds to three decimals.
    GraphBenchCommands::write(GraphFrameBench::Report::of(samples), "pan", file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 32); // 31 lines and the final line feed
    EXPECT_EQ(lines[0], "# pan frame samples in ms, median 16.00 ms, p95 29.00 ms (30 frames)");
    EXPECT_EQ(lines[1], "30.000");
    EXPECT_EQ(lines[30], "1.000");
    EXPECT_EQ(lines[31], "");

    const QString empty = path("empty.txt");
    GraphBenchCommands::write(GraphFrameBench::Report::of({}), "drag", empty);
    QFile emptyFile(empty);
    ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
    // The second line feed stands even without samples: the header's own is followed by that of an
    // empty sample list.
    EXPECT_EQ(emptyFile.readAll(), "# drag frame samples in ms, median 0.00 ms, p95 0.00 ms (0 frames)\n\n");

    GraphBenchCommands::write(GraphFrameBench::Report::of(samples), "pan", path("missing/pan.txt")); // fails silently
}

TEST_F(GraphPointerRunTest, BenchmarksDrawCopiesAndLeaveTheScreensStateAlone)
{
    const Editor::GraphPositions positions = state->graph().positions();
    const GraphCamera camera = view().camera();
    const size_t draws = GraphTrace::shared().draws().size();
    const QString file = path("bench.txt");
    const QString statistics = uR"(median \d+\.\d\d ms, p95 \d+\.\d\d ms)"_qs;

    // Times differ from run to run, so only the shape of the reply is matched, anchored at both
    // ends.
    const QString pan = reply("graphbench:pan:" + file);
    EXPECT_TRUE(QRegularExpression(u"^graph pan frame 6 nodes \\d+ edges: "_qs + statistics
                                   + uR"( \(30 frames\) \(1420x900 @1x\)$)"_qs)
                    .match(pan)
                    .hasMatch())
        << pan.toStdString();
    QFile report(file);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll().count('\n'), 31);
    report.close();
    // Removed so that the later checks can tell whether another command writes it again.
    QFile::remove(file);

    // An empty path after the colon means no report file.
    const QString drag = reply("graphbench:drag:");
    EXPECT_TRUE(drag.startsWith("graph drag frame 6 nodes ") && drag.endsWith("(30 frames) (1420x900 @1x)"))
        << drag.toStdString();
    EXPECT_FALSE(QFile::exists(file));

    // Case matters here: PAN is not pan, so it gets the raster benchmark, which ignores the path.
    for (const QString& command : {u"graphbench"_qs, u"graphbench:foo"_qs, u"graphbench:PAN:"_qs + file}) {
        const QString raster = reply(command);
        EXPECT_TRUE(QRegularExpression(u"^graph raster 6 nodes \\d+ edges: "_qs + statistics
                                       + uR"( \(20 frames, 1180x820 @1x\)$)"_qs)
                        .match(raster)
                        .hasMatch())
            << raster.toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(state->graph().positions(), positions);
    EXPECT_EQ(view().camera(), camera);
    // Benchmark frames must not be counted as screen draws, or they would distort the trace of a
    // real run.
    EXPECT_EQ(GraphTrace::shared().draws().size(), draws);
}

TEST_F(GraphPointerRunTest, NothingOnScreenNothingToBenchmark)
{
    // No note lies in this folder and the three switches are off, which leaves the slice empty.
    state->graph().setFilter({false, false, false, QStringLiteral("Nowhere")});
    ASSERT_TRUE(state->graph().slice().isEmpty());
    EXPECT_EQ(reply("graphbench:drag"), "graphbench drag: nothing is on screen");
    EXPECT_EQ(reply("graphbench:pan:" + path("x.txt")), "graphbench pan: nothing is on screen");
    // The refusal comes before the report is written, so not even a header is left behind.
    EXPECT_FALSE(QFile::exists(path("x.txt")));
}

} // namespace
