/*
 * Exercises the runner that steps a force layout on its own queue, with display clocks fired by
 * hand. A start or a clock tick puts work on the queue, the runner steps the simulation and
 * delivers a frame there, and the fixture records it under a mutex. Queries such as iterations()
 * wait for the queue, which is what orders the tests; starting and stopping the clock happens on
 * the main thread and needs sync(). A closed gate blocks the queue inside a delivery, so it has to
 * be opened before any call that waits for the queue.
 */
#include "GraphTestSupport.h"

#include <Editor/Graph/GraphLayoutRunner.h>

#include <Platform/Display/DisplayClock.h>

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include "Support/GraphBench.h" // the benchmarks' synthetic graph

#include <condition_variable>
#include <mutex>

using namespace Editor;

namespace {

using std::chrono::duration_cast;
using Duration = Platform::DisplayClock::Duration;

Duration frameOf(double hertz)
{
    return duration_cast<Duration>(std::chrono::duration<double>(1 / hertz));
}

// A runner on manual display clocks. Frames are recorded as they arrive on
// the layout queue; a closed gate holds the queue inside a frame delivery.
class RunnerTest : public ::testing::Test {
protected:
    RunnerTest()
    {
        runner->setOnFrame([this](const GraphFrame& frame) {
            std::unique_lock lock(mutex);
            // Recorded before the wait, so a test can see that the queue has reached the gate. The
            // wait releases the mutex, so recorded() and setGate still work meanwhile.
            frames.push_back(frame);
            opened.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen; });
        });
    }

    // Waits for the queue, then runs what it posted to the main thread (the
    // clock's start and stop).
    void sync()
    {
        (void)runner->iterations();
        // Runs the posted start or stop of the clock; the call after it waits for whatever that
        // put on the queue.
        QCoreApplication::processEvents();
        (void)runner->iterations();
    }

    // One display frame at the given rate, and the tick it asks for.
    int tick(double hertz)
    {
        // Both calls wait for the queue, so the first leaves out earlier work and the second takes
        // in the tick just fired. The difference is the number of steps of this one tick.
        const int before = runner->iterations();
        clocks->fire(frameOf(hertz));
        return runner->iterations() - before;
    }

    // Returns a copy, since the layout queue may add a frame while the test reads.
    std::vector<GraphFrame> recorded()
    {
        std::lock_guard lock(mutex);
        return frames;
    }

    void setGate(bool open)
    {
        {
            // The inner block releases the lock before the notification, so the woken delivery can
            // take it at once.
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }

    // A layout far from settled: 400 nodes cool over 1200 steps.
    void startWarm(GraphForces forces = {})
    {
        const KelvoBench::GraphBench::Graph graph = KelvoBench::GraphBench::synthetic(400, 800);
        forces.frameBudget = 0; // no time limit: step counts are exact
        // The last argument is the starting heat: 1 is hot, while the 0.02 used in a later test
        // starts out settled.
        runner->start(graph.positions, graph.edges, forces, 1);
        // Until the main thread has started the clock, a fired frame would cause no tick.
        sync();
    }

    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
    std::shared_ptr<GraphLayoutRunner> runner = std::make_shared<GraphLayoutRunner>(clocks->factory());
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    std::vector<GraphFrame> frames;
};

} // namespace

TEST_F(RunnerTest, StepsPerTickFollowTheDisplayRate)
{
    startWarm();
    ASSERT_EQ(clocks->runningCount(), 1);
    struct Case {
        double hertz;
        int steps;
    };
    // stepsPerFrame × 60 / rate, halves away from zero; rates clamp to 30 … 240.
    const Case cases[] = {{60, 2}, {120, 1}, {30, 4}, {240, 1}, {90, 1}, {500, 1}, {10, 4}, {60, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(tick(c.hertz), c.steps) << c.hertz << " Hz";

    GraphForces idle;
    idle.stepsPerFrame = 0;
    idle.frameBudget = 0;
    runner->update(idle, 1);
    sync();
    EXPECT_EQ(tick(60), 1) << "a warm layout takes a step per tick";
}

TEST_F(RunnerTest, StartDeliversTheGivenPositionsFirst)
{
    const GraphPositions given{{1, 2}, {3, 4}, {-5, 6}};
    const quint64 first = runner->start(given, {GraphEdge(0, 1)}, GraphForces(), 1);
    sync();
    // The first frame comes from the start itself, before any display frame, so a view has
    // positions to draw at once.
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0].positions, given);
    EXPECT_FALSE(recorded()[0].settled);
    // A frame carries the number its start returned, which tells frames of a replaced layout from
    // those of the current one.
    EXPECT_EQ(recorded()[0].start, first);
    EXPECT_TRUE(runner->isTicking());
    tick(60);
    EXPECT_NE(recorded().back().positions, given);
    EXPECT_EQ(recorded().back().start, first);

    // A cold start makes no clock and one settled frame; its number is new.
    const quint64 second = runner->start(given, {}, GraphForces(), 0.02);
    sync();
    EXPECT_EQ(recorded().back().positions, given);
    EXPECT_TRUE(recorded().back().settled);
    EXPECT_EQ(recorded().back().start, second);
    EXPECT_GT(second, first);
    EXPECT_FALSE(runner->isTicking());
    EXPECT_EQ(clocks->runningCount(), 0);
}

TEST_F(RunnerTest, TicksCoalesce)
{
    startWarm();
    setGate(false);
    clocks->fire(frameOf(60)); // its tick runs and stops in the delivery
    // The first frame came from the start and the second from this tick, so at two the queue is
    // held inside the tick's delivery.
    while (recorded().size() < 2)
        std::this_thread::yield();
    clocks->fire(frameOf(60)); // a tick is pending: skipped
    clocks->fire(frameOf(60));
    // Must come before iterations(), which waits for the queue and would otherwise sit out the
    // gate's timeout.
    setGate(true);
    // Two steps, the work of one tick: the two display frames fired meanwhile added none.
    EXPECT_EQ(runner->iterations(), 2);
    EXPECT_EQ(recorded().size(), 2u);
    EXPECT_EQ(tick(60), 2) << "the next display frame ticks again";
}

TEST_F(RunnerTest, PinsCollapseAndUnpinCancels)
{
    startWarm();
    // Requests made while the queue is busy (held in a frame delivery).
    const auto whileBusy = [this](const std::function<void()>& requests) {
        setGate(false);
        const auto count = recorded().size();
        // Used for the frame it delivers: once that is recorded, the queue is stuck at the gate
        // and the requests pile up behind it.
        runner->pause();
        while (recorded().size() == count)
            std::this_thread::yield();
        requests();
        setGate(true);
    };
    whileBusy([this] {
        runner->pin(1, {10, 10}, 0.5, true);
        runner->pin(2, {20, 20}, 0.5, true);
    });
    runner->inspect([](const GraphSimulation* simulation) {
        ASSERT_TRUE(simulation);
        EXPECT_FALSE(simulation->isPinned(1)) << "only the later pin applies";
        EXPECT_TRUE(simulation->isPinned(2));
        // A pin moves its node at once, without waiting for a step.
        EXPECT_EQ(simulation->positionsView()[2], (GraphPoint{20, 20}));
    });
    runner->unpin();
    runner->inspect([](const GraphSimulation* simulation) {
        EXPECT_FALSE(simulation->isPinning());
        // Zero, not empty: the release of node 2 has begun, but no step has been taken since.
        EXPECT_EQ(simulation->releaseProgress(2), 0.0);
    });

    whileBusy([this] {
        runner->pin(3, {30, 30}, 0.5, true);
        runner->unpin();
    });
    // Indices outside 0 to 399 are ignored.
    runner->pin(-1, {0, 0}, 0.5, true);
    runner->pin(400, {0, 0}, 0.5, true);
    runner->inspect([](const GraphSimulation* simulation) {
        EXPECT_FALSE(simulation->isPinning()) << "pin then unpin pins nothing";
        EXPECT_FALSE(simulation->releaseProgress(3));
    });
}

TEST_F(RunnerTest, AHeldPinKeepsTickingAfterTheLayoutCools)
{
    GraphForces forces;
    forces.frameBudget = 0;
    // Enough steps for one tick to cool this three-node layout completely.
    forces.stepsPerFrame = 1000;
    runner->start({{0, 0}, {50, 0}, {0, 50}}, {GraphEdge(0, 1)}, forces, 1);
    sync();
    runner->pin(0, {5, 5}, 0.5, true);
    sync();
    tick(60);
    // The simulation has cooled, yet the frame does not say settled while a pin is held, so the
    // clock keeps running and the dragged node stays live.
    EXPECT_TRUE(runner->isSettled());
    EXPECT_FALSE(recorded().back().settled) << "held open";
    EXPECT_TRUE(runner->isTicking());

    runner->unpin();
    tick(60);
    EXPECT_TRUE(recorded().back().settled);
    EXPECT_FALSE(runner->isTicking());
    // The runner has stopped ticking, but its clock stops on the main thread, so the count drops
    // after this.
    sync();
    EXPECT_EQ(clocks->runningCount(), 0);
    const auto count = recorded().size();
    clocks->fire(frameOf(60));
    sync();
    EXPECT_EQ(recorded().size(), count) << "no ticks once settled";
}

TEST_F(RunnerTest, SettleStopAndQueriesWithoutASimulation)
{
    // Before the first start, queries give neutral answers and no frame is delivered: no steps, no
    // positions, and settled.
    EXPECT_EQ(runner->settle(10, 1), 0);
    EXPECT_TRUE(runner->snapshot().isEmpty());
    EXPECT_TRUE(runner->isSettled());
    EXPECT_EQ(runner->iterations(), 0);
    sync();
    EXPECT_TRUE(recorded().empty());

    startWarm();
    // Even with no steps allowed, the layout ends up settled and says so in a frame.
    EXPECT_EQ(runner->settle(0, 1), 0);
    EXPECT_TRUE(runner->isSettled());
    sync();
    EXPECT_TRUE(recorded().back().settled);

    runner->update(GraphForces(), 1);
    // After four steps the limit of 5 is not reached, so four more run and it stops at 8.
    EXPECT_EQ(runner->settle(5, 0), 8) << "limits are looked at every four steps";
    // Warms the layout again, since a settled one does not tick.
    runner->update(GraphForces(), 1);
    sync();
    EXPECT_EQ(tick(60), 2);
    const GraphPositions last = recorded().back().positions;
    runner->stop();
    // Stopping keeps the last positions readable, which lets a later start resume from them.
    EXPECT_EQ(runner->snapshot(), last);
    EXPECT_TRUE(runner->isSettled());
    EXPECT_FALSE(runner->isTicking());
}
