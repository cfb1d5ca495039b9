/*
 * Coalesces restyle requests into one queued pass through m_scheduled: text and marked-text
 * changes set it, and a starting composition or a new line runs the pending pass at once.
 */
#include "MarkdownEngine/Coordinator/RestyleScheduler.h"

#include <Platform/Core/MainQueue.h>

namespace MarkdownEngine {

RestyleScheduler::RestyleScheduler(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void RestyleScheduler::scheduleRestyle()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // This object is the context: destroying it cancels the work item.
    Platform::MainQueue::async(this, [this] {
        Q_ASSERT(Platform::MainQueue::isMainThread());
        if (m_scheduled)
            restyleNow();
    });
}

void RestyleScheduler::restyleNow()
{
    if (m_hooks.hasTextStorage && !m_hooks.hasTextStorage())
        return;
    // Cleared before the busy check, so a pass that meets a busy view is dropped, and before the
    // hook, so a request made during the pass queues a new one.
    m_scheduled = false;
    if (isBusy())
        return;
    if (m_hooks.restyle)
        m_hooks.restyle();
}

bool RestyleScheduler::textDidChange()
{
    if (isBusy())
        return false;
    scheduleRestyle();
    return true;
}

bool RestyleScheduler::markedTextDidChange()
{
    if (isBusy())
        return false;
    scheduleRestyle();
    return true;
}

void RestyleScheduler::willBeginMarkedText()
{
    if (m_scheduled)
        restyleNow();
}

void RestyleScheduler::newlineInserted()
{
    if (!isBusy() && m_scheduled)
        restyleNow();
}

} // namespace MarkdownEngine
