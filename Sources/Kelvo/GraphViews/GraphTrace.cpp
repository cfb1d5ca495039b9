/*
 * Times graph frames and measures how long a pointer move takes to show up in a painted frame.
 * Each frame is bracketed by beginFrame and endFrame, while pointerMoved stores one awaited
 * target, a camera or a node point, which endFrame checks against what was just drawn. The
 * collected samples stay in memory until reset, and report condenses them into one line while
 * write saves the raw values. Separately, FrameProbe counts calls and how many came from outside
 * the application's thread.
 */
#include "Kelvo/GraphViews/GraphTrace.h"

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

namespace Kelvo {

namespace {

constexpr const char* traceSwitch = "KELVO_TRACE_GRAPH";

double uptime()
{
    // The timer starts on the first call, so readings are seconds since then and only their
    // differences carry meaning.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The element at ⌈p × n⌉ − 1 of a sorted, non-empty list.
double percentile(const std::vector<double>& sorted, double p)
{
    const auto n = qsizetype(sorted.size());
    // Ten values with p 0.95 give 9.5, rounded up to 10, so index 9, the largest. The clamp keeps
    // p of 0 at index 0.
    const qsizetype index = std::min(std::max(qsizetype(std::ceil(p * double(n))) - 1, qsizetype(0)), n - 1);
    return sorted[size_t(index)];
}

double median(const std::vector<double>& sorted)
{
    // An even count takes the upper middle value: four values give index 2. The list must not be
    // empty.
    return sorted[sorted.size() / 2];
}

std::vector<double> sortedCopy(const std::vector<double>& values)
{
    std::vector<double> copy = values;
    std::sort(copy.begin(), copy.end());
    return copy;
}

QString formatted(const char* format, auto... values)
{
    // The values pass through C varargs, so each must match its format specifier exactly; callers
    // cast sizes to int for %d.
    return QString::asprintf(format, values...);
}

} // namespace

GraphTrace::GraphTrace(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(uptime))
{
}

GraphTrace& GraphTrace::shared()
{
    static GraphTrace trace;
    return trace;
}

void GraphTrace::beginFrame()
{
    // Read before the trace line is written, so the cost of writing that line counts towards the
    // frame's draw time.
    m_frameStart = m_clock();
    if (Platform::Trace::enabled(traceSwitch))
        Platform::Trace::write(u"[graph] ", u"begin graph.frame");
    m_intervalOpen = true;
}

void GraphTrace::endFrame(const GraphCamera& camera, const std::optional<Editor::GraphDragPoint>& dragPoint,
                          const Editor::GraphPositions& positions)
{
    // Read first, so neither the trace output nor the target check below inflates the measured
    // draw.
    const double now = m_clock();
    const double drawn = (now - m_frameStart) * 1000;
    m_draws.push_back(drawn);
    m_mainBusy += drawn;
    if (m_intervalOpen) {
        if (Platform::Trace::enabled(traceSwitch))
            Platform::Trace::write(u"[graph] ", formatted("end graph.frame %.3f ms", drawn));
        m_intervalOpen = false;
    }
    if (!m_pending)
        return;
    bool caughtUp = false;
    if (const auto* target = std::get_if<GraphCamera>(&m_pending->target)) {
        caughtUp = camera == *target;
    } else {
        const auto& node = std::get<NodeTarget>(m_pending->target);
        if (node.index < 0 || node.index >= positions.size()) {
            // The node no longer has a position, so no later frame could match it; the wait ends
            // here and its latency is still recorded.
            caughtUp = true;
        } else {
            // A node under drag is compared at its drag point, which takes precedence over its
            // layout position.
            const Editor::GraphPoint drawnPoint
                = dragPoint && dragPoint->index == node.index ? dragPoint->point : positions[node.index];
            // A NaN fails both comparisons, so it never matches.
            caughtUp = std::abs(drawnPoint.x - node.point.x) <= 0.75 && std::abs(drawnPoint.y - node.point.y) <= 0.75;
        }
    }
    if (caughtUp) {
        m_latencies.push_back((now - m_pending->time) * 1000);
        // The running total already includes this frame. If it stood at 40 ms at the pointer move
        // and two 3 ms frames followed, 6 is stored.
        m_busyInWindow.push_back(m_mainBusy - m_busyAtPointer);
        m_pending.reset();
    } else {
        ++m_pending->framesWaited;
    }
}

void GraphTrace::pointerMoved(const Target& target)
{
    // Only one target is awaited at a time. One replaced before a frame showed it leaves behind
    // the number of frames it had waited.
    if (m_pending)
        m_lateFrames.push_back(m_pending->framesWaited);
    m_pending = Pending{m_clock(), target, 0};
    m_busyAtPointer = m_mainBusy;
}

void GraphTrace::reset()
{
    bodies = 0;
    m_draws.clear();
    m_latencies.clear();
    m_busyInWindow.clear();
    m_lateFrames.clear();
    releaseSteps.clear();
    m_mainBusy = 0;
    m_busyAtPointer = 0;
    m_pending.reset();
}

QString GraphTrace::report() const
{
    if (m_draws.empty())
        return QStringLiteral("graph frames: nothing drawn yet");
    const std::vector<double> draws = sortedCopy(m_draws);
    const auto thin = std::count_if(draws.begin(), draws.end(), [](double d) { return d < 0.2; });
    QString line
        = formatted("bodies %d frames %d draw %.2f/%.2f/%.2f ms min/med/p95 max %.2f thin %d", bodies,
                    int(draws.size()), draws.front(), median(draws), percentile(draws, 0.95), draws.back(), int(thin));
    if (m_latencies.empty())
        return line + QStringLiteral(" | pointer never caught up");
    const std::vector<double> latencies = sortedCopy(m_latencies);
    // Stays 0 when no target was replaced while still waiting.
    const int worst = m_lateFrames.empty() ? 0 : *std::max_element(m_lateFrames.begin(), m_lateFrames.end());
    line += formatted(" | pointer to paint %.2f/%.2f ms med/p95 worst %d frames late", median(latencies),
                      percentile(latencies, 0.95), worst);
    if (!releaseSteps.empty()) {
        QStringList steps;
        for (double step : releaseSteps)
            steps << formatted("%.1f", step);
        line += QStringLiteral(" | after release steps ") + steps.join(QLatin1Char(','));
    }
    if (!m_busyInWindow.empty()) {
        const std::vector<double> busy = sortedCopy(m_busyInWindow);
        line
            += formatted(" | main thread busy in that wait %.2f/%.2f ms med/p95", median(busy), percentile(busy, 0.95));
    }
    if (!handoverNote.isEmpty())
        line += QStringLiteral(" | ") + handoverNote;
    return line;
}

QString GraphTrace::write(const QString& path) const
{
    QStringList lines{QStringLiteral("# frame_ms\tpointer_to_paint_ms")};
    // The two columns are independent series, so values sharing a row don't belong together; the
    // shorter one is padded with empty cells.
    const size_t rows = std::max(m_draws.size(), m_latencies.size());
    for (size_t i = 0; i < rows; ++i) {
        const QString draw = i < m_draws.size() ? formatted("%.3f", m_draws[i]) : QString();
        const QString latency = i < m_latencies.size() ? formatted("%.3f", m_latencies[i]) : QString();
        lines << draw + QLatin1Char('\t') + latency;
    }
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    const auto written = Platform::FileSystem::writeAtomically(Platform::FileURL(path), bytes);
    if (!written)
        return QStringLiteral("frame trace could not be written: ") + written.error().localizedDescription();
    return QStringLiteral("frame trace %1 frames, %2 drags written to %3")
        .arg(m_draws.size())
        .arg(m_latencies.size())
        .arg(path);
}

FrameProbe& FrameProbe::shared()
{
    static FrameProbe probe;
    return probe;
}

void FrameProbe::count()
{
    // Without an application object the call counts as off the main thread.
    const bool onMain
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    std::lock_guard guard(m_lock);
    ++m_total;
    if (!onMain)
        ++m_offMain;
}

FrameProbe::Counts FrameProbe::counts() const
{
    // Both numbers are read under the lock that count takes, so they always belong to the same
    // moment.
    std::lock_guard guard(m_lock);
    return {m_total, m_offMain};
}

} // namespace Kelvo
