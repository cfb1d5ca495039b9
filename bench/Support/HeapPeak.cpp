#include "HeapPeak.h"

#include <MarkdownEngine/Parser/ParseMemory.h>

#include <atomic>
#include <cstddef>

#include <malloc.h>

// glibc's own entry points; the definitions below take the program's calls
// and forward them. Sizes are the usable sizes, so a block counts the same
// when it is made and when it is freed, whoever made it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> bytesInUse{0};
std::atomic<std::int64_t> peakBytes{0};

void changed(std::int64_t bytes)
{
    const std::int64_t now = bytesInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
}

void added(void* block)
{
    if (block)
        changed(std::int64_t(malloc_usable_size(block)));
}

void removed(void* block)
{
    if (block)
        bytesInUse.fetch_sub(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
}

// The parser maps its own memory, which the heap never sees.
const bool parseMemoryObserved = [] {
    MarkdownEngine::ParseMemory::observeUsage([](std::ptrdiff_t change) { changed(std::int64_t(change)); });
    return true;
}();

} // namespace

extern "C" {

void* malloc(size_t size)
{
    void* block = __libc_malloc(size);
    added(block);
    return block;
}

void* calloc(size_t count, size_t size)
{
    void* block = __libc_calloc(count, size);
    added(block);
    return block;
}

void* realloc(void* block, size_t size)
{
    removed(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block in place.
    added(moved ? moved : (size != 0 ? block : nullptr));
    return moved;
}

void free(void* block)
{
    removed(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size)
{
    void* block = __libc_memalign(alignment, size);
    added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    void* block = memalign(alignment, size);
    if (!block)
        return 12; // ENOMEM
    *result = block;
    return 0;
}

} // extern "C"

namespace KelvoBench::HeapPeak {

void reset()
{
    peakBytes.store(bytesInUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
std::int64_t inUse()
{
    return bytesInUse.load(std::memory_order_relaxed);
}
std::int64_t peak()
{
    return peakBytes.load(std::memory_order_relaxed);
}

} // namespace KelvoBench::HeapPeak
