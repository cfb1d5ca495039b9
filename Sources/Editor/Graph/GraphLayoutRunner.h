#pragma once

#include "Editor/Graph/GraphData.h"
#include "Editor/Graph/GraphForces.h"
#include "Editor/Graph/GraphSimulation.h"

#include <Platform/Core/SerialQueue.h>
#include <Platform/Display/DisplayClock.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Editor {

class GraphDisplayClock;

// One frame of a layout: a position per node in the order given to `start`,
// whether the layout has settled, and the number of the `start` whose
// simulation made it, so that a caller can drop frames of a layout it has
// replaced.
struct GraphFrame {
    GraphPositions positions;
    bool settled = false;
    quint64 start = 0;
};

// Runs one force simulation at a time on its serial queue "kelvo.graph.layout",
// paced by a display clock while the layout is warm: each display frame asks
// for one tick (never more than one waiting or running), each tick takes about
// stepsPerFrame × 60 / rate steps within the frame budget and hands the
// positions to the frame callback. A settled layout runs no clock.
//
// Make it with std::make_shared: the clock's frames and the frame after a
// settle hold it weakly. Queued operations may be called from any thread;
// waiting ones from any thread but the queue's own (where they do nothing).
class GraphLayoutRunner : public std::enable_shared_from_this<GraphLayoutRunner> {
public:
    using FrameHandler = std::function<void(const GraphFrame&)>;

    explicit GraphLayoutRunner(Platform::DisplayClockFactory clocks = Platform::ScreenDisplayClock::factory());
    ~GraphLayoutRunner();
    GraphLayoutRunner(const GraphLayoutRunner&) = delete;
    GraphLayoutRunner& operator=(const GraphLayoutRunner&) = delete;

    // Called on the queue (or the main thread after a settle), never under a
    // lock; it must not wait on the queue.
    void setOnFrame(FrameHandler handler);

    // Queued. `start` gives the number its frames will carry; its first frame
    // holds exactly the given positions.
    quint64 start(const GraphPositions& positions, const QList<GraphEdge>& edges, const GraphForces& forces,
                  double heat);
    void stop();
    void pause();
    void update(const GraphForces& forces, double heat);
    // Recorded at once (replacing a request not yet applied), applied queued
    // or at the next tick. A pin held open keeps the clock running while the
    // node stays pinned.
    void pin(int index, GraphPoint point, double heat, bool holdOpen);
    // Drops a recorded pin at once; releases every pinned node queued.
    void unpin();

    // Waiting.
    int settle(int maxSteps, double budget);
    void benchStep();
    GraphPositions snapshot();
    int iterations();
    bool isSettled();
    bool isTicking(); // a clock is held
    // Runs the inspection on the queue with the simulation (none without one).
    void inspect(const std::function<void(const GraphSimulation*)>& inspection);

    // The clock's frame, on the main thread.
    void requestTick();

private:
    struct PendingPin {
        int index;
        GraphPoint point;
        double heat;
        bool holdOpen;
    };

    void tick();
    void startClock();
    void stopClock();
    bool applyPendingPin();
    void deliver(const GraphPositions& positions, bool settled, quint64 start);

    Platform::DisplayClockFactory m_clocks;
    std::mutex m_handlerLock;
    FrameHandler m_handler;
    std::mutex m_tickLock;
    bool m_tickPending = false;
    std::mutex m_pinLock;
    std::optional<PendingPin> m_pendingPin;
    std::atomic<quint64> m_starts{0};

    // Touched on the queue only.
    std::optional<GraphSimulation> m_simulation;
    quint64 m_simulationStart = 0;
    std::shared_ptr<GraphDisplayClock> m_displayClock;
    bool m_pinKeepsAwake = false;

    // Last, so that it is destroyed first and its remaining work still finds
    // the members above.
    Platform::SerialQueue m_queue{QStringLiteral("kelvo.graph.layout")};
};

} // namespace Editor
