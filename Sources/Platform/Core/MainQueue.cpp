/*
 * Posts work as queued calls on a QObject, so even a call made on the main thread returns before
 * its work runs.
 */
#include "Platform/Core/MainQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace Platform::MainQueue {

void async(const QObject* context, std::function<void()> work)
{
    // The overload without a context passes null here when no application object exists, and its
    // work is then dropped.
    if (!context)
        return;
    Q_ASSERT(!QCoreApplication::instance() || context->thread() == QCoreApplication::instance()->thread());
    QMetaObject::invokeMethod(const_cast<QObject*>(context), std::move(work), Qt::QueuedConnection);
}

void async(std::function<void()> work)
{
    async(QCoreApplication::instance(), std::move(work));
}

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace Platform::MainQueue
