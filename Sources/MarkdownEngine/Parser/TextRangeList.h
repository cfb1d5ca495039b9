#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>

namespace MarkdownEngine {

// The syntax ranges of a span or block: a list of ranges that keeps up to
// three in place. Nearly every span has an opening and a closing marker (a
// link three), and a parse makes tens of thousands of spans, so a heap list
// per span would cost more than making the span. Reads like a
// QList<TextRange> whose values are read, not referred to: ranges kept in
// place are held in 32 bits each (a smaller span record), so the list hands
// out copies. A range past 32 bits (a note of more than 2^31 units) moves
// the list to the heap, where ranges are held whole.
class TextRangeList {
public:
    using value_type = Platform::TextRange;
    using size_type = qsizetype;

    // Reads the list's ranges as values.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Platform::TextRange;
        using difference_type = qsizetype;
        using reference = Platform::TextRange;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const TextRangeList* list, qsizetype index)
            : m_list(list)
            , m_index(index)
        {
        }

        Platform::TextRange operator*() const { return m_list->at(m_index); }
        Platform::TextRange operator[](qsizetype offset) const { return m_list->at(m_index + offset); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator previous = *this;
            ++m_index;
            return previous;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator previous = *this;
            --m_index;
            return previous;
        }
        const_iterator& operator+=(qsizetype offset)
        {
            m_index += offset;
            return *this;
        }
        const_iterator& operator-=(qsizetype offset)
        {
            m_index -= offset;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, qsizetype offset) { return it += offset; }
        friend const_iterator operator+(qsizetype offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, qsizetype offset) { return it -= offset; }
        friend qsizetype operator-(const_iterator a, const_iterator b) { return a.m_index - b.m_index; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.m_index <=> b.m_index; }

    private:
        const TextRangeList* m_list = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = const_iterator;

    TextRangeList() noexcept = default;
    TextRangeList(std::initializer_list<Platform::TextRange> ranges)
    {
        assign(ranges.begin(), qsizetype(ranges.size()));
    }
    TextRangeList(const Platform::TextRange* ranges, qsizetype count) { assign(ranges, count); }
    TextRangeList(const QList<Platform::TextRange>& ranges) { assign(ranges.constData(), ranges.size()); }
    TextRangeList(const TextRangeList& other) { copyFrom(other); }
    TextRangeList(TextRangeList&& other) noexcept { moveFrom(other); }
    ~TextRangeList() { release(); }

    TextRangeList& operator=(const TextRangeList& other)
    {
        if (this != &other) {
            m_size = 0;
            copyFrom(other);
        }
        return *this;
    }
    TextRangeList& operator=(TextRangeList&& other) noexcept
    {
        if (this != &other) {
            release();
            moveFrom(other);
        }
        return *this;
    }

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    qsizetype length() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    Platform::TextRange at(qsizetype index) const
    {
        if (onHeap())
            return m_storage.heap[index];
        const Compact range = m_storage.inlined[index];
        return Platform::TextRange{range.location, range.length};
    }
    Platform::TextRange operator[](qsizetype index) const { return at(index); }
    Platform::TextRange front() const { return at(0); }
    Platform::TextRange back() const { return at(m_size - 1); }
    Platform::TextRange first() const { return front(); }
    Platform::TextRange last() const { return back(); }
    Platform::TextRange constFirst() const { return front(); }
    Platform::TextRange constLast() const { return back(); }

    // Replaces the range at `index`.
    void set(qsizetype index, Platform::TextRange range)
    {
        if (!onHeap() && !fits(range))
            spill(m_size);
        put(index, range);
    }
    // Moves every range by `delta` units.
    void shift(qsizetype delta)
    {
        for (qsizetype index = 0; index < m_size; ++index) {
            Platform::TextRange range = at(index);
            range.location += delta;
            set(index, range);
        }
    }

    void append(Platform::TextRange range)
    {
        if (m_size == m_capacity || (!onHeap() && !fits(range)))
            spill(std::max(qsizetype(m_size) + 1, qsizetype(m_capacity) * 2));
        put(m_size, range);
        ++m_size;
    }
    void append(const TextRangeList& ranges)
    {
        // Read by index: `ranges` may be this list, which appending grows.
        const qsizetype count = ranges.m_size;
        reserve(m_size + count);
        for (qsizetype index = 0; index < count; ++index)
            append(ranges.at(index));
    }
    void push_back(Platform::TextRange range) { append(range); }
    void reserve(qsizetype capacity)
    {
        if (capacity > m_capacity)
            spill(capacity);
    }
    void clear() { m_size = 0; }
    // Whether the ranges lie in the list itself (its destructor frees nothing).
    bool isInPlace() const { return !onHeap(); }

    QList<Platform::TextRange> toList() const
    {
        QList<Platform::TextRange> list;
        list.reserve(m_size);
        for (qsizetype index = 0; index < m_size; ++index)
            list.append(at(index));
        return list;
    }

    friend bool operator==(const TextRangeList& a, const TextRangeList& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const TextRangeList& a, const QList<Platform::TextRange>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr qint32 inlineCapacity = 3;

    struct Compact {
        qint32 location;
        qint32 length;
    };

    static bool fits(Platform::TextRange range)
    {
        constexpr qsizetype least = std::numeric_limits<qint32>::min();
        constexpr qsizetype most = std::numeric_limits<qint32>::max();
        return range.location >= least && range.location <= most && range.length >= least && range.length <= most;
    }

    bool onHeap() const { return m_capacity > inlineCapacity; }

    // Writes a range the storage can hold (in place only when it fits).
    void put(qsizetype index, Platform::TextRange range)
    {
        if (onHeap())
            m_storage.heap[index] = range;
        else
            m_storage.inlined[index] = Compact{qint32(range.location), qint32(range.length)};
    }

    void assign(const Platform::TextRange* ranges, qsizetype count)
    {
        m_size = 0;
        if (count > m_capacity || (!onHeap() && !std::all_of(ranges, ranges + count, fits)))
            spill(count);
        for (qsizetype index = 0; index < count; ++index)
            put(index, ranges[index]);
        m_size = qint32(count);
    }

    void copyFrom(const TextRangeList& other)
    {
        if (other.onHeap()) {
            assign(other.m_storage.heap, other.m_size);
            return;
        }
        if (!onHeap()) {
            std::memcpy(static_cast<void*>(m_storage.inlined), other.m_storage.inlined,
                        sizeof(Compact) * size_t(other.m_size));
            m_size = other.m_size;
            return;
        }
        for (qsizetype index = 0; index < other.m_size; ++index)
            put(index, other.at(index));
        m_size = other.m_size;
    }

    // Moves the ranges to the heap, with room for at least `capacity`.
    void spill(qsizetype capacity)
    {
        capacity = std::max({capacity, qsizetype(m_size), qsizetype(inlineCapacity) + 1});
        auto* heap = static_cast<Platform::TextRange*>(::operator new(sizeof(Platform::TextRange) * size_t(capacity)));
        for (qsizetype index = 0; index < m_size; ++index)
            heap[index] = at(index);
        release();
        m_storage.heap = heap;
        m_capacity = qint32(capacity);
    }

    void release()
    {
        if (onHeap())
            ::operator delete(m_storage.heap);
        m_capacity = inlineCapacity;
    }

    void moveFrom(TextRangeList& other)
    {
        std::memcpy(static_cast<void*>(&m_storage), &other.m_storage, sizeof m_storage);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_size = 0;
        other.m_capacity = inlineCapacity;
    }

    union Storage {
        Storage() { }
        Compact inlined[inlineCapacity];
        Platform::TextRange* heap;
    };

    // 32-bit counts: a span's list is never near 2^31 ranges, and the spans
    // of a note are many.
    qint32 m_size = 0;
    qint32 m_capacity = inlineCapacity;
    Storage m_storage;
};
static_assert(sizeof(TextRangeList) == 32);

} // namespace MarkdownEngine

// No member points into the list itself, so a list moves by copying its bytes.
Q_DECLARE_TYPEINFO(MarkdownEngine::TextRangeList, Q_RELOCATABLE_TYPE);
