#pragma once

// The memory of parses, kept from one parse to the next.
//
// A parse holds several times its text in blocks of memory (the block slabs,
// span lists and working lists), nearly all of it freed when the document or
// the parse's own work ends. The heap hands a large freed block back to the
// system, and the next parse faults it in again a page at a time; kept here,
// the next parse of the same note finds its memory mapped.
//
// Blocks of 4 KB and more come from regions of 2 MB the system may back with
// huge pages: blocks up to 1 MB, in powers of two, are carved from shared
// regions, each aligned to its size (the room that skips is free blocks of
// the smaller sizes); larger ones are regions of their own, in whole
// regions. A pool's first region is carved only to a starter size, in small
// pages, so that a short note's parse does not make the system clear a huge
// page it hardly uses. A freed block waits for the next parse; free memory
// beyond a budget (what is in use, or the most ever held, within fixed
// bounds) goes back to the system, a large block or a whole unused region at
// a time, the one freed longest ago first.
//
// Any thread may allocate and free; a mutex guards the lists (blocks are
// large, so a parse allocates a few hundred at most). A block or span list
// kept past its parse (by the editor, an undo step, another thread) keeps its
// memory block, and a carved block keeps its region mapped, until it is freed.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace MarkdownEngine::ParseMemory {

// Blocks smaller than this are the heap's. A page: each page of the heap new
// to the process is a fault of its own, so lists of a few kilobytes (a long
// paragraph's spans, a working list) come from the regions instead.
inline constexpr std::size_t smallestBlock = 4 * 1024;

// The bytes a block allocated for `bytes` holds at least.
std::size_t blockBytes(std::size_t bytes);
// A block of at least blockBytes(bytes), aligned to 64 bytes; `bytes` at
// least smallestBlock. A large block may be larger: `blockSize`, when given,
// tells its size. Throws std::bad_alloc when the system has no memory.
void* allocate(std::size_t bytes, std::size_t* blockSize = nullptr);
// Frees a block allocated for `bytes`. Never allocates nor throws.
void free(void* block, std::size_t bytes) noexcept;

// While one lives, a parse is under way (on any thread; parses within
// parses count once). Memory kept for the next parse is at least what the
// parses under way went through, free blocks they left included, when that
// is no more than twice what they had in use at once: a note whose parse
// holds more than the usual budget finds its memory again on its next parse,
// and a smaller parse after it lets the surplus go.
class ParseScope {
public:
    ParseScope();
    ~ParseScope();
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;
};

// Gives the free memory kept for the next parse back to the system (none
// while a parse is under way): whole regions and large blocks, and the pages
// of free blocks in regions a block in use keeps, but for the few blocks a
// keystroke's re-parse takes next. Keeps afterwards no more than the blocks
// in use ask for: for a process whose large parses are over (an editor whose
// note has settled, its next parses a keystroke's).
void releaseFree() noexcept;

// Asks the system for the whole pages of [start, start + bytes) at once,
// before they are written: a list of a few hundred kilobytes from the heap
// is often memory new to the process, whose every page would otherwise be
// a fault of its own. Whether the system did so (not for a short range, nor
// where it cannot). Leaves the bytes as they are.
bool prefault(void* start, std::size_t bytes) noexcept;

// Hands the whole pages of [start, start + bytes) back to the system, memory
// no one reads again before writing it (the room a parse left unused in a
// block still held): in a huge page it would stay resident. A write there
// later finds a zeroed page. Whether the system took them.
bool releasePages(void* start, std::size_t bytes) noexcept;

// The size of a huge page, where the system offers them.
inline constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// The whole huge pages of [start, start + bytes), memory not written yet (a
// large block of the heap), asked to be backed by huge pages when first
// written: memory new to the process otherwise comes a small page at a time,
// each a fault of its own. Where they begin and the bytes they span; none
// (0 bytes) where no whole huge page fits or the system will not.
std::pair<std::byte*, std::size_t> hugePagesWithin(void* start, std::size_t bytes) noexcept;

// The bytes of the blocks in use and of the free blocks kept mapped.
struct Usage {
    std::size_t used = 0;
    std::size_t free = 0;
};
Usage usage();

// Called with each change of the bytes of blocks in use, for measurements
// (a benchmark counts them with the heap's, which does not see them).
using UsageObserver = void (*)(std::ptrdiff_t change);
void observeUsage(UsageObserver observer);

// For the parse's working lists (std::vector): small lists on the heap,
// large ones in blocks of the pool.
template <typename T> struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <typename U> Allocator(const Allocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestBlock)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(ParseMemory::allocate(bytes));
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestBlock)
            ::operator delete(pointer);
        else
            ParseMemory::free(pointer, bytes);
    }

    template <typename U> friend bool operator==(const Allocator&, const Allocator<U>&) { return true; }
};

template <typename T> using Vector = std::vector<T, Allocator<T>>;

// Working lists lent to the steps of one parse and returned with their
// room: each block's inline parse needs a few, and one heap allocation
// apiece costs more than the work most of them hold. Leases nest (a link's
// text is parsed while its block's lists are out). One thread at a time.
template <typename T> class ScratchLists {
public:
    class Lease {
    public:
        explicit Lease(ScratchLists& lists)
            : m_lists(lists)
            , m_list(lists.lend())
        {
        }
        ~Lease() { m_lists.reclaim(std::move(m_list)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Vector<T>& operator*() { return m_list; }
        Vector<T>* operator->() { return &m_list; }

    private:
        ScratchLists& m_lists;
        Vector<T> m_list;
    };

    ScratchLists() = default;
    // A copy starts with no lists of its own.
    ScratchLists(const ScratchLists&) { }
    ScratchLists& operator=(const ScratchLists&) { return *this; }

private:
    Vector<T> lend()
    {
        if (m_free.empty())
            return {};
        Vector<T> list = std::move(m_free.back());
        m_free.pop_back();
        return list;
    }
    void reclaim(Vector<T>&& list) noexcept
    {
        list.clear();
        if (list.capacity() == 0 || m_free.size() == m_free.capacity())
            return; // dropped rather than grow the free list where nothing may throw
        m_free.push_back(std::move(list));
    }

    // Room for the deepest nesting a parse reaches, reserved up front.
    std::vector<Vector<T>> m_free = [] {
        std::vector<Vector<T>> lists;
        lists.reserve(64);
        return lists;
    }();
};

// A list of up to N values kept in place, then on the heap or in a block of
// the pool: most paragraphs hold a handful of atoms and emphasis runs, and a
// few hold hundreds of thousands, whose list the next parse then finds
// again. For values copied by their bytes.
template <typename T, std::size_t N> class SmallVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    SmallVector() = default;
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;
    ~SmallVector()
    {
        if (m_data != inlined())
            Allocator<T>().deallocate(m_data, m_capacity);
    }

    std::ptrdiff_t size() const { return std::ptrdiff_t(m_size); }
    bool empty() const { return m_size == 0; }
    bool isEmpty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](std::ptrdiff_t index) { return m_data[index]; }
    const T& operator[](std::ptrdiff_t index) const { return m_data[index]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    // `value` is copied first: it may be one of the list's own values,
    // which growing moves.
    void push_back(const T& value)
    {
        const T copy = value;
        if (m_size == m_capacity)
            grow();
        m_data[m_size++] = copy;
    }
    void pop_back() { --m_size; }
    // Inserts before `position`, a pointer into the list.
    void insert(const T* position, const T& value)
    {
        const T copy = value;
        const std::size_t index = std::size_t(position - m_data);
        if (m_size == m_capacity)
            grow();
        std::memmove(static_cast<void*>(m_data + index + 1), static_cast<const void*>(m_data + index),
                     (m_size - index) * sizeof(T));
        m_data[index] = copy;
        ++m_size;
    }

private:
    T* inlined() { return std::launder(reinterpret_cast<T*>(m_inline)); }

    void grow()
    {
        T* grown = Allocator<T>().allocate(2 * m_capacity);
        std::memcpy(static_cast<void*>(grown), static_cast<const void*>(m_data), m_size * sizeof(T));
        if (m_data != inlined())
            Allocator<T>().deallocate(m_data, m_capacity);
        m_data = grown;
        m_capacity *= 2;
    }

    alignas(T) std::byte m_inline[N * sizeof(T)];
    T* m_data = inlined();
    std::size_t m_size = 0;
    std::size_t m_capacity = N;
};

} // namespace MarkdownEngine::ParseMemory
