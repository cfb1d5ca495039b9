#include "ParseMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace MarkdownEngine::ParseMemory {

namespace {

constexpr std::size_t regionBytes = hugePageBytes;
// The first region of a pool that holds none is carved only this far, and
// in small pages: a huge page makes the system clear 2 MB at its first
// touch, and the parse of a short note uses a few dozen kilobytes of it.
// A long note's parse, which holds a large block already, starts with a
// whole region instead: carving its blocks in small pages only added a
// fault for each page.
constexpr std::size_t starterBytes = std::size_t(256) << 10;
// Blocks up to this are carved from shared regions, in powers of two;
// larger ones are regions of their own, in whole regions (a power of two
// there would hold up to twice a large list).
constexpr std::size_t largestCarved = regionBytes / 2;
constexpr int smallestShift = std::countr_zero(smallestBlock);
constexpr int carvedClasses = std::countr_zero(largestCarved) - smallestShift + 1;
// More than any machine has: a size past it is a mistake, not a request.
constexpr std::size_t largestBlock = std::size_t(1) << 46;
// Free memory kept at least, whatever is in use; and at most, past what is
// in use, for a process that once held more (the heap's own limit for the
// memory it keeps after large blocks are freed).
constexpr std::size_t keptAtLeast = std::size_t(16) << 20;
constexpr std::size_t keptAtMost = std::size_t(64) << 20;
// Free blocks of each size up to a slab's that releaseFree leaves resident,
// the next ones allocated: the memory a keystroke's re-parse takes.
constexpr std::size_t keptForTyping = 4;
constexpr std::size_t keptForTypingBlockBytes = std::size_t(64) << 10;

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

// A region of `bytes` (a multiple of regionBytes) aligned to regionBytes,
// offered huge pages when `huge`; nullptr when the system has none.
void* mapRegion(std::size_t bytes, bool huge = true)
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
    if (huge)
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
    // Part of a large block once freed: the bytes not carved yet are free
    // memory, already mapped.
    bool wasLarge = false;
    // Its free pages went back while blocks in use kept it (releaseFree):
    // it is in small pages from then on, and goes back whole once idle.
    bool split = false;
};

struct LargeBlock {
    void* place;
    std::size_t size;
    std::uint64_t freed;
};

// Every list that release() appends to has room reserved by acquire() for
// every block that exists, so freeing never allocates (it runs where nothing
// may throw: a block's last reference let go).
class Pool {
public:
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
        if (m_parses++ == 0) {
            m_parsesMostUsed = m_usedBytes;
            m_parsesMostHeld = m_usedBytes + m_freeBytes;
        }
    }
    void parseEnds() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (--m_parses > 0)
            return;
        // Free memory the parses found and never touched does not count
        // beyond twice their use.
        m_keptForParses = std::min(m_parsesMostHeld, 2 * m_parsesMostUsed);
        trim();
    }

    // The block's size.
    std::size_t release(void* block, std::size_t bytes) noexcept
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
            const auto region = m_regions.find(baseOf(block));
            --region->second.live;
            region->second.lastFreed = m_clock;
            // Its blocks would be faulted in again a small page at a time:
            // idle, it goes back, and the next region comes in huge pages.
            if (region->second.live == 0 && region->second.split)
                unmapRegion(region);
        }
        trim();
        return size;
    }

    Usage usage()
    {
        const std::lock_guard lock(m_mutex);
        return Usage{m_usedBytes, m_freeBytes};
    }

    // Between parses, the free memory goes back as far as whole regions
    // and large blocks allow, and what is kept afterwards follows what is
    // in use from then on.
    void releaseFree() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_parses > 0)
            return;
        trimTo(0);
        returnFreePagesOfRegionsInUse();
        m_mostHeldBytes = m_usedBytes + m_freeBytes;
        m_keptForParses = 0;
    }

private:
    static std::uintptr_t baseOf(const void* block)
    {
        return reinterpret_cast<std::uintptr_t>(block) & ~(regionBytes - 1);
    }

    // A parse that held more than the least kept finds its memory again
    // next time (a note re-parsed after its document was let go). What is
    // kept is the most the pool ever held, free blocks included, not only
    // the most in use at once: a parse frees blocks of some sizes on
    // the way (the line table, lists outgrown) and allocates others later,
    // so the memory it went through is more than its peak: a budget of the
    // peak would return the block freed first (the line table of a long
    // note) for the next parse to fault in again.
    std::size_t budget() const
    {
        return std::max({keptAtLeast, m_usedBytes, std::min(m_mostHeldBytes, keptAtMost), m_keptForParses});
    }
    void used(std::size_t size)
    {
        m_usedBytes += size;
        m_mostHeldBytes = std::max(m_mostHeldBytes, m_usedBytes + m_freeBytes);
        if (m_parses > 0) {
            m_parsesMostUsed = std::max(m_parsesMostUsed, m_usedBytes);
            m_parsesMostHeld = std::max(m_parsesMostHeld, m_usedBytes + m_freeBytes);
        }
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
            ++m_regions.find(baseOf(block))->second.live;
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
    // carved at multiples of their size, so each stays aligned to it. A
    // free large block is carved before a region is mapped: a parse frees
    // its line table when the blocks are made, and their spans then take
    // its pages instead of memory the system must hand over.
    void* carve(std::size_t size)
    {
        for (;;) {
            if (m_carving) {
                Region& region = m_regions.find(m_carving)->second;
                const std::size_t offset = (region.carved + size - 1) & ~(size - 1);
                if (offset + size <= region.limit) {
                    keepGap(region, region.carved, offset);
                    if (region.wasLarge)
                        m_freeBytes -= size;
                    region.carved = offset + size;
                    ++region.live;
                    return reinterpret_cast<void*>(m_carving + offset);
                }
            }
            if (!m_uncarved.empty()) {
                m_carving = m_uncarved.back();
                m_uncarved.pop_back();
            } else if (!m_freeLarge.empty()) {
                carveLarge();
            } else {
                break;
            }
        }
        // A large block in use (a long note's line table) tells a parse
        // that fills regions: its first one is not the starter.
        const bool starter = m_regions.empty() && m_largeInUse.empty() && size <= starterBytes;
        void* fresh = mapRegion(regionBytes, !starter);
        if (!fresh)
            throw std::bad_alloc();
        try {
            m_regions.emplace(reinterpret_cast<std::uintptr_t>(fresh),
                              Region{size, starter ? starterBytes : regionBytes, 1, 0});
        } catch (...) {
            munmap(fresh, regionBytes);
            throw;
        }
        m_carving = reinterpret_cast<std::uintptr_t>(fresh);
        return fresh;
    }

    // The room the region being carved skips to align a block, [from, to)
    // past its start, becomes free blocks: the largest that fit, each
    // aligned to its size. Skipped, it was lost to the pool, and resident
    // where the region lies in a huge page or in a large block's written
    // pages (a long note's parse left half a megabyte so). Put first in
    // their lists: releaseFree keeps the last freed blocks, the warm ones.
    void keepGap(const Region& region, std::size_t from, std::size_t to)
    {
        struct Gap {
            std::size_t offset;
            int blockClass;
        };
        // The blocks grow from one to the next (each start is aligned to
        // twice the block before): one of each class at most.
        std::array<Gap, carvedClasses> gaps;
        std::size_t count = 0;
        for (std::size_t at = from; at < to && count < gaps.size();) {
            const int aligned = std::countr_zero(at) - smallestShift;
            const int fits = std::bit_width(to - at) - 1 - smallestShift;
            const int blockClass = std::min({aligned, fits, carvedClasses - 1});
            gaps[count++] = Gap{at, blockClass};
            at += bytesOf(blockClass);
        }
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t blockClass = std::size_t(gaps[index].blockClass);
            reserveFor(m_free[blockClass], m_blockCounts[blockClass] + 1);
        }
        for (std::size_t index = 0; index < count; ++index) {
            const int blockClass = gaps[index].blockClass;
            std::vector<void*>& freeList = m_free[std::size_t(blockClass)];
            void* const block = reinterpret_cast<void*>(m_carving + gaps[index].offset);
            freeList.insert(freeList.begin(), block);
            ++m_blockCounts[std::size_t(blockClass)];
            // A large block's room not carved counted as free already.
            if (!region.wasLarge)
                m_freeBytes += bytesOf(blockClass);
            poison(block, bytesOf(blockClass));
        }
    }

    // The free large block freed last becomes regions to carve, in order.
    void carveLarge()
    {
        const LargeBlock block = m_freeLarge.back();
        const auto start = reinterpret_cast<std::uintptr_t>(block.place);
        const std::size_t regions = block.size / regionBytes;
        m_uncarved.reserve(m_uncarved.size() + regions);
        std::size_t made = 0;
        try {
            for (; made < regions; ++made)
                m_regions.emplace(start + made * regionBytes, Region{0, regionBytes, 0, block.freed, true});
        } catch (...) {
            while (made > 0)
                m_regions.erase(start + --made * regionBytes);
            throw;
        }
        m_freeLarge.pop_back();
        --m_largeCount;
        for (std::size_t index = regions; index > 0; --index)
            m_uncarved.push_back(start + (index - 1) * regionBytes);
    }

    // Free memory past the budget goes back to the system, what was freed
    // back longest ago first: a large block, or a region none of whose
    // blocks is in use (a region emptied while the budget was higher goes
    // when it falls). The memory a parse just gave back is what the next
    // parse of the same note allocates again. A linear search: there are a few
    // dozen regions, and this runs only while over the budget.
    void trim() noexcept { trimTo(budget()); }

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
            if (idle != m_regions.end() && (!large || idle->second.lastFreed < large->freed)) {
                unmapRegion(idle);
            } else if (large) {
                const LargeBlock block = *large;
                m_freeLarge.erase(m_freeLarge.begin());
                --m_largeCount;
                m_freeBytes -= block.size;
                unpoison(block.place, block.size);
                munmap(block.place, block.size);
            } else {
                return; // the rest lies in regions still in use
            }
        }
    }

    // What releaseFree leaves are regions some block in use keeps mapped:
    // the document's slabs lie among the blocks its parse freed on the way,
    // and in huge pages one slab of 64 KB kept 2 MB resident. Their free
    // blocks and the part not carved go back a page at a time; the region
    // stays the pool's, its pages faulted in again when carved or allocated,
    // and in small pages from then on, so that the system does not gather
    // it into a huge page again.
    void returnFreePagesOfRegionsInUse() noexcept
    {
        const auto giveBack = [](std::uintptr_t base, Region& region, std::uintptr_t start, std::size_t bytes) {
            if (bytes == 0)
                return;
            madvise(reinterpret_cast<void*>(start), bytes, MADV_DONTNEED);
#ifdef MADV_NOHUGEPAGE
            if (!region.split)
                madvise(reinterpret_cast<void*>(base), regionBytes, MADV_NOHUGEPAGE);
#endif
            region.split = true;
        };
        for (auto& [base, region] : m_regions)
            giveBack(base, region, base + region.carved, region.limit - region.carved);
        for (int blockClass = 0; blockClass < carvedClasses; ++blockClass) {
            const std::vector<void*>& freeList = m_free[std::size_t(blockClass)];
            // The last freed are the next allocated: a keystroke's re-parse
            // takes a slab and a few lists, which stay resident.
            const std::size_t kept
                = bytesOf(blockClass) <= keptForTypingBlockBytes ? std::min(keptForTyping, freeList.size()) : 0;
            for (std::size_t index = 0; index + kept < freeList.size(); ++index) {
                const std::uintptr_t base = baseOf(freeList[index]);
                giveBack(base, m_regions.find(base)->second, reinterpret_cast<std::uintptr_t>(freeList[index]),
                         bytesOf(blockClass));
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
        std::erase(m_uncarved, base);
        if (region->second.wasLarge)
            m_freeBytes -= region->second.limit - region->second.carved;
        for (int blockClass = 0; blockClass < carvedClasses; ++blockClass) {
            std::vector<void*>& freeList = m_free[std::size_t(blockClass)];
            const auto kept
                = std::remove_if(freeList.begin(), freeList.end(), [&](void* block) { return baseOf(block) == base; });
            const std::size_t removed = std::size_t(freeList.end() - kept);
            m_freeBytes -= removed * bytesOf(blockClass);
            m_blockCounts[std::size_t(blockClass)] -= removed;
            freeList.erase(kept, freeList.end());
        }
        m_regions.erase(region);
        // The system may hand the addresses to anyone next.
        unpoison(reinterpret_cast<void*>(base), regionBytes);
        munmap(reinterpret_cast<void*>(base), regionBytes);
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
    std::uintptr_t m_carving = 0;
    // Regions of a large block not carved yet, the next to carve last.
    std::vector<std::uintptr_t> m_uncarved;
    // Counts blocks freed, to tell which were freed longest ago.
    std::uint64_t m_clock = 0;
    std::size_t m_usedBytes = 0;
    std::size_t m_mostHeldBytes = 0;
    // The parses under way, the most they had in use and held (in use and
    // free) since the first began, and what the last ones leave kept.
    int m_parses = 0;
    std::size_t m_parsesMostUsed = 0;
    std::size_t m_parsesMostHeld = 0;
    std::size_t m_keptForParses = 0;
    std::size_t m_freeBytes = 0;
};

Pool& pool()
{
    // Never destroyed: blocks may be freed while the process exits.
    static Pool* const shared = new Pool;
    return *shared;
}

} // namespace

std::size_t blockBytes(std::size_t bytes)
{
    return sizeOf(bytes);
}

void* allocate(std::size_t bytes, std::size_t* blockSize)
{
    std::size_t size = 0;
    void* const block = pool().acquire(bytes, size);
    observed(std::ptrdiff_t(size));
    if (blockSize)
        *blockSize = size;
    return block;
}

void free(void* block, std::size_t bytes) noexcept
{
    observed(-std::ptrdiff_t(pool().release(block, bytes)));
}

ParseScope::ParseScope()
{
    pool().parseBegins();
}

ParseScope::~ParseScope()
{
    pool().parseEnds();
}

void releaseFree() noexcept
{
    pool().releaseFree();
}

bool prefault(void* start, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    // Below this a call saves little over the faults.
    constexpr std::uintptr_t fewestPages = 16;
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = (from + bytes) & ~(page - 1);
    if (last < first + fewestPages * page)
        return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

bool releasePages(void* start, std::size_t bytes) noexcept
{
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = (from + bytes) & ~(page - 1);
    if (last <= first)
        return false;
#ifdef MADV_NOHUGEPAGE
    // Otherwise the system gathers the pages left around them into a huge
    // page again, faulting the released ones back in.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_NOHUGEPAGE);
#endif
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0;
}

std::pair<std::byte*, std::size_t> hugePagesWithin(void* start, std::size_t bytes) noexcept
{
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (from + hugePageBytes - 1) & ~(hugePageBytes - 1);
    const std::uintptr_t last = (from + bytes) & ~(hugePageBytes - 1);
    if (last <= first)
        return {static_cast<std::byte*>(start), 0};
#ifdef MADV_HUGEPAGE
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
        return {reinterpret_cast<std::byte*>(first), last - first};
#endif
    return {static_cast<std::byte*>(start), 0};
}

Usage usage()
{
    return pool().usage();
}

void observeUsage(UsageObserver observer)
{
    usageObserver.store(observer, std::memory_order_relaxed);
}

} // namespace MarkdownEngine::ParseMemory
