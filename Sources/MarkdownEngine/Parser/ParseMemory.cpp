#include "ParseMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace MarkdownEngine::ParseMemory {

namespace {

constexpr std::size_t regionBytes = std::size_t(2) << 20;
// An arena's first blocks are carved from a chunk of this size on the
// heap: the parse of a short note uses a few dozen kilobytes, and the heap
// hands a document the room the last one freed, its pages already in
// (where a region of its own would make the system clear a huge page, or
// fault its pages in one by one, for every note of a workspace parsed in
// turn). Chunks stay below the size the heap maps on its own.
constexpr std::size_t chunkBytes = std::size_t(64) << 10;
constexpr std::size_t chunkCount = 1;
// Blocks up to this are carved from shared regions, in powers of two;
// larger ones are regions of their own, in whole regions (a power of two
// there would hold up to twice a large list).
constexpr std::size_t largestCarved = regionBytes / 2;
constexpr int smallestShift = std::countr_zero(smallestBlock);
constexpr int carvedClasses = std::countr_zero(largestCarved) - smallestShift + 1;
// More than any machine has: a size past it is a mistake, not a request.
constexpr std::size_t largestBlock = std::size_t(1) << 46;
std::atomic<UsageObserver> usageObserver{nullptr};

void observed(std::ptrdiff_t change)
{
    if (const UsageObserver observer = usageObserver.load(std::memory_order_relaxed))
        observer(change);
}

int classOf(std::size_t bytes)
{
    return std::countr_zero(std::bit_ceil(std::max(bytes, smallestBlock))) - smallestShift;
}

std::size_t bytesOf(int blockClass)
{
    return smallestBlock << blockClass;
}

std::size_t sizeOf(std::size_t bytes)
{
    if (bytes > largestCarved)
        return (bytes + regionBytes - 1) & ~(regionBytes - 1);
    return bytesOf(classOf(bytes));
}

// A free block is poisoned in the sanitizer build, so that a read or write
// through a span or block freed is reported as the heap's would be.
void poison(void* block, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}
void unpoison(void* block, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// A region of `bytes` (a multiple of regionBytes) aligned to regionBytes and
// offered huge pages: a large parse faults them in a huge page at a time;
// nullptr when the system has no memory.
void* mapRegion(std::size_t bytes)
{
    // Mapped with room to align, the rest unmapped again.
    const std::size_t mapped = bytes + regionBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + regionBytes - 1) & ~(regionBytes - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::uintptr_t end = start + mapped; end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

// Room for `count` values, grown by doubling (reserve alone asks for the
// exact count, and the lists grow by one block at a time).
template <typename T> void reserveFor(std::vector<T>& list, std::size_t count)
{
    if (count > list.capacity())
        list.reserve(std::max(count, 2 * list.capacity()));
}

struct Region {
    std::size_t carved = 0;          // bytes carved so far, from the start
    std::size_t limit = regionBytes; // bytes that may be carved
    std::size_t live = 0;            // blocks handed out and not freed
    std::uint64_t lastFreed = 0;
};

struct LargeBlock {
    void* place;
    std::size_t size;
    std::uint64_t freed;
};

} // namespace

// Every list that release() appends to has room reserved by acquire() for
// every block that exists, so freeing never allocates (it runs where nothing
// may throw: a block's last reference let go).
struct Arena::Pool {
    ~Pool()
    {
        for (const auto& [place, size] : m_largeInUse)
            unmapped(place, size);
        for (const LargeBlock& block : m_freeLarge)
            unmapped(block.place, block.size);
        for (const auto& region : m_regions)
            unmapped(reinterpret_cast<void*>(region.first), regionBytes);
        for (const std::uintptr_t chunk : m_chunks)
            if (chunk) {
                unpoison(reinterpret_cast<void*>(chunk), chunkBytes);
                std::free(reinterpret_cast<void*>(chunk));
            }
    }

    void* acquire(std::size_t bytes, std::size_t& size)
    {
        if (bytes > largestBlock)
            throw std::bad_alloc();
        size = sizeOf(bytes);
        void* block = size <= largestCarved ? allocateCarved(classOf(bytes)) : allocateLarge(size);
        unpoison(block, size);
        return block;
    }

    void parseBegins()
    {
        const std::lock_guard lock(m_mutex);
        if (m_parses++ == 0)
            m_parseMostUsed = m_usedBytes;
    }
    void parseEnds() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (--m_parses > 0)
            return;
        // A re-parse of the same size finds the memory the parse's work
        // needed beyond what its document keeps; never more than the
        // document holds in use, so a kept document holds at most twice its
        // tree.
        m_keptForParses = std::min(m_parseMostUsed - std::min(m_parseMostUsed, m_usedBytes), m_usedBytes);
        trimTo(budget());
    }

    // The block's size; `last` tells whether the arena has no holder and no
    // block in use left.
    std::size_t release(void* block, std::size_t bytes, bool& last) noexcept
    {
        std::size_t size = sizeOf(bytes);
        const std::lock_guard lock(m_mutex);
        if (size > largestCarved) {
            const auto inUse = m_largeInUse.find(block);
            size = inUse->second;
            m_largeInUse.erase(inUse);
        }
        poison(block, size);
        m_usedBytes -= size;
        m_freeBytes += size;
        ++m_clock;
        if (size > largestCarved) {
            m_freeLarge.push_back({block, size, m_clock});
        } else {
            m_free[std::size_t(classOf(bytes))].push_back(block);
            Region& region = regionOf(block);
            --region.live;
            region.lastFreed = m_clock;
        }
        --m_blocks;
        if (m_parses == 0)
            trimTo(budget());
        last = m_holders == 0 && m_blocks == 0;
        return size;
    }

    void hold()
    {
        const std::lock_guard lock(m_mutex);
        ++m_holders;
    }
    // Whether the arena has no holder and no block in use left.
    bool letGo() noexcept
    {
        const std::lock_guard lock(m_mutex);
        --m_holders;
        if (m_parses == 0)
            trimTo(budget());
        return m_holders == 0 && m_blocks == 0;
    }

    Usage usage()
    {
        const std::lock_guard lock(m_mutex);
        return Usage{m_usedBytes, m_freeBytes};
    }

    void releaseFree() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_parses > 0)
            return;
        m_keptForParses = 0;
        trimTo(0);
        // What is left lies in regions that blocks in use keep mapped: their
        // free blocks keep their addresses, and the system takes their pages
        // (a later allocation finds them cleared).
        for (int blockClass = 0; blockClass < carvedClasses; ++blockClass)
            for (void* block : m_free[std::size_t(blockClass)]) {
                if (chunkOf(block) >= 0)
                    continue; // the heap's pages, not the arena's
                unpoison(block, bytesOf(blockClass));
                madvise(block, bytesOf(blockClass), MADV_DONTNEED);
                poison(block, bytesOf(blockClass));
            }
    }

private:
    static std::uintptr_t baseOf(const void* block)
    {
        return reinterpret_cast<std::uintptr_t>(block) & ~(regionBytes - 1);
    }

    // The heap chunk holding `block`, or -1.
    int chunkOf(const void* block) const
    {
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        for (std::size_t index = 0; index < chunkCount; ++index)
            if (m_chunks[index] && address - m_chunks[index] < chunkBytes)
                return int(index);
        return -1;
    }
    Region& regionOf(const void* block)
    {
        const int chunk = chunkOf(block);
        return chunk >= 0 ? m_chunkRegions[std::size_t(chunk)] : m_regions.find(baseOf(block))->second;
    }

    static void unmapped(void* place, std::size_t size) noexcept
    {
        unpoison(place, size);
        munmap(place, size);
    }

    // Free memory kept outside a parse: none once no holder is left, as no
    // parse can follow.
    std::size_t budget() const { return m_holders == 0 ? 0 : m_keptForParses; }

    void used(std::size_t size)
    {
        m_usedBytes += size;
        ++m_blocks;
        if (m_parses > 0)
            m_parseMostUsed = std::max(m_parseMostUsed, m_usedBytes);
    }

    void* allocateCarved(int blockClass)
    {
        const std::size_t size = bytesOf(blockClass);
        const std::lock_guard lock(m_mutex);
        std::vector<void*>& freeList = m_free[std::size_t(blockClass)];
        void* block = nullptr;
        if (!freeList.empty()) {
            block = freeList.back();
            freeList.pop_back();
            m_freeBytes -= size;
            ++regionOf(block).live;
        } else {
            std::size_t& count = m_blockCounts[std::size_t(blockClass)];
            reserveFor(freeList, count + 1);
            block = carve(size);
            ++count;
        }
        used(size);
        return block;
    }

    // The smallest free large block of at least `size` (and not past
    // sixteen times it) is allocated again whole, and `size` becomes its size:
    // a list that grows by doubling then grows inside the block its largest
    // size had the parse before, instead of allocating (and faulting in) a block
    // of every size on the way.
    void* allocateLarge(std::size_t& size)
    {
        {
            const std::lock_guard lock(m_mutex);
            auto fit = m_freeLarge.end();
            for (auto candidate = m_freeLarge.begin(); candidate != m_freeLarge.end(); ++candidate)
                if (candidate->size >= size && candidate->size / 16 <= size
                    && (fit == m_freeLarge.end() || candidate->size < fit->size))
                    fit = candidate;
            if (fit != m_freeLarge.end()) {
                void* block = fit->place;
                m_largeInUse.emplace(block, fit->size);
                size = fit->size;
                m_freeLarge.erase(fit);
                m_freeBytes -= size;
                used(size);
                return block;
            }
        }
        // A region of its own, mapped outside the lock.
        void* const block = mapRegion(size);
        if (!block)
            throw std::bad_alloc();
        const std::lock_guard lock(m_mutex);
        try {
            reserveFor(m_freeLarge, m_largeCount + 1);
            m_largeInUse.emplace(block, size);
        } catch (...) {
            munmap(block, size);
            throw;
        }
        ++m_largeCount;
        used(size);
        return block;
    }

    // A block from the region being carved, or from a new one; blocks are
    // carved at multiples of their size, so each stays aligned to it.
    void* carve(std::size_t size)
    {
        if (m_carving) {
            Region& region = regionOf(reinterpret_cast<const void*>(m_carving));
            const std::size_t offset = (region.carved + size - 1) & ~(size - 1);
            if (offset + size <= region.limit) {
                region.carved = offset + size;
                ++region.live;
                return reinterpret_cast<void*>(m_carving + offset);
            }
        }
        if (size <= chunkBytes)
            for (std::size_t index = 0; index < chunkCount; ++index)
                if (!m_chunks[index]) {
                    void* const chunk = std::aligned_alloc(64, chunkBytes);
                    if (!chunk)
                        throw std::bad_alloc();
                    m_chunks[index] = reinterpret_cast<std::uintptr_t>(chunk);
                    m_chunkRegions[index] = Region{size, chunkBytes, 1, 0};
                    m_carving = m_chunks[index];
                    return chunk;
                }
        void* fresh = mapRegion(regionBytes);
        if (!fresh)
            throw std::bad_alloc();
        try {
            m_regions.emplace(reinterpret_cast<std::uintptr_t>(fresh), Region{size, regionBytes, 1, 0});
        } catch (...) {
            munmap(fresh, regionBytes);
            throw;
        }
        m_carving = reinterpret_cast<std::uintptr_t>(fresh);
        return fresh;
    }

    // Free memory past `kept` goes back to the system, what was freed
    // longest ago first: a large block, or a region none of whose blocks is
    // in use. The memory a parse just gave back is what the next parse
    // allocates again. A linear search: there are a few dozen regions.
    void trimTo(std::size_t kept) noexcept
    {
        while (m_freeBytes > kept) {
            // Free large blocks are in the order freed.
            const LargeBlock* large = m_freeLarge.empty() ? nullptr : &m_freeLarge.front();
            auto idle = m_regions.end();
            for (auto region = m_regions.begin(); region != m_regions.end(); ++region)
                if (region->second.live == 0
                    && (idle == m_regions.end() || region->second.lastFreed < idle->second.lastFreed))
                    idle = region;
            int idleChunk = -1;
            for (std::size_t index = 0; index < chunkCount; ++index)
                if (m_chunks[index] && m_chunkRegions[index].live == 0
                    && (idleChunk < 0 || m_chunkRegions[index].lastFreed < m_chunkRegions[std::size_t(idleChunk)].lastFreed))
                    idleChunk = int(index);
            const Region* const chunk = idleChunk >= 0 ? &m_chunkRegions[std::size_t(idleChunk)] : nullptr;
            if (chunk && (idle == m_regions.end() || chunk->lastFreed < idle->second.lastFreed)
                && (!large || chunk->lastFreed < large->freed)) {
                const std::uintptr_t base = std::exchange(m_chunks[std::size_t(idleChunk)], 0);
                dropFreeBlocks(base, chunkBytes);
                if (m_carving == base)
                    m_carving = 0;
                unpoison(reinterpret_cast<void*>(base), chunkBytes);
                std::free(reinterpret_cast<void*>(base));
            } else if (idle != m_regions.end() && (!large || idle->second.lastFreed < large->freed)) {
                unmapRegion(idle);
            } else if (large) {
                const LargeBlock block = *large;
                m_freeLarge.erase(m_freeLarge.begin());
                --m_largeCount;
                m_freeBytes -= block.size;
                unmapped(block.place, block.size);
            } else {
                return; // the rest lies in regions still in use
            }
        }
    }

    // A region none of whose blocks is in use goes back to the system, its
    // free blocks with it.
    void unmapRegion(std::unordered_map<std::uintptr_t, Region>::iterator region) noexcept
    {
        const std::uintptr_t base = region->first;
        if (base == m_carving)
            m_carving = 0;
        dropFreeBlocks(base, regionBytes);
        m_regions.erase(region);
        // The system may hand the addresses to anyone next.
        unmapped(reinterpret_cast<void*>(base), regionBytes);
    }

    // Takes the free blocks of `bytes` at `base` off the free lists.
    void dropFreeBlocks(std::uintptr_t base, std::size_t bytes) noexcept
    {
        for (int blockClass = 0; blockClass < carvedClasses; ++blockClass) {
            std::vector<void*>& freeList = m_free[std::size_t(blockClass)];
            const auto kept = std::remove_if(freeList.begin(), freeList.end(), [&](void* block) {
                return reinterpret_cast<std::uintptr_t>(block) - base < bytes;
            });
            const std::size_t removed = std::size_t(freeList.end() - kept);
            m_freeBytes -= removed * bytesOf(blockClass);
            m_blockCounts[std::size_t(blockClass)] -= removed;
            freeList.erase(kept, freeList.end());
        }
    }

    std::mutex m_mutex;
    // Free carved blocks by class, and the blocks of each class that exist.
    std::array<std::vector<void*>, carvedClasses> m_free;
    std::array<std::size_t, carvedClasses> m_blockCounts{};
    std::vector<LargeBlock> m_freeLarge;
    // The large blocks in use, with their sizes (a block may be larger than
    // the size it was allocated for).
    std::unordered_map<void*, std::size_t> m_largeInUse;
    std::size_t m_largeCount = 0;
    std::unordered_map<std::uintptr_t, Region> m_regions;
    // The heap chunks (0 where none) and their regions.
    std::array<std::uintptr_t, chunkCount> m_chunks{};
    std::array<Region, chunkCount> m_chunkRegions{};
    std::uintptr_t m_carving = 0;
    // Counts blocks freed, to tell which were freed longest ago.
    std::uint64_t m_clock = 0;
    std::size_t m_usedBytes = 0;
    std::size_t m_freeBytes = 0;
    std::size_t m_holders = 0;
    std::size_t m_blocks = 0;
    // The parses under way, the most they had in use since the first
    // began, and the free memory the last ones leave kept.
    int m_parses = 0;
    std::size_t m_parseMostUsed = 0;
    std::size_t m_keptForParses = 0;
};

std::size_t blockBytes(std::size_t bytes)
{
    return sizeOf(bytes);
}

Arena::Arena()
    : m_pool(std::make_unique<Pool>())
{
}

Arena::~Arena() = default;

ArenaHandle Arena::make()
{
    auto* arena = new Arena;
    arena->reference();
    return ArenaHandle(arena);
}

ArenaHandle Arena::handle()
{
    reference();
    return ArenaHandle(this);
}

void Arena::reference() noexcept
{
    m_pool->hold();
}

void Arena::unreference() noexcept
{
    if (m_pool->letGo())
        delete this;
}

void* Arena::allocate(std::size_t bytes, std::size_t* blockSize)
{
    std::size_t size = 0;
    void* const block = m_pool->acquire(bytes, size);
    observed(std::ptrdiff_t(size));
    if (blockSize)
        *blockSize = size;
    return block;
}

void Arena::free(void* block, std::size_t bytes) noexcept
{
    bool last = false;
    observed(-std::ptrdiff_t(m_pool->release(block, bytes, last)));
    if (last)
        delete this;
}

void Arena::releaseFree() noexcept
{
    m_pool->releaseFree();
}

Usage Arena::usage()
{
    return m_pool->usage();
}

Arena::Scope::Scope(Arena& arena)
    : m_arena(arena)
    , m_previous(std::exchange(s_current, &arena))
{
    m_arena.reference();
    m_arena.m_pool->parseBegins();
}

Arena::Scope::~Scope()
{
    s_current = m_previous;
    m_arena.m_pool->parseEnds();
    m_arena.unreference();
}

void observeUsage(UsageObserver observer)
{
    usageObserver.store(observer, std::memory_order_relaxed);
}

} // namespace MarkdownEngine::ParseMemory
