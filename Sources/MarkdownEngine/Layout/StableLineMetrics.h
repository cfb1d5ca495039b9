#pragma once

#include <Platform/Core/Scheduler.h>

#include <QtGui/QFont>

#include <memory>

namespace Platform {
class SerialQueue;
}

namespace MarkdownEngine {

// Line heights that do not change when a line holds CJK characters.
struct StableLineMetrics {
    qreal height = 0;
    qreal descent = 0;
};

// Measures a font's stable line metrics: its own, raised to those of the font
// Qt falls back to for Chinese text in it. The fallback faces (several MB of
// tables for a CJK font) stay loaded in the font cache of the thread that
// lays the probe out, so the probe runs on a thread of its own, ended once no
// font has been asked for a while: its font cache, and the faces with it, go
// with it. Answers are kept for the whole process.
class StableLineMetricsProbe {
public:
    // Without a scheduler the thread lives as long as the probe.
    explicit StableLineMetricsProbe(std::shared_ptr<Platform::Scheduler> scheduler);
    ~StableLineMetricsProbe();

    StableLineMetricsProbe(const StableLineMetricsProbe&) = delete;
    StableLineMetricsProbe& operator=(const StableLineMetricsProbe&) = delete;

    StableLineMetrics measure(const QFont& font);
    // Whether the measuring thread, with the fonts it loaded, is alive.
    bool holdsFonts() const { return m_thread != nullptr; }

    // Seconds without a new font before the thread ends: opening a note asks
    // for its fonts within moments, and each new thread loads the faces again.
    static constexpr double releaseDelay = 2.0;

private:
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    std::unique_ptr<Platform::SerialQueue> m_thread;
    Platform::Cancellable m_release;
};

} // namespace MarkdownEngine
