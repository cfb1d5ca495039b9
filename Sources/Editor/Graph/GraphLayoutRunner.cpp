/*
 * Moves a graph layout forward on one serial queue and reports positions through a callback. A
 * display frame on the main thread asks for a tick; the tick, back on the queue, applies any
 * waiting pin, steps the simulation and delivers a snapshot. The simulation and the clock pointer
 * need no lock because queued work alone uses them until the destructor has drained the queue,
 * while the handler, the pin request and the tick flag cross threads under a lock each. Only
 * start() creates a simulation, and the other operations do nothing to a layout before it.
 */
#include "Editor/Graph/GraphLayoutRunner.h"

#include <Platform/Core/MainQueue.h>

#include <chrono>
#include <cmath>

namespace Editor {

namespace {

using Clock = std::chrono::steady_clock;

// No deadline for a budget of 0 or less.
std::optional<Clock::time_point> deadlineAfter(double seconds)
{
    // Negated so that NaN also means no deadline instead of reaching the cast below.
    if (!(seconds > 0))
        return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool isPast(const std::optional<Clock::time_point>& deadline)
{
    return deadline && Clock::now() >= *deadline;
}

} // namespace

// The runner's display link: made on the layout queue, started, measured and
// stopped on the main thread. Its rate (frames per second, 30 … 240) is read
// on the queue.
class GraphDisplayClock {
public:
    GraphDisplayClock(Platform::DisplayClockFactory factory, std::function<void()> frame)
        : m_factory(std::move(factory))
        , m_frame(std::move(frame))
    {
    }

    void start()
    {
        if (!m_factory)
            return;
        m_link = m_factory();
        // The callback holds a bare `this`, so the link has to be stopped before this object goes;
        // stopClock() keeps it alive until then.
        if (m_link)
            m_link->start([this](const Platform::DisplayClock::Frame& frame) { update(frame); });
    }

    void stop()
    {
        if (m_link)
            m_link->stop();
        m_link.reset();
    }

    double rate()
    {
        std::lock_guard lock(m_lock);
        return m_rate;
    }

private:
    void update(const Platform::DisplayClock::Frame& frame)
    {
        const double interval = std::chrono::duration<double>(frame.targetTimestamp - frame.timestamp).count();
        // A frame without a usable interval keeps the last rate. An interval of 1/120 s gives 120,
        // and 1/20 s gives 20, raised to 30.
        if (interval > 0) {
            std::lock_guard lock(m_lock);
            m_rate = std::clamp(1 / interval, 30.0, 240.0);
        }
        m_frame();
    }

    Platform::DisplayClockFactory m_factory;
    std::function<void()> m_frame;
    std::unique_ptr<Platform::DisplayClock> m_link;
    std::mutex m_lock;
    double m_rate = 60;
};

GraphLayoutRunner::GraphLayoutRunner(Platform::DisplayClockFactory clocks)
    : m_clocks(std::move(clocks))
{
}

GraphLayoutRunner::~GraphLayoutRunner()
{
    // Destroyed by its own queue's work it cannot wait; the queue then ends on
    // its own.
    (void)m_queue.drain();
    // Comes after the drain, since work still queued may start a clock.
    stopClock();
}

void GraphLayoutRunner::setOnFrame(FrameHandler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_handler = std::move(handler);
}

quint64 GraphLayoutRunner::start(const GraphPositions& positions, const QList<GraphEdge>& edges,
                                 const GraphForces& forces, double heat)
{
    // Taken before queueing, so the caller can have the number without waiting. The first is 1,
    // which leaves 0 free to mean no layout.
    const quint64 number = ++m_starts;
    m_queue.async([this, positions, edges, forces, heat, number] {
        // The former layout's clock goes first, so a start too cool to need one ends with none.
        stopClock();
        m_simulation.emplace(positions, edges, forces, heat);
        m_simulationStart = number;
        m_pinKeepsAwake = false;
        if (heat > forces.settledAlpha)
            startClock();
        deliver(positions, heat <= forces.settledAlpha, number);
    });
    return number;
}

// Sends no frame, whereas pause() reports where the layout stands and leaves its heat alone, so a
// later pin or update can carry on.
void GraphLayoutRunner::stop()
{
    m_queue.async([this] {
        stopClock();
        if (m_simulation)
            m_simulation->settle();
    });
}

void GraphLayoutRunner::pause()
{
    m_queue.async([this] {
        stopClock();
        if (m_simulation)
            deliver(m_simulation->snapshot(), m_simulation->isSettled(), m_simulationStart);
    });
}

void GraphLayoutRunner::update(const GraphForces& forces, double heat)
{
    m_queue.async([this, forces, heat] {
        if (!m_simulation)
            return;
        m_simulation->setForces(forces);
        m_simulation->reheat(heat);
        if (!m_displayClock && !m_simulation->isSettled())
            startClock();
    });
}

void GraphLayoutRunner::pin(int index, GraphPoint point, double heat, bool holdOpen)
{
    {
        std::lock_guard lock(m_pinLock);
        // If three pins arrive before the queue runs, the first queued call applies the third
        // point and the other two find nothing waiting.
        m_pendingPin = PendingPin{index, point, heat, holdOpen};
    }
    m_queue.async([this] {
        if (!m_simulation)
            return;
        applyPendingPin();
        if (!m_displayClock && !m_simulation->isSettled())
            startClock();
    });
}

void GraphLayoutRunner::unpin()
{
    {
        std::lock_guard lock(m_pinLock);
        // A request left here could be applied by a tick after the release below, and the node
        // would be held again.
        m_pendingPin.reset();
    }
    m_queue.async([this] {
        if (!m_simulation)
            return;
        m_pinKeepsAwake = false;
        for (int index = 0; index < m_simulation->count(); ++index)
            m_simulation->unpin(index);
    });
}

int GraphLayoutRunner::settle(int maxSteps, double budget)
{
    int total = 0;
    (void)m_queue.sync([&] {
        if (!m_simulation)
            return;
        stopClock();
        applyPendingPin();
        const auto deadline = deadlineAfter(budget);
        // At least one batch runs however small the budget, and the count rounds up to fours: a
        // maxSteps of 10 may take 12.
        if (!m_simulation->isSettled() && maxSteps >= 1) {
            // The limits are looked at between batches of four steps.
            int taken = 0;
            do {
                m_simulation->step(4);
                taken += 4;
                if (isPast(deadline))
                    break;
            } while (!m_simulation->isSettled() && taken < maxSteps);
        }
        m_simulation->settle();
        // The start number is captured now, so the frame still names its own layout if another
        // start comes before the main thread delivers it.
        Platform::MainQueue::async(
            [weak = weak_from_this(), positions = m_simulation->snapshot(), number = m_simulationStart] {
                if (const auto runner = weak.lock())
                    runner->deliver(positions, true, number);
            });
        total = m_simulation->iterations();
    });
    return total;
}

void GraphLayoutRunner::benchStep()
{
    (void)m_queue.sync([this] {
        if (m_simulation)
            m_simulation->step(1);
    });
}

GraphPositions GraphLayoutRunner::snapshot()
{
    GraphPositions positions;
    (void)m_queue.sync([&] {
        if (m_simulation)
            positions = m_simulation->snapshot();
    });
    return positions;
}

int GraphLayoutRunner::iterations()
{
    int count = 0;
    (void)m_queue.sync([&] { count = m_simulation ? m_simulation->iterations() : 0; });
    return count;
}

bool GraphLayoutRunner::isSettled()
{
    bool settled = true;
    (void)m_queue.sync([&] { settled = !m_simulation || m_simulation->isSettled(); });
    return settled;
}

bool GraphLayoutRunner::isTicking()
{
    bool ticking = false;
    (void)m_queue.sync([&] { ticking = m_displayClock != nullptr; });
    return ticking;
}

// The pointer holds only during the call, as later queued work may replace the simulation.
void GraphLayoutRunner::inspect(const std::function<void(const GraphSimulation*)>& inspection)
{
    (void)m_queue.sync([&] { inspection(m_simulation ? &*m_simulation : nullptr); });
}

void GraphLayoutRunner::requestTick()
{
    {
        std::lock_guard lock(m_tickLock);
        if (m_tickPending)
            return; // one tick waits already: this display frame is skipped
        m_tickPending = true;
    }
    m_queue.async([this] {
        // The clock may have stopped since the frame was requested; such a late tick is dropped.
        if (m_displayClock)
            tick();
        // Cleared after the tick, so display frames that arrive during a slow one are skipped and
        // do not pile up. The lock is not held while ticking, so the main thread never waits for a
        // tick here.
        std::lock_guard lock(m_tickLock);
        m_tickPending = false;
    });
}

void GraphLayoutRunner::tick()
{
    if (!m_simulation) {
        stopClock();
        return;
    }
    // Before the steps, because a new pin reheats the layout they work on.
    const bool keepAwake = applyPendingPin();
    const GraphForces& forces = m_simulation->forces();
    const auto deadline = deadlineAfter(forces.frameBudget);
    const double rate = m_displayClock ? m_displayClock->rate() : 60;
    // Keeps the steps per second about equal on every display: 2 steps per frame become 4 at 30 Hz
    // and 1 at 120 Hz. One per frame at 240 Hz rounds to 0, which the loop turns into 1.
    const long long steps = std::llround(forces.stepsPerFrame * 60 / rate);
    // A warm layout takes at least one step per tick, whatever `steps` says.
    for (long long taken = 1;; ++taken) {
        m_simulation->step(1);
        if (m_simulation->isSettled() || isPast(deadline) || taken >= steps)
            break;
    }
    // A node held open keeps the clock running even when the layout has cooled, and its frames
    // then say not settled.
    const bool continuing = !m_simulation->isSettled() || keepAwake;
    if (!continuing) {
        stopClock();
        m_simulation->settle();
    }
    deliver(m_simulation->snapshot(), !continuing, m_simulationStart);
}

void GraphLayoutRunner::startClock()
{
    // Held weakly because the runner owns the clock; a strong reference would keep both alive for
    // good.
    auto clock = std::make_shared<GraphDisplayClock>(m_clocks, [weak = weak_from_this()] {
        if (const auto runner = weak.lock())
            runner->requestTick();
    });
    m_displayClock = clock;
    Platform::MainQueue::async([clock] { clock->start(); });
}

void GraphLayoutRunner::stopClock()
{
    // Clearing the pointer at once makes queued ticks and a second stop do nothing, while the
    // posted closure keeps the clock alive until it has stopped on the main thread.
    if (auto clock = std::exchange(m_displayClock, nullptr))
        Platform::MainQueue::async([clock] { clock->stop(); });
}

// Needs a simulation, which callers check first. Returns whether a pin should keep the clock
// running.
bool GraphLayoutRunner::applyPendingPin()
{
    std::optional<PendingPin> pending;
    {
        std::lock_guard lock(m_pinLock);
        pending = std::exchange(m_pendingPin, std::nullopt);
    }
    // The index may come from a larger, replaced layout; out of range, the request is used up
    // without effect.
    if (pending && pending->index >= 0 && pending->index < m_simulation->count()) {
        m_simulation->pin(pending->index, pending->point);
        m_simulation->reheat(pending->heat);
        m_pinKeepsAwake = pending->holdOpen;
        return pending->holdOpen;
    }
    return m_pinKeepsAwake && m_simulation->isPinning();
}

void GraphLayoutRunner::deliver(const GraphPositions& positions, bool settled, quint64 start)
{
    FrameHandler handler;
    {
        std::lock_guard lock(m_handlerLock);
        // Copied so that the handler can call setOnFrame() itself without deadlock.
        handler = m_handler;
    }
    if (handler)
        handler({positions, settled, start});
}

} // namespace Editor
