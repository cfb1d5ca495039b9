#include "Kelvo/Shell/Relaunch.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Kelvo::Relaunch {

namespace {

// Polls a process that a pidfd cannot watch (an old kernel): a zombie still
// answers the signal check, so this may wait until its parent reaps it.
bool pollUntilGone(pid_t process, QDeadlineTimer deadline)
{
    while (::kill(process, 0) == 0 || errno == EPERM) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

QStringList arguments(qint64 processID)
{
    return {QStringLiteral("--") + option, QString::number(processID)};
}

std::optional<qint64> processID(const QString& value)
{
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok || id <= 0 || id != qint64(pid_t(id)))
        return std::nullopt;
    return id;
}

bool waitForExit(qint64 processID, int limitMilliseconds)
{
    const auto process = pid_t(processID);
    if (process <= 0 || process == ::getpid())
        return true;
    const QDeadlineTimer deadline(limitMilliseconds);
#ifdef SYS_pidfd_open
    const int descriptor = int(::syscall(SYS_pidfd_open, process, 0));
    if (descriptor >= 0) {
        // Readable once the process has terminated, reaped or not.
        pollfd watch{descriptor, POLLIN, 0};
        int ready = 0;
        do {
            const qint64 left = deadline.remainingTime();
            ready = ::poll(&watch, 1, left < 0 ? 0 : int(left));
        } while (ready < 0 && errno == EINTR);
        ::close(descriptor);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
#endif
    return pollUntilGone(process, deadline);
}

} // namespace Kelvo::Relaunch
