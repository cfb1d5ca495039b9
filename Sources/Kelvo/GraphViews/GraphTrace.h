#pragma once

#include "Kelvo/GraphModels/GraphCamera.h"

#include <Editor/Graph/GraphData.h>

#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace Kelvo {

// The graph views' frame trace, always on: the draw time of every canvas
// frame and the time from a pointer move (a node drag step or a pan) to the
// first frame that shows it. Frames are also written as trace lines on
// standard error under KELVO_TRACE_GRAPH. Main thread only.
class GraphTrace {
public:
    struct NodeTarget {
        int index = 0;
        Editor::GraphPoint point;
        friend bool operator==(const NodeTarget&, const NodeTarget&) = default;
    };
    using Target = std::variant<NodeTarget, GraphCamera>;

    // Seconds on a monotonic clock; tests hand in their own.
    using Clock = std::function<double()>;

    explicit GraphTrace(Clock clock = {});
    // Process-wide: the automation dump reads the one trace of every graph view.
    static GraphTrace& shared();

    void beginFrame();
    void endFrame(const GraphCamera& camera, const std::optional<Editor::GraphDragPoint>& dragPoint,
                  const Editor::GraphPositions& positions);
    void pointerMoved(const Target& target);
    void reset();
    QString report() const;
    // Never fails: a failed write is told in the message.
    QString write(const QString& path) const;

    int bodies = 0;
    std::vector<double> releaseSteps;
    QString handoverNote;

    const std::vector<double>& draws() const { return m_draws; }
    const std::vector<double>& latencies() const { return m_latencies; }
    const std::vector<int>& lateFrames() const { return m_lateFrames; }

private:
    struct Pending {
        double time = 0;
        Target target;
        int framesWaited = 0;
    };

    Clock m_clock;
    std::vector<double> m_draws;
    std::vector<double> m_latencies;
    std::vector<double> m_busyInWindow;
    double m_mainBusy = 0;
    double m_busyAtPointer = 0;
    std::vector<int> m_lateFrames;
    std::optional<Pending> m_pending;
    double m_frameStart = 0;
    bool m_intervalOpen = false;
};

// Frames drawn, and how many away from the main thread. Any thread.
class FrameProbe {
public:
    // Process-wide: counted from the render threads, which know no view.
    static FrameProbe& shared();
    void count();
    struct Counts {
        qint64 total = 0;
        qint64 offMain = 0;
    };
    Counts counts() const;

private:
    mutable std::mutex m_lock;
    qint64 m_total = 0;
    qint64 m_offMain = 0;
};

} // namespace Kelvo
