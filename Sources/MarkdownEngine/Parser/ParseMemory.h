#pragma once

// The memory of one parse, or of a document and its re-parses: an arena
// passed in to the parse (MarkdownDocument holds one, and a re-parse goes
// on in its document's arena). Its blocks hold the block slabs, the span
// lists too long for a slab and the parse's working lists.
//
// A parse holds several times its text in blocks, nearly all of it freed
// when the parse's own work ends or its document goes. Freed blocks wait in
// the arena for the rest of the parse and for the next re-parse; when a
// parse ends, the arena keeps no more free memory than the parse needed
// for its work and its document holds in use, and releaseFree gives back
// the rest once the document has settled. The arena lives until its last
// holder and its last block in use are gone, so a block kept past its
// document (by the editor, an undo step, another thread) may be freed from
// any thread.
//
// Blocks of 4 KB and more are carved first from one small chunk on the heap
// (the parse of a short note needs no more, and the heap hands the next
// document the pages the last one freed), then from regions of 2 MB the
// system may back with huge pages: a fresh process faults a large first
// parse in a huge page at a time instead of a small page at a time. Blocks
// up to 1 MB, in powers of two, are carved; larger ones are regions of their
// own.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace MarkdownEngine::ParseMemory {

// Blocks smaller than this are the heap's. A page: each page of the heap new
// to the process is a fault of its own, so lists of a few kilobytes (a long
// paragraph's spans, a working list) come from the arena instead.
inline constexpr std::size_t smallestBlock = 4 * 1024;

// The bytes a block allocated for `bytes` holds at least.
std::size_t blockBytes(std::size_t bytes);

// The bytes of the blocks in use and of the free blocks kept mapped.
struct Usage {
    std::size_t used = 0;
    std::size_t free = 0;
};

class Arena;

// A holder of an arena: the arena lives while a holder or a block of it does.
class ArenaHandle {
public:
    ArenaHandle() = default;
    ArenaHandle(const ArenaHandle& other) noexcept;
    ArenaHandle(ArenaHandle&& other) noexcept
        : m_arena(std::exchange(other.m_arena, nullptr))
    {
    }
    ArenaHandle& operator=(ArenaHandle other) noexcept
    {
        std::swap(m_arena, other.m_arena);
        return *this;
    }
    ~ArenaHandle();

    Arena* get() const { return m_arena; }
    Arena& operator*() const { return *m_arena; }
    Arena* operator->() const { return m_arena; }
    explicit operator bool() const { return m_arena != nullptr; }

private:
    friend class Arena;
    explicit ArenaHandle(Arena* arena)
        : m_arena(arena)
    {
    }

    Arena* m_arena = nullptr;
};

class Arena {
public:
    // A new arena, holding no memory yet.
    static ArenaHandle make();
    // Another holder of this arena.
    ArenaHandle handle();

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A block of at least blockBytes(bytes), aligned to 64 bytes; `bytes` at
    // least smallestBlock. A large block may be larger: `blockSize`, when
    // given, tells its size. Throws std::bad_alloc when the system has no
    // memory. Any thread may allocate and free.
    void* allocate(std::size_t bytes, std::size_t* blockSize = nullptr);
    // Frees a block allocated for `bytes`. Never allocates nor throws; the
    // arena itself goes with its last block when no holder is left.
    void free(void* block, std::size_t bytes) noexcept;

    // Gives the free memory back to the system (none while a parse is under
    // way): whole regions and large blocks are unmapped, and the pages of
    // free blocks in regions still in use are dropped. For a document whose
    // large parses are over (a note that has settled, its next parses a
    // keystroke's).
    void releaseFree() noexcept;

    Usage usage();

    // The arena of the parse under way on this thread, if any.
    static Arena* current() { return s_current; }

    // While one lives, a parse is under way in `arena` on this thread, and
    // the parse's working lists (Vector, SmallVector) are allocated there.
    // Scopes nest (a parse within a parse restores the outer one's arena).
    // A scope holds its arena.
    class Scope {
    public:
        explicit Scope(Arena& arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Arena& m_arena;
        Arena* m_previous;
    };

private:
    friend class ArenaHandle;
    struct Pool;

    Arena();
    ~Arena();
    void reference() noexcept;
    void unreference() noexcept;

    std::unique_ptr<Pool> m_pool;

    static inline constinit thread_local Arena* s_current = nullptr;
};

inline ArenaHandle::ArenaHandle(const ArenaHandle& other) noexcept
    : m_arena(other.m_arena)
{
    if (m_arena)
        m_arena->reference();
}

inline ArenaHandle::~ArenaHandle()
{
    if (m_arena)
        m_arena->unreference();
}

// Called with each change of the bytes of blocks in use in any arena, for
// measurements (a benchmark counts them with the heap's, which does not see
// them).
using UsageObserver = void (*)(std::ptrdiff_t change);
void observeUsage(UsageObserver observer);

// For the parse's working lists (std::vector): small lists on the heap,
// large ones in blocks of the arena of the parse under way where the list
// was made (on the heap outside a parse).
template <typename T> struct Allocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    Arena* arena = Arena::current();

    Allocator() = default;
    explicit Allocator(Arena* arena) noexcept
        : arena(arena)
    {
    }
    template <typename U>
    Allocator(const Allocator<U>& other) noexcept
        : arena(other.arena)
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestBlock || !arena)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(arena->allocate(bytes));
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < smallestBlock || !arena)
            ::operator delete(pointer);
        else
            arena->free(pointer, bytes);
    }

    template <typename U> friend bool operator==(const Allocator& a, const Allocator<U>& b)
    {
        return a.arena == b.arena;
    }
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
// the parse's arena: most paragraphs hold a handful of atoms and emphasis runs, and a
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
            m_allocator.deallocate(m_data, m_capacity);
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
        // The arena is the one of the parse under way when the list first
        // leaves its place (most never do).
        if (m_data == inlined())
            m_allocator = Allocator<T>();
        T* grown = m_allocator.allocate(2 * m_capacity);
        std::memcpy(static_cast<void*>(grown), static_cast<const void*>(m_data), m_size * sizeof(T));
        if (m_data != inlined())
            m_allocator.deallocate(m_data, m_capacity);
        m_data = grown;
        m_capacity *= 2;
    }

    alignas(T) std::byte m_inline[N * sizeof(T)];
    T* m_data = inlined();
    std::size_t m_size = 0;
    std::size_t m_capacity = N;
    Allocator<T> m_allocator{nullptr};
};

} // namespace MarkdownEngine::ParseMemory
