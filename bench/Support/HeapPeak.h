#pragma once

#include <cstdint>

namespace KelvoBench {

// Heap bytes in use, counted by malloc, calloc, realloc and free of the
// whole program (the C++ and Qt allocations and a C peer's alike) and the
// pieces of the parser's own memory (ParseMemory) in use, so that a
// benchmark can report the peak a call reaches above what was held before it.
// Linked only into the programs that ask for it: it replaces the allocator's
// entry points.
namespace HeapPeak {

// Starts a measurement: the peak becomes the bytes in use now.
void reset();
// Bytes in use now.
std::int64_t inUse();
// The most bytes in use since the last reset.
std::int64_t peak();

} // namespace HeapPeak

} // namespace KelvoBench
