#pragma once

// Where the block tokenizer places its blocks: a parse makes tens of
// thousands, each with its shared control block, and one heap allocation
// apiece costs more than recognising most of them. Blocks are carved in text
// order from slabs of 16 to 64 KB, memory blocks of ParseMemory (kept for
// the next parse); a slab is freed when its last block is gone, so a block
// kept beyond its parse holds at most one slab.
//
// Each object is preceded by its slab's address (8 bytes, objects aligned to
// 8: a parse places a hundred thousand, and a prefix and padding of 16 each
// held a megabyte of the corpus's first parse). Slabs aligned to their size
// would find it from the object's address alone, but an aligned allocation
// of that size leaves a slab's worth of fragments behind each one: the heap
// grew by twice the slabs every parse and was handed back to the system
// after it, so the next parse faulted every page in again.
//
// The span lists and boxed kinds of a parse go in its slabs too (placeInParse):
// a list for nearly every block and every span with children, each its own
// heap allocation and each freed on its own with the document, cost a fifth
// of the parse. Lists too large for a slab are memory blocks of ParseMemory
// from 4 KB on, and heap blocks below.

#include "ParseMemory.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace MarkdownEngine {

class BlockSlabs {
    struct Header;

public:
    BlockSlabs() = default;
    BlockSlabs(const BlockSlabs&) = delete;
    BlockSlabs& operator=(const BlockSlabs&) = delete;
    ~BlockSlabs() { retire(); }

    // Objects larger than this, or aligned more strictly than
    // objectAlignment, are not placed in slabs.
    static constexpr size_t largestObject = 4096;
    static constexpr size_t objectAlignment = alignof(void*);

    // Room for one object of at most largestObject bytes.
    void* allocate(size_t size)
    {
        size = slabPrefixBytes + ((size + objectAlignment - 1) & ~(objectAlignment - 1));
        if (!m_slab || m_used + size > m_slab->bytes) {
            const size_t bytes = m_slab ? std::min(2 * m_slab->bytes, largestSlabBytes) : firstSlabBytes;
            retire();
            m_slab = new (allocateSlab(bytes)) Header{{fillingCount}, bytes};
            m_used = headerBytes;
            m_placed = 0;
        }
        std::byte* prefix = reinterpret_cast<std::byte*>(m_slab) + m_used;
        *reinterpret_cast<Header**>(prefix) = m_slab;
        m_used += size;
        ++m_placed;
        return prefix + slabPrefixBytes;
    }

    // Gives back an object that allocate or placeInParse placed, from any
    // thread.
    static void release(void* place)
    {
        if (Header* slab = slabOf(place)) {
            if (ReleaseRun* run = currentRun) {
                run->add(slab);
                return;
            }
            unreference(slab, 1);
            return;
        }
        std::byte* prefix = static_cast<std::byte*>(place) - heapPrefixBytes;
        if (const size_t poolBlock = poolBlockOf(prefix))
            ParseMemory::free(prefix, poolBlock);
        else
            std::free(prefix);
    }

    // While one lives, the objects its thread gives back are counted off
    // their slab once for each run of them in the same slab, instead of
    // once each: a document's blocks and spans lie in text order, hundreds
    // to a slab, and each count is a locked instruction. A slab counted off
    // late lives until the run ends, and no longer than the scope. Runs nest
    // (the inner one ends first).
    class ReleaseRun {
    public:
        ReleaseRun()
            : m_previous(std::exchange(currentRun, this))
        {
        }
        ~ReleaseRun()
        {
            flush();
            currentRun = m_previous;
        }
        ReleaseRun(const ReleaseRun&) = delete;
        ReleaseRun& operator=(const ReleaseRun&) = delete;

    private:
        friend class BlockSlabs;
        void add(Header* slab)
        {
            if (slab != m_slab) {
                flush();
                m_slab = slab;
            }
            ++m_count;
        }
        void flush()
        {
            if (m_count > 0)
                unreference(m_slab, m_count);
            m_slab = nullptr;
            m_count = 0;
        }

        ReleaseRun* m_previous;
        Header* m_slab = nullptr;
        qsizetype m_count = 0;
    };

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
    // thread; outside a parse and past largestObject, on the heap or in a
    // memory block of ParseMemory (marked by an empty slab address in the
    // prefix, and the block's size beside it, so that release tells them
    // apart).
    static void* placeInParse(size_t size)
    {
        if (current && size <= largestObject)
            return current->allocate(size);
        return offSlab(size);
    }

    // What placeInParse placed outside the slabs, given room for `size`
    // bytes with its first `kept` bytes kept; nullptr, and nothing done, for
    // what lies in a slab. A memory block with the room stays where it is.
    static void* resizedOnHeap(void* place, size_t size, size_t kept)
    {
        if (slabOf(place))
            return nullptr;
        std::byte* prefix = static_cast<std::byte*>(place) - heapPrefixBytes;
        const size_t poolBlock = poolBlockOf(prefix);
        if (poolBlock && heapPrefixBytes + size <= poolBlock)
            return place;
        if (!poolBlock && heapPrefixBytes + size < ParseMemory::smallestBlock)
            return onHeap(std::realloc(prefix, heapPrefixBytes + size), 0);
        void* moved = offSlab(size);
        std::memcpy(moved, place, std::min(kept, size));
        release(place);
        return moved;
    }

private:
    // A parse's first slab is small, so that a re-parse of a few blocks
    // holds little; the next ones grow to largestSlabBytes, so that a whole
    // note's parse needs a quarter as many (each allocated and freed costs
    // more than placing its blocks).
    static constexpr size_t firstSlabBytes = 16384;
    static constexpr size_t largestSlabBytes = 65536;
    static_assert(firstSlabBytes >= ParseMemory::smallestBlock && std::has_single_bit(firstSlabBytes)
                  && std::has_single_bit(largestSlabBytes));
    // Before an object in a slab, the slab's address; before one outside,
    // the size of its memory block then no slab (the word just before every object
    // tells which), padded so that a heap object stays as aligned as malloc's.
    static constexpr size_t slabPrefixBytes = sizeof(void*);
    static constexpr size_t heapPrefixBytes = alignof(std::max_align_t);
    static_assert(slabPrefixBytes == objectAlignment);
    static_assert(sizeof(size_t) + sizeof(void*) <= heapPrefixBytes);
    static_assert(largestObject + slabPrefixBytes <= firstSlabBytes / 2);

    // The count a slab starts with while it is being filled: more objects
    // than it can hold (each takes at least a prefix, and the header one
    // more), so that objects released meanwhile never bring it to zero. The
    // objects placed are counted without a locked instruction (only the
    // filling thread places, and a parse places one per block and span list)
    // and settled once, when the slab is retired.
    static constexpr qsizetype fillingCount = qsizetype(largestSlabBytes / slabPrefixBytes);

    struct Header {
        // One count per live object once the slab is retired.
        std::atomic<qsizetype> live;
        size_t bytes;
    };
    static constexpr size_t headerBytes = (sizeof(Header) + objectAlignment - 1) & ~(objectAlignment - 1);

    static Header* slabOf(void* place)
    {
        return *reinterpret_cast<Header**>(static_cast<std::byte*>(place) - sizeof(Header*));
    }

    // The prefix of an object outside the slabs: the size of its memory block of
    // ParseMemory (0 on the heap), then no slab.
    static void* onHeap(void* allocated, size_t poolBlock)
    {
        if (!allocated)
            throw std::bad_alloc();
        std::byte* prefix = static_cast<std::byte*>(allocated);
        *reinterpret_cast<size_t*>(prefix) = poolBlock;
        *reinterpret_cast<Header**>(prefix + heapPrefixBytes - sizeof(Header*)) = nullptr;
        return prefix + heapPrefixBytes;
    }
    static size_t poolBlockOf(const std::byte* prefix) { return *reinterpret_cast<const size_t*>(prefix); }

    static void* offSlab(size_t size)
    {
        const size_t bytes = heapPrefixBytes + size;
        if (bytes < ParseMemory::smallestBlock)
            return onHeap(std::malloc(bytes), 0);
        size_t poolBlock = 0;
        void* allocated = ParseMemory::allocate(bytes, &poolBlock);
        return onHeap(allocated, poolBlock);
    }

    static void unreference(Header* slab, qsizetype count)
    {
        if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
            const size_t bytes = slab->bytes;
            slab->~Header();
            freeSlab(slab, bytes);
        }
    }

    static void* allocateSlab(size_t bytes) { return ParseMemory::allocate(bytes); }
    static void freeSlab(void* slab, size_t bytes) { ParseMemory::free(slab, bytes); }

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
    static inline constinit thread_local ReleaseRun* currentRun = nullptr;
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
    static constexpr bool inSlab = sizeof(T) <= BlockSlabs::largestObject && alignof(T) <= BlockSlabs::objectAlignment;
};

} // namespace MarkdownEngine
