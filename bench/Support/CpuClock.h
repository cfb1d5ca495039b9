#pragma once

#include <ctime>

namespace KelvoBench {

// CPU time in milliseconds: of the whole process (every thread), or of the
// calling thread alone.
inline double cpuMilliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
inline double processCPUms()
{
    return cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
}
inline double threadCPUms()
{
    return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
}

} // namespace KelvoBench
