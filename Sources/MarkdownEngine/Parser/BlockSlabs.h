#pragma once

// Where the block tokenizer places its blocks: a parse makes tens of
// thousands, each with its shared control block, and one heap allocation
// apiece cost more than recognising most of them. Blocks are carved in text
// order from slabs of 16 to 64 KB; a slab returns to the heap (or to a
// small cache for the next parse) when its last block is gone, so a block
// kept beyond its parse holds at most one slab.
//
// Each object is preceded by its slab's address. Slabs aligned to their size
// would find it from the object's address alone, but an aligned allocation
// of that size leaves a slab's worth of fragments behind each one: the heap
// grew by twice the slabs every parse and was handed back to the system
// after it, so the next parse faulted every page in again.
//
// The span lists and boxed kinds of a parse go in its slabs too (placeInParse):
// a list for nearly every block and every span with children, each its own
// heap allocation and each freed on its own with the document, cost a fifth
// of the parse.

#include <QtCore/QtGlobal>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace MarkdownEngine {

class BlockSlabs {
public:
    BlockSlabs() = default;
    BlockSlabs(const BlockSlabs&) = delete;
    BlockSlabs& operator=(const BlockSlabs&) = delete;
    ~BlockSlabs() { retire(); }

    // Objects larger than this, or aligned more strictly than
    // max_align_t, are not placed in slabs.
    static constexpr size_t largestObject = 4096;

    // Room for one object of at most largestObject bytes.
    void* allocate(size_t size)
    {
        size = prefixBytes + ((size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1));
        if (!m_slab || m_used + size > m_slab->bytes) {
            const size_t bytes = m_slab ? std::min(2 * m_slab->bytes, largestSlabBytes) : firstSlabBytes;
            retire();
            m_slab = new (takeSlab(bytes)) Header{{fillingCount}, bytes};
            m_used = headerBytes;
            m_placed = 0;
        }
        std::byte* prefix = reinterpret_cast<std::byte*>(m_slab) + m_used;
        *reinterpret_cast<Header**>(prefix) = m_slab;
        m_used += size;
        ++m_placed;
        return prefix + prefixBytes;
    }

    // Gives back an object that allocate or placeInParse placed, from any
    // thread.
    static void release(void* place)
    {
        std::byte* prefix = static_cast<std::byte*>(place) - prefixBytes;
        if (Header* slab = *reinterpret_cast<Header**>(prefix))
            unreference(slab, 1);
        else
            std::free(prefix);
    }

    // While a scope lives, placeInParse on its thread places in `slabs`.
    // Scopes nest (a parse within a parse restores the outer one's slabs).
    class Scope {
    public:
        explicit Scope(BlockSlabs& slabs)
            : m_previous(std::exchange(current, &slabs))
        {
        }
        ~Scope() { current = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BlockSlabs* m_previous;
    };

    // Room for `size` bytes in the slabs of the parse in scope on this
    // thread; on the heap outside a parse and past largestObject (marked by
    // an empty prefix, so that release tells the two apart).
    static void* placeInParse(size_t size)
    {
        if (current && size <= largestObject)
            return current->allocate(size);
        return onHeap(std::malloc(prefixBytes + size));
    }

    // What placeInParse placed on the heap, given room for `size` bytes
    // with its bytes kept (moved, when not in place, by the allocator, which
    // grows a large block without copying it); nullptr, and nothing done,
    // for what lies in a slab.
    static void* resizedOnHeap(void* place, size_t size)
    {
        std::byte* prefix = static_cast<std::byte*>(place) - prefixBytes;
        if (*reinterpret_cast<Header**>(prefix))
            return nullptr;
        return onHeap(std::realloc(prefix, prefixBytes + size));
    }

private:
    // A parse's first slab is small, so that a re-parse of a few blocks
    // holds little; the next ones grow to largestSlabBytes, so that a whole
    // note's parse asks the heap for a quarter as many (each taken and given
    // back cost more than placing its blocks). Both stay below the size the
    // heap maps on its own, and so are reused from parse to parse.
    static constexpr size_t firstSlabBytes = 16384;
    static constexpr size_t largestSlabBytes = 65536;
    // The slab's address, padded so that the object stays aligned.
    static constexpr size_t prefixBytes = alignof(std::max_align_t);
    static_assert(sizeof(void*) <= prefixBytes);
    static_assert(largestObject + prefixBytes <= firstSlabBytes / 2);

    // The count a slab starts with while it is being filled: more objects
    // than it can hold (each takes at least a prefix, and the header one
    // more), so that objects released meanwhile never bring it to zero. The
    // objects placed are counted without a locked instruction (only the
    // filling thread places, and a parse places one per block and span list)
    // and settled once, when the slab is retired.
    static constexpr qsizetype fillingCount = qsizetype(largestSlabBytes / prefixBytes);

    struct Header {
        // One count per live object once the slab is retired.
        std::atomic<qsizetype> live;
        size_t bytes;
    };
    static constexpr size_t headerBytes
        = (sizeof(Header) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

    static void* onHeap(void* allocated)
    {
        if (!allocated)
            throw std::bad_alloc();
        std::byte* prefix = static_cast<std::byte*>(allocated);
        *reinterpret_cast<Header**>(prefix) = nullptr;
        return prefix + prefixBytes;
    }

    static void unreference(Header* slab, qsizetype count)
    {
        if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
            const size_t bytes = slab->bytes;
            slab->~Header();
            giveSlabBack(slab, bytes);
        }
    }

    // Slabs given back wait here for the next parse, up to 1 MB of them:
    // a parse of a note of a few hundred kilobytes takes its slabs from here.
    // Taken from the heap and freed after each parse, they made the heap
    // hand its top back to the system and fault it in again on the next
    // parse (a third of the time of parsing a corpus note by note).
    static constexpr size_t keptBytes = size_t(1) << 20;
    static constexpr int slabSizes = 3;
    static_assert(firstSlabBytes << (slabSizes - 1) == largestSlabBytes);
    struct SlabCache {
        std::mutex mutex;
        size_t heldBytes = 0;
        // Of each size, room for keptBytes of it.
        void* slabs[slabSizes][keptBytes / firstSlabBytes] = {};
        int counts[slabSizes] = {};
    };
    static SlabCache& slabCache()
    {
        // Never destroyed: a slab may be given back while the process exits.
        static SlabCache* const cache = new SlabCache;
        return *cache;
    }
    static int sizeIndex(size_t bytes) { return std::countr_zero(bytes / firstSlabBytes); }

    static void* takeSlab(size_t bytes)
    {
        SlabCache& cache = slabCache();
        const int size = sizeIndex(bytes);
        {
            const std::lock_guard lock(cache.mutex);
            if (cache.counts[size] > 0) {
                cache.heldBytes -= bytes;
                return cache.slabs[size][--cache.counts[size]];
            }
        }
        return ::operator new(bytes);
    }

    static void giveSlabBack(void* slab, size_t bytes)
    {
        SlabCache& cache = slabCache();
        const int size = sizeIndex(bytes);
        {
            const std::lock_guard lock(cache.mutex);
            if (cache.heldBytes + bytes <= keptBytes) {
                cache.heldBytes += bytes;
                cache.slabs[size][cache.counts[size]++] = slab;
                return;
            }
        }
        ::operator delete(slab, bytes);
    }

    void retire()
    {
        if (m_slab)
            unreference(m_slab, fillingCount - m_placed);
        m_slab = nullptr;
    }

    Header* m_slab = nullptr;
    size_t m_used = 0;
    // Objects placed in m_slab.
    qsizetype m_placed = 0;

    static inline constinit thread_local BlockSlabs* current = nullptr;
};

// The allocator std::allocate_shared is given: it places the shared block
// (count and object in one) in the tokenizer's slabs. Only allocation reads
// `slabs`; a control block frees through the slab header, so the copy it
// keeps never touches the tokenizer after the parse.
template <typename T> struct BlockSlabAllocator {
    using value_type = T;

    BlockSlabs* slabs = nullptr;

    explicit BlockSlabAllocator(BlockSlabs* slabs)
        : slabs(slabs)
    {
    }
    template <typename U>
    BlockSlabAllocator(const BlockSlabAllocator<U>& other)
        : slabs(other.slabs)
    {
    }

    T* allocate(size_t count)
    {
        if (count == 1 && inSlab)
            return static_cast<T*>(slabs->allocate(sizeof(T)));
        return static_cast<T*>(::operator new(sizeof(T) * count));
    }

    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && inSlab)
            BlockSlabs::release(pointer);
        else
            ::operator delete(pointer);
    }

    template <typename U> friend bool operator==(const BlockSlabAllocator&, const BlockSlabAllocator<U>&)
    {
        return true;
    }

private:
    static constexpr bool inSlab = sizeof(T) <= BlockSlabs::largestObject && alignof(T) <= alignof(std::max_align_t);
};

} // namespace MarkdownEngine
