#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

namespace MarkdownEngine {

// The syntax ranges of a span or block: a list of ranges that keeps up to
// three in place. Nearly every span has an opening and a closing marker (a
// link three), and a parse makes tens of thousands of spans, so a heap list
// per span cost more than the rest of the span's making. Reads like a
// QList<TextRange>.
class TextRangeList {
public:
    using value_type = Platform::TextRange;
    using const_iterator = const Platform::TextRange*;
    using iterator = Platform::TextRange*;
    using size_type = qsizetype;

    TextRangeList() noexcept = default;
    TextRangeList(std::initializer_list<Platform::TextRange> ranges)
    {
        assign(ranges.begin(), qsizetype(ranges.size()));
    }
    TextRangeList(const QList<Platform::TextRange>& ranges) { assign(ranges.constData(), ranges.size()); }
    TextRangeList(const TextRangeList& other) { assign(other.data(), other.m_size); }
    TextRangeList(TextRangeList&& other) noexcept { take(other); }
    ~TextRangeList() { release(); }

    TextRangeList& operator=(const TextRangeList& other)
    {
        if (this != &other) {
            m_size = 0;
            appendRanges(other.data(), other.m_size);
        }
        return *this;
    }
    TextRangeList& operator=(TextRangeList&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    qsizetype length() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }

    const Platform::TextRange* data() const { return onHeap() ? m_storage.heap : m_storage.inlined; }
    Platform::TextRange* data() { return onHeap() ? m_storage.heap : m_storage.inlined; }
    const Platform::TextRange* constData() const { return data(); }

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }

    const Platform::TextRange& operator[](qsizetype index) const { return data()[index]; }
    Platform::TextRange& operator[](qsizetype index) { return data()[index]; }
    const Platform::TextRange& at(qsizetype index) const { return data()[index]; }
    const Platform::TextRange& front() const { return data()[0]; }
    const Platform::TextRange& back() const { return data()[m_size - 1]; }
    const Platform::TextRange& first() const { return front(); }
    const Platform::TextRange& last() const { return back(); }
    const Platform::TextRange& constFirst() const { return front(); }
    const Platform::TextRange& constLast() const { return back(); }

    void append(Platform::TextRange range) { appendRanges(&range, 1); }
    void append(const TextRangeList& ranges)
    {
        if (&ranges == this) {
            const TextRangeList copy = ranges;
            appendRanges(copy.data(), copy.m_size);
        } else {
            appendRanges(ranges.data(), ranges.m_size);
        }
    }
    void push_back(Platform::TextRange range) { append(range); }
    void reserve(qsizetype capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }
    void clear() { m_size = 0; }

    QList<Platform::TextRange> toList() const { return QList<Platform::TextRange>(begin(), end()); }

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

    bool onHeap() const { return m_capacity > inlineCapacity; }

    void assign(const Platform::TextRange* ranges, qsizetype count)
    {
        if (count > inlineCapacity)
            grow(count);
        copyRanges(data(), ranges, count);
        m_size = qint32(count);
    }

    void appendRanges(const Platform::TextRange* ranges, qsizetype count)
    {
        if (m_size + count > m_capacity)
            grow(std::max(m_size + count, qsizetype(m_capacity) * 2));
        copyRanges(data() + m_size, ranges, count);
        m_size = qint32(m_size + count);
    }

    void grow(qsizetype capacity)
    {
        auto* heap = static_cast<Platform::TextRange*>(::operator new(sizeof(Platform::TextRange) * size_t(capacity)));
        copyRanges(heap, data(), m_size);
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

    void take(TextRangeList& other)
    {
        std::memcpy(static_cast<void*>(&m_storage), &other.m_storage, sizeof m_storage);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_size = 0;
        other.m_capacity = inlineCapacity;
    }

    static void copyRanges(Platform::TextRange* to, const Platform::TextRange* from, qsizetype count)
    {
        if (count > 0)
            std::memcpy(static_cast<void*>(to), from, sizeof(Platform::TextRange) * size_t(count));
    }

    union Storage {
        Storage() { }
        Platform::TextRange inlined[inlineCapacity];
        Platform::TextRange* heap;
    };

    // 32-bit counts: a span's list is never near 2^31 ranges, and the spans
    // of a note are many.
    qint32 m_size = 0;
    qint32 m_capacity = inlineCapacity;
    Storage m_storage;
};

} // namespace MarkdownEngine

// No member points into the list itself, so a list moves by copying its bytes.
Q_DECLARE_TYPEINFO(MarkdownEngine::TextRangeList, Q_RELOCATABLE_TYPE);
