#include "Platform/Text/FontMeasuringThread.h"

#include "Platform/Core/HeapMemory.h"
#include "Platform/Core/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace Platform {

FontMeasuringThread& FontMeasuringThread::shared()
{
    static FontMeasuringThread thread;
    return thread;
}

FontMeasuringThread::FontMeasuringThread() = default;

FontMeasuringThread::~FontMeasuringThread() = default;

void FontMeasuringThread::run(const std::function<void()>& work)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    if (!m_thread) {
        m_thread = std::make_unique<SerialQueue>(QStringLiteral("kelvo.measure"));
        if (!m_endsWithApplication) {
            // Ended with the application, never after its fonts have gone.
            qAddPostRoutine([] {
                shared().m_endsWithApplication = false;
                shared().end();
            });
            m_endsWithApplication = true;
        }
    }
    if (!m_thread->sync(work))
        work();
    const std::shared_ptr<Scheduler> scheduler = m_scheduler ? m_scheduler : mainScheduler();
    m_release = scheduler->schedule(Scheduler::seconds(releaseDelay), [this] {
        end();
        // The faces went with the thread's font cache, megabytes freed in
        // the middle of the heap, where they stay resident until a trim.
        HeapMemory::releaseFree();
    });
}

void FontMeasuringThread::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    end();
    m_scheduler = std::move(scheduler);
}

void FontMeasuringThread::end()
{
    m_release = {};
    m_thread.reset();
}

} // namespace Platform
