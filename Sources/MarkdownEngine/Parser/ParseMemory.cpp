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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace MarkdownEngine::ParseMemory {

namespace {

constexpr std::size_t regionBytes = std::size_t(2) << 20;
// The first region of a pool that holds none is carved only this far, and
// in small pages: a huge page costs the system the zeroing of 2 MB at its
// first touch (on a virtual machine, up to ten milliseconds when the host
// hands over fresh memory), and the parse of a short note uses a few dozen
// kilobytes of it. Past this, a page at a time costs more than a huge page.
constexpr std::size_t starterBytes = std::size_t(256) << 10;
// Pieces up to this are carved from shared regions, in powers of two;
// larger ones are regions of their own, in whole regions (a power of two
// there would hold up to twice a large list).
constexpr std::size_t largestCarved = regionBytes / 2;
constexpr int smallestShift = std::countr_zero(smallestPiece);
constexpr int carvedClasses = std::countr_zero(largestCarved) - smallestShift + 1;
// More than any machine has: a size past it is a mistake, not a request.
constexpr std::size_t largestPiece = std::size_t(1) << 46;
// Free memory kept at least, whatever is in use; and at most, past what is
// in use, for a process that once held more (the heap's own limit for the
// memory it keeps after large blocks are freed).
constexpr std::size_t keptAtLeast = std::size_t(16) << 20;
constexpr std::size_t keptAtMost = std::size_t(64) << 20;

std::atomic<UsageObserver> usageObserver{nullptr};

void observed(std::ptrdiff_t change)
{
    if (const UsageObserver observer = usageObserver.load(std::memory_order_relaxed))
        observer(change);
}

int classOf(std::size_t bytes)
{
    return std::countr_zero(std::bit_ceil(std::max(bytes, smallestPiece))) - smallestShift;
}

std::size_t bytesOf(int pieceClass)
{
    return smallestPiece << pieceClass;
}

std::size_t sizeOf(std::size_t bytes)
{
    if (bytes > largestCarved)
        return (bytes + regionBytes - 1) & ~(regionBytes - 1);
    return bytesOf(classOf(bytes));
}

// A free piece is poisoned in the sanitizer build, so that a read or write
// through a span or block given back is reported as the heap's would be.
void poison(void* piece, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(piece, size);
#else
    (void)piece;
    (void)size;
#endif
}
void unpoison(void* piece, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(piece, size);
#else
    (void)piece;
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

// Room for `count` values, grown by doubling (reserve alone takes the
// exact count, and the lists grow by one piece at a time).
template <typename T> void reserveFor(std::vector<T>& list, std::size_t count)
{
    if (count > list.capacity())
        list.reserve(std::max(count, 2 * list.capacity()));
}

struct Region {
    std::size_t carved = 0; // bytes carved so far, from the start
    std::size_t limit = regionBytes; // bytes that may be carved
    std::size_t live = 0;   // pieces handed out and not given back
    std::uint64_t lastGiven = 0;
};

struct LargePiece {
    void* place;
    std::size_t size;
    std::uint64_t given;
};

// Every list that give() appends to has room reserved by take() for every
// piece that exists, so giving back never allocates (it runs where nothing
// may throw: a block's last reference let go).
class Pool {
public:
    void* take(std::size_t bytes, std::size_t& size)
    {
        if (bytes > largestPiece)
            throw std::bad_alloc();
        size = sizeOf(bytes);
        void* piece = size <= largestCarved ? takeCarved(classOf(bytes)) : takeLarge(size);
        unpoison(piece, size);
        return piece;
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

    // The piece's size.
    std::size_t give(void* piece, std::size_t bytes) noexcept
    {
        std::size_t size = sizeOf(bytes);
        const std::lock_guard lock(m_mutex);
        if (size > largestCarved) {
            const auto inUse = m_largeInUse.find(piece);
            size = inUse->second;
            m_largeInUse.erase(inUse);
        }
        poison(piece, size);
        m_usedBytes -= size;
        m_freeBytes += size;
        ++m_clock;
        if (size > largestCarved) {
            m_freeLarge.push_back({piece, size, m_clock});
        } else {
            m_free[std::size_t(classOf(bytes))].push_back(piece);
            Region& region = m_regions.find(baseOf(piece))->second;
            --region.live;
            region.lastGiven = m_clock;
        }
        trim();
        return size;
    }

    // Between parses, the free memory goes back as far as whole regions
    // and large pieces allow, and what is kept afterwards follows what is
    // in use from then on.
    void releaseFree() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_parses > 0)
            return;
        trimTo(0);
        m_mostHeldBytes = m_usedBytes + m_freeBytes;
        m_keptForParses = 0;
    }

private:
    static std::uintptr_t baseOf(const void* piece)
    {
        return reinterpret_cast<std::uintptr_t>(piece) & ~(regionBytes - 1);
    }

    // A parse that held more than the least kept finds its memory again
    // next time (a note re-parsed after its document was let go). What is
    // kept is the most the pool ever held, free pieces included, not only
    // the most in use at once: a parse gives back pieces of some sizes on
    // the way (the line table, lists outgrown) and takes others later, so
    // the memory it went through is more than its peak, and a budget of
    // the peak gave back the piece given back first (the line table of a
    // long note) for the next parse to fault in again.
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

    void* takeCarved(int pieceClass)
    {
        const std::size_t size = bytesOf(pieceClass);
        const std::lock_guard lock(m_mutex);
        std::vector<void*>& free = m_free[std::size_t(pieceClass)];
        void* piece = nullptr;
        if (!free.empty()) {
            piece = free.back();
            free.pop_back();
            m_freeBytes -= size;
            ++m_regions.find(baseOf(piece))->second.live;
        } else {
            std::size_t& count = m_pieceCounts[std::size_t(pieceClass)];
            reserveFor(free, count + 1);
            piece = carve(size);
            ++count;
        }
        used(size);
        return piece;
    }

    // The smallest free large piece of at least `size` (and not past
    // sixteen times it) is taken again whole, and `size` becomes its size:
    // a list that grows by doubling then grows inside the piece its largest
    // size had the parse before, instead of taking (and faulting in) a piece
    // of every size on the way.
    void* takeLarge(std::size_t& size)
    {
        {
            const std::lock_guard lock(m_mutex);
            auto fit = m_freeLarge.end();
            for (auto free = m_freeLarge.begin(); free != m_freeLarge.end(); ++free)
                if (free->size >= size && free->size / 16 <= size
                    && (fit == m_freeLarge.end() || free->size < fit->size))
                    fit = free;
            if (fit != m_freeLarge.end()) {
                void* piece = fit->place;
                m_largeInUse.emplace(piece, fit->size);
                size = fit->size;
                m_freeLarge.erase(fit);
                m_freeBytes -= size;
                used(size);
                return piece;
            }
        }
        // A region of its own, mapped outside the lock.
        void* const piece = mapRegion(size);
        if (!piece)
            throw std::bad_alloc();
        const std::lock_guard lock(m_mutex);
        try {
            reserveFor(m_freeLarge, m_largeCount + 1);
            m_largeInUse.emplace(piece, size);
        } catch (...) {
            munmap(piece, size);
            throw;
        }
        ++m_largeCount;
        used(size);
        return piece;
    }

    // A piece from the region being carved, or from a new one; pieces are
    // carved at multiples of their size, so each stays aligned to it.
    void* carve(std::size_t size)
    {
        if (m_carving) {
            Region& region = m_regions.find(m_carving)->second;
            const std::size_t offset = (region.carved + size - 1) & ~(size - 1);
            if (offset + size <= region.limit) {
                region.carved = offset + size;
                ++region.live;
                return reinterpret_cast<void*>(m_carving + offset);
            }
        }
        const bool starter = m_regions.empty() && size <= starterBytes;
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

    // Free memory past the budget goes back to the system, what was given
    // back longest ago first: a large piece, or a region none of whose
    // pieces is in use (a region emptied while the budget was higher goes
    // when it falls). The memory a parse just gave back is what the next
    // parse of the same note takes again. A linear search: there are a few
    // dozen regions, and this runs only while over the budget.
    void trim() noexcept { trimTo(budget()); }

    void trimTo(std::size_t kept) noexcept
    {
        while (m_freeBytes > kept) {
            // Free large pieces are in the order given back.
            const LargePiece* large = m_freeLarge.empty() ? nullptr : &m_freeLarge.front();
            auto idle = m_regions.end();
            for (auto region = m_regions.begin(); region != m_regions.end(); ++region)
                if (region->second.live == 0
                    && (idle == m_regions.end() || region->second.lastGiven < idle->second.lastGiven))
                    idle = region;
            if (idle != m_regions.end() && (!large || idle->second.lastGiven < large->given)) {
                release(idle);
            } else if (large) {
                const LargePiece piece = *large;
                m_freeLarge.erase(m_freeLarge.begin());
                --m_largeCount;
                m_freeBytes -= piece.size;
                unpoison(piece.place, piece.size);
                munmap(piece.place, piece.size);
            } else {
                return; // the rest lies in regions still in use
            }
        }
    }

    // A region none of whose pieces is in use goes back to the system, its
    // free pieces with it.
    void release(std::unordered_map<std::uintptr_t, Region>::iterator region) noexcept
    {
        const std::uintptr_t base = region->first;
        if (base == m_carving)
            m_carving = 0;
        for (int pieceClass = 0; pieceClass < carvedClasses; ++pieceClass) {
            std::vector<void*>& free = m_free[std::size_t(pieceClass)];
            const auto kept
                = std::remove_if(free.begin(), free.end(), [&](void* piece) { return baseOf(piece) == base; });
            const std::size_t removed = std::size_t(free.end() - kept);
            m_freeBytes -= removed * bytesOf(pieceClass);
            m_pieceCounts[std::size_t(pieceClass)] -= removed;
            free.erase(kept, free.end());
        }
        m_regions.erase(region);
        // The system may hand the addresses to anyone next.
        unpoison(reinterpret_cast<void*>(base), regionBytes);
        munmap(reinterpret_cast<void*>(base), regionBytes);
    }

    std::mutex m_mutex;
    // Free carved pieces by class, and the pieces of each class that exist.
    std::array<std::vector<void*>, carvedClasses> m_free;
    std::array<std::size_t, carvedClasses> m_pieceCounts{};
    std::vector<LargePiece> m_freeLarge;
    // The large pieces in use, with their sizes (a piece may be larger than
    // the size it was taken for).
    std::unordered_map<void*, std::size_t> m_largeInUse;
    std::size_t m_largeCount = 0;
    std::unordered_map<std::uintptr_t, Region> m_regions;
    std::uintptr_t m_carving = 0;
    // Counts pieces given back, to tell which were given back longest ago.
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
    // Never destroyed: pieces may be given back while the process exits.
    static Pool* const shared = new Pool;
    return *shared;
}

} // namespace

std::size_t pieceBytes(std::size_t bytes)
{
    return sizeOf(bytes);
}

void* take(std::size_t bytes, std::size_t* pieceSize)
{
    std::size_t size = 0;
    void* const piece = pool().take(bytes, size);
    observed(std::ptrdiff_t(size));
    if (pieceSize)
        *pieceSize = size;
    return piece;
}

void give(void* piece, std::size_t bytes) noexcept
{
    observed(-std::ptrdiff_t(pool().give(piece, bytes)));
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

void observeUsage(UsageObserver observer)
{
    usageObserver.store(observer, std::memory_order_relaxed);
}

} // namespace MarkdownEngine::ParseMemory
