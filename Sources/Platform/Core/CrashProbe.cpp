/*
 * Decides whether the process should die at a named point: reach() and tearsNextAppend() ask one
 * matcher, which reads the environment once and counts arrivals for the whole process.
 */
#include "Platform/Core/CrashProbe.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace Platform::CrashProbe {

namespace {

bool armedNow(const char* point)
{
#ifdef KELVO_CRASH_PROBES
    static const QByteArray armed = qgetenv("KELVO_CRASH_PROBE");
    if (armed.isEmpty())
        return false;
    const qsizetype colon = armed.indexOf(':');
    const QByteArray name = colon < 0 ? armed : armed.left(colon);
    if (name != point)
        return false;
    const int wanted = colon < 0 ? 1 : armed.mid(colon + 1).toInt();
    // The note writer's queue reaches its probes off the main thread.
    static std::atomic<int> reached = 0;
    // One counter is enough because only the armed point gets this far. Counting and comparing use
    // one atomic result, so with ":3" just the third arrival fires.
    return ++reached == wanted;
#else
    (void)point;
    return false;
#endif
}

} // namespace

void reach(const char* point)
{
    if (armedNow(point))
        kill();
}

bool tearsNextAppend()
{
    return armedNow("log.torn");
}

void kill()
{
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace Platform::CrashProbe
