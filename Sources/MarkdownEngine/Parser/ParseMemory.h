#pragma once

// The memory of parses, kept from one parse to the next.
//
// A parse holds several times its text in blocks, spans and working lists,
// nearly all of it given back when the document (or the parse's own work)
// ends. The heap returns a large piece to the system when it is freed, and
// the next parse faults it in again a page at a time: a page fault costs
// about what parsing a kilobyte does, so parses whose pieces pass the heap's
// reuse threshold would pay it on every run.
//
// Here pieces of 4 KB and more come from regions of 2 MB the system may
// back with huge pages (one fault for 2 MB): pieces up to 1 MB, in powers of
// two, are carved from shared regions; larger ones are regions of their own,
// in whole regions. The first region of a pool that has none is carved only
// to 256 KB, in small pages: a short note's parse faults in a few pages
// instead of a huge page's 2 MB. A piece given back waits for the next
// parse; free memory beyond a budget (what is in use, or the most ever
// held, free pieces included, up to 64 MB, and 16 MB at least) goes back to
// the system, a large piece or a whole unused region at a time, what was
// given back longest ago first.
//
// Any thread may take and give; a mutex guards the lists (pieces are large,
// so a parse takes a few hundred at most). A block or span list kept past
// its parse (by the editor, an undo step, another thread) keeps its piece,
// and a carved piece keeps its region mapped, until it is given back.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace MarkdownEngine::ParseMemory {

// Pieces smaller than this are the heap's. A page: each page of the heap
// new to the process is a fault of its own, so lists of a few kilobytes (a
// long paragraph's spans, a working list) come from the regions, where a
// huge page takes one fault for 2 MB.
inline constexpr std::size_t smallestPiece = 4 * 1024;

// The bytes a piece taken for `bytes` holds at least.
std::size_t pieceBytes(std::size_t bytes);
// A piece of at least pieceBytes(bytes), aligned to 64 bytes; `bytes` at
// least smallestPiece. A large piece may be larger: `pieceSize`, when
// given, tells its size. Throws std::bad_alloc when the system has no
// memory.
void* take(std::size_t bytes, std::size_t* pieceSize = nullptr);
// Gives back a piece taken for `bytes`. Never allocates nor throws.
void give(void* piece, std::size_t bytes) noexcept;

// While one lives, a parse is under way (on any thread; parses within
// parses count once). Memory kept for the next parse is at least what the
// parses under way went through, free pieces they left included, when that
// is no more than twice what they had in use at once: a note whose parse
// holds more than the kept most (a line of a million spans) finds its
// memory again on its next parse instead of faulting it all in anew, and a
// smaller parse after it lets the surplus go.
class ParseScope {
public:
    ParseScope();
    ~ParseScope();
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;
};

// Gives the free memory kept for the next parse back to the system, as far
// as whole regions and large pieces allow (none while a parse is under way),
// and keeps afterwards no more than the pieces in use ask for: for a process
// whose large parses are over (an editor whose note has settled, its next
// parses a keystroke's).
void releaseFree() noexcept;

// Called with each change of the bytes of pieces in use, for measurements
// (a benchmark counts them with the heap's, which does not see them).
using UsageObserver = void (*)(std::ptrdiff_t change);
void observeUsage(UsageObserver observer);

// For the parse's working lists (std::vector): small lists on the heap,
// large ones in pieces.
template <typename T> struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <typename U> Allocator(const Allocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestPiece)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(take(bytes));
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestPiece)
            ::operator delete(pointer);
        else
            give(pointer, bytes);
    }

    template <typename U> friend bool operator==(const Allocator&, const Allocator<U>&) { return true; }
};

template <typename T> using Vector = std::vector<T, Allocator<T>>;

// A list of up to N values kept in place, then in the heap or a piece:
// most blocks hold a handful of atoms and emphasis runs, and a few hold
// hundreds of thousands, whose list the next parse then finds again. For
// values copied by their bytes.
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
