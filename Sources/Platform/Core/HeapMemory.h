#pragma once

#include <cstdint>

namespace Platform::HeapMemory {

// Hands the heap's free pages back to the system. The heap returns only
// what lies at its top by itself: what a burst of work frees in its middle
// (a long note's opening) stays resident until a trim. Costs a walk of the
// heap: for the end of such a burst, never a keystroke. Any thread.
void releaseFree() noexcept;

// Trims asked for so far in this process, for tests that check a burst ends
// with one and a keystroke adds none.
std::uint64_t releaseCount() noexcept;

} // namespace Platform::HeapMemory
