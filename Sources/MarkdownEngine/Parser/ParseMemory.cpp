#include "ParseMemory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

namespace MarkdownEngine::ParseMemory {

namespace {

constexpr std::size_t regionBytes = std::size_t(2) << 20;
// Pieces up to this are carved from shared regions.
constexpr std::size_t largestCarved = regionBytes / 2;
constexpr int smallestShift = std::countr_zero(smallestPiece);
// More than any machine has: a size past it is a mistake, not a request.
constexpr std::size_t largestPiece = std::size_t(1) << 46;
// Free memory kept at least, whatever is in use.
constexpr std::size_t keptAtLeast = std::size_t(16) << 20;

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

// A region of `bytes` (a multiple of regionBytes) aligned to regionBytes,
// offered huge pages; nullptr when the system has none.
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

struct Region {
    std::size_t carved = 0; // bytes carved so far, from the start
    std::size_t live = 0;   // pieces handed out and not given back
};

class Pool {
public:
    void* take(std::size_t bytes)
    {
        if (bytes > largestPiece)
            throw std::bad_alloc();
        const int pieceClass = classOf(bytes);
        const std::size_t size = bytesOf(pieceClass);
        {
            const std::lock_guard lock(m_mutex);
            if (std::vector<void*>& free = freeOf(pieceClass); !free.empty()) {
                void* piece = free.back();
                free.pop_back();
                m_freeBytes -= size;
                m_usedBytes += size;
                if (size <= largestCarved)
                    ++regionOf(piece).live;
                return piece;
            }
            if (size <= largestCarved) {
                void* piece = carve(size);
                if (!piece)
                    throw std::bad_alloc();
                m_usedBytes += size;
                return piece;
            }
        }
        // A region of its own, mapped outside the lock.
        void* const piece = mapRegion(std::max(size, regionBytes));
        if (!piece)
            throw std::bad_alloc();
        const std::lock_guard lock(m_mutex);
        m_usedBytes += size;
        return piece;
    }

    void give(void* piece, std::size_t bytes)
    {
        const int pieceClass = classOf(bytes);
        const std::size_t size = bytesOf(pieceClass);
        const std::lock_guard lock(m_mutex);
        m_usedBytes -= size;
        if (size > largestCarved) {
            if (m_freeBytes + size > budget()) {
                munmap(piece, size);
                return;
            }
            freeOf(pieceClass).push_back(piece);
            m_freeBytes += size;
            return;
        }
        freeOf(pieceClass).push_back(piece);
        m_freeBytes += size;
        const auto base = reinterpret_cast<std::uintptr_t>(piece) & ~(regionBytes - 1);
        Region& region = m_regions[base];
        if (--region.live == 0 && m_freeBytes > budget())
            release(base);
    }

private:
    std::size_t budget() const { return std::max(keptAtLeast, m_usedBytes); }

    std::vector<void*>& freeOf(int pieceClass)
    {
        if (std::size_t(pieceClass) >= m_free.size())
            m_free.resize(std::size_t(pieceClass) + 1);
        return m_free[std::size_t(pieceClass)];
    }

    Region& regionOf(void* piece)
    {
        return m_regions[reinterpret_cast<std::uintptr_t>(piece) & ~(regionBytes - 1)];
    }

    // A piece from the region being carved, or from a new one; pieces are
    // carved at multiples of their size, so each stays aligned to it.
    void* carve(std::size_t size)
    {
        if (m_carving) {
            Region& region = m_regions[m_carving];
            const std::size_t offset = (region.carved + size - 1) & ~(size - 1);
            if (offset + size <= regionBytes) {
                region.carved = offset + size;
                ++region.live;
                return reinterpret_cast<void*>(m_carving + offset);
            }
        }
        void* fresh = mapRegion(regionBytes);
        if (!fresh)
            return nullptr;
        m_carving = reinterpret_cast<std::uintptr_t>(fresh);
        m_regions[m_carving] = Region{size, 1};
        return fresh;
    }

    // A region none of whose pieces is in use goes back to the system, its
    // free pieces with it.
    void release(std::uintptr_t base)
    {
        if (base == m_carving)
            m_carving = 0;
        for (std::size_t pieceClass = 0; pieceClass < m_free.size(); ++pieceClass) {
            std::vector<void*>& free = m_free[pieceClass];
            const auto inRegion = [&](void* piece) {
                return (reinterpret_cast<std::uintptr_t>(piece) & ~(regionBytes - 1)) == base;
            };
            const auto kept = std::remove_if(free.begin(), free.end(), inRegion);
            m_freeBytes -= std::size_t(free.end() - kept) * bytesOf(int(pieceClass));
            free.erase(kept, free.end());
        }
        m_regions.erase(base);
        munmap(reinterpret_cast<void*>(base), regionBytes);
    }

    std::mutex m_mutex;
    std::vector<std::vector<void*>> m_free;
    std::unordered_map<std::uintptr_t, Region> m_regions;
    std::uintptr_t m_carving = 0;
    std::size_t m_usedBytes = 0;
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
    return bytesOf(classOf(bytes));
}

void* take(std::size_t bytes)
{
    void* const piece = pool().take(bytes);
    observed(std::ptrdiff_t(pieceBytes(bytes)));
    return piece;
}

void give(void* piece, std::size_t bytes)
{
    pool().give(piece, bytes);
    observed(-std::ptrdiff_t(pieceBytes(bytes)));
}

void observeUsage(UsageObserver observer)
{
    usageObserver.store(observer, std::memory_order_relaxed);
}

} // namespace MarkdownEngine::ParseMemory
