/*
 * Each post queues a lambda on the main queue, with the one shared object as its context, and the
 * lambda emits the matching signal.
 */
#include "Kelvo/Shell/AppNotifications.h"

#include <Platform/Core/MainQueue.h>

namespace Kelvo {

AppNotifications& AppNotifications::instance()
{
    static AppNotifications* notifications = new AppNotifications; // lives as long as the process
    return *notifications;
}

void AppNotifications::postNewFolder()
{
    Platform::MainQueue::async(&instance(), [] { emit instance().newFolder(); });
}

void AppNotifications::postRename()
{
    Platform::MainQueue::async(&instance(), [] { emit instance().rename(); });
}

void AppNotifications::postOpenDocument(const QUrl& url)
{
    // The URL is captured by copy, since the caller's reference may be gone when the lambda runs.
    Platform::MainQueue::async(&instance(), [url] { emit instance().openDocument(url); });
}

void AppNotifications::postUIDump()
{
    Platform::MainQueue::async(&instance(), [] { emit instance().uiDump(); });
}

} // namespace Kelvo
