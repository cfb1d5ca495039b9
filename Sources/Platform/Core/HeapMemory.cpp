/*
 * Counts each trim request before making it, with relaxed ordering because the counter is a tally
 * and guards no other memory.
 */
#include "Platform/Core/HeapMemory.h"

#include <malloc.h>

#include <atomic>

namespace Platform::HeapMemory {

namespace {

std::atomic<std::uint64_t> releases{0};

} // namespace

void releaseFree() noexcept
{
    releases.fetch_add(1, std::memory_order_relaxed);
    malloc_trim(0);
}

std::uint64_t releaseCount() noexcept
{
    return releases.load(std::memory_order_relaxed);
}

} // namespace Platform::HeapMemory
