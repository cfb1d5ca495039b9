#pragma once

#include <Platform/Core/Scheduler.h>

#include <functional>
#include <memory>

namespace Platform {

class SerialQueue;

// Text whose characters need fallback fonts is measured here. Qt keeps the
// fallback faces it loads (a CJK face is several MB) in the font cache of the
// thread that lays the text out, so measuring happens on one thread for the
// whole process, ended once measuring has paused: its font cache, and the
// faces with it, go with it, and the heap is trimmed. One thread for every caller, so a note that
// needs a face loads it once.
class FontMeasuringThread {
public:
    // Process-wide: one font cache for every window, so each face is loaded once.
    static FontMeasuringThread& shared();

    // Runs the work on the thread and waits for it. Off the application's
    // main thread (where the idle timer cannot run) the work runs on the
    // caller's thread, as it does when the thread refuses it.
    void run(const std::function<void()>& work);

    // Whether the thread, with the fonts it loaded, is alive.
    bool isRunning() const { return m_thread != nullptr; }

    // The scheduler whose timer ends the thread once idle; nullptr: the main
    // one. A running thread ends, so no release stays due on the old one.
    void setScheduler(std::shared_ptr<Scheduler> scheduler);

    // Seconds without new work before the thread ends: opening a note
    // measures its fonts within moments, and each new thread loads the
    // faces again.
    static constexpr double releaseDelay = 2.0;

private:
    FontMeasuringThread();
    ~FontMeasuringThread();

    void end();

    std::unique_ptr<SerialQueue> m_thread;
    std::shared_ptr<Scheduler> m_scheduler;
    Cancellable m_release;
    bool m_endsWithApplication = false;
};

} // namespace Platform
