#include "Platform/Core/BackgroundPool.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <algorithm>

namespace Platform::Background {

namespace {

struct Pools {
    QThreadPool tasks;
    QThreadPool fanOut;

    Pools()
    {
        // Two task threads even on one CPU, so that one long scan does not
        // hold up a quick probe; nothing depends on there being two.
        tasks.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        tasks.setObjectName(QStringLiteral("kelvo.background"));
        fanOut.setObjectName(QStringLiteral("kelvo.fan-out"));
        // As Qt does for its global pool: work still running when the
        // application object goes finishes first, while what it uses lives.
        qAddPostRoutine([] { waitForIdle(); });
    }
};

Pools& pools()
{
    static Pools instance;
    return instance;
}

} // namespace

QThreadPool& taskPool()
{
    return pools().tasks;
}

QThreadPool& fanOutPool()
{
    return pools().fanOut;
}

void start(std::function<void()> job, int priority)
{
    taskPool().start(std::move(job), priority);
}

bool waitForIdle(int milliseconds)
{
    const QDeadlineTimer deadline
        = milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(milliseconds);
    const auto remaining = [&] { return deadline.isForever() ? -1 : int(deadline.remainingTime()); };
    // Tasks first: they are what starts fan-out work.
    if (!taskPool().waitForDone(remaining()))
        return false;
    return fanOutPool().waitForDone(remaining());
}

} // namespace Platform::Background
