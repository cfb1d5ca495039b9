#pragma once

#include "BlockSlabs.h"

#include <QtCore/QTypeInfo>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace MarkdownEngine {

// A list that reads like QList<Value> (copies share the values, and a shared
// list copies them when first changed) whose storage is placed by
// BlockSlabs::placeInParse: made during a parse, it lies in the parse's
// slabs beside its block, and a document is freed a slab at a time instead of
// a list at a time. Values are moved by copying their bytes, so Value must be
// relocatable.
//
// The list is one pointer; the counts are 32-bit (a list of 2^31 spans would
// need hundreds of gigabytes).
//
// Where Value declares slabValueHoldsNothing(const Value&) (true when its
// destructor would do nothing), freeing the list destroys only the other
// values: most spans are plain text, and their destructors each went
// through the kind's table of cases to do nothing.
template <typename Value> class SlabList {
public:
    using value_type = Value;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = Value&;
    using const_reference = const Value&;
    using pointer = Value*;
    using const_pointer = const Value*;
    using iterator = Value*;
    using const_iterator = const Value*;

    SlabList() noexcept = default;
    SlabList(std::initializer_list<Value> values)
    {
        reserve(qsizetype(values.size()));
        for (const Value& value : values)
            append(value);
    }
    template <std::input_iterator Iterator> SlabList(Iterator first, Iterator last)
    {
        if constexpr (std::forward_iterator<Iterator>)
            reserve(qsizetype(std::distance(first, last)));
        for (; first != last; ++first)
            append(*first);
    }
    SlabList(const SlabList& other) noexcept
        : m_header(other.m_header)
    {
        if (m_header)
            m_header->references.fetch_add(1, std::memory_order_relaxed);
    }
    SlabList(SlabList&& other) noexcept
        : m_header(std::exchange(other.m_header, nullptr))
    {
    }
    ~SlabList() { dereference(m_header); }

    SlabList& operator=(const SlabList& other) noexcept
    {
        SlabList(other).swap(*this);
        return *this;
    }
    SlabList& operator=(SlabList&& other) noexcept
    {
        SlabList(std::move(other)).swap(*this);
        return *this;
    }
    SlabList& operator=(std::initializer_list<Value> values)
    {
        SlabList(values).swap(*this);
        return *this;
    }
    void swap(SlabList& other) noexcept { std::swap(m_header, other.m_header); }

    // A list of `capacity` holding the `count` values at `values`, moved by
    // copying their bytes: the caller must neither destroy nor use them after.
    static SlabList relocatedFrom(Value* values, qsizetype count, qsizetype capacity)
    {
        SlabList list;
        list.m_header = allocate(std::max(count, capacity));
        if (count > 0)
            std::memcpy(static_cast<void*>(valuesOf(list.m_header)), static_cast<const void*>(values),
                        size_t(count) * sizeof(Value));
        list.m_header->size = qint32(count);
        return list;
    }

    qsizetype size() const { return m_header ? m_header->size : 0; }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return size() == 0; }
    qsizetype capacity() const { return m_header ? m_header->capacity : 0; }

    const Value* constData() const { return m_header ? valuesOf(m_header) : nullptr; }
    const Value* data() const { return constData(); }
    Value* data()
    {
        detach();
        return m_header ? valuesOf(m_header) : nullptr;
    }

    const_iterator begin() const { return constData(); }
    const_iterator end() const { return constData() + size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }

    const Value& at(qsizetype index) const { return constData()[index]; }
    const Value& operator[](qsizetype index) const { return constData()[index]; }
    Value& operator[](qsizetype index) { return data()[index]; }
    const Value& front() const { return at(0); }
    const Value& back() const { return at(size() - 1); }
    const Value& first() const { return front(); }
    const Value& last() const { return back(); }
    const Value& constFirst() const { return front(); }
    const Value& constLast() const { return back(); }
    Value& front() { return data()[0]; }
    Value& back() { return data()[size() - 1]; }
    Value& first() { return front(); }
    Value& last() { return back(); }

    void reserve(qsizetype capacity)
    {
        if (capacity > this->capacity())
            grow(capacity);
    }

    template <typename... Arguments> Value& emplace_back(Arguments&&... arguments)
    {
        if (!m_header || !isUnique() || m_header->size == m_header->capacity) {
            // Made before the storage moves: an argument may be one of its values.
            Value value(std::forward<Arguments>(arguments)...);
            grow(std::max(size() + 1, 2 * capacity()));
            Value* place = new (valuesOf(m_header) + m_header->size) Value(std::move(value));
            ++m_header->size;
            return *place;
        }
        Value* place = new (valuesOf(m_header) + m_header->size) Value(std::forward<Arguments>(arguments)...);
        ++m_header->size;
        return *place;
    }
    void append(const Value& value) { emplace_back(value); }
    void append(Value&& value) { emplace_back(std::move(value)); }
    void append(const SlabList& other)
    {
        if (other.isEmpty())
            return;
        if (isEmpty()) {
            *this = other;
            return;
        }
        // Holding `other` keeps its values alive when it is this list.
        const SlabList appended = other;
        reserve(size() + appended.size());
        for (const Value& value : appended)
            append(value);
    }
    void push_back(const Value& value) { append(value); }
    void push_back(Value&& value) { append(std::move(value)); }
    SlabList& operator+=(const Value& value)
    {
        append(value);
        return *this;
    }
    SlabList& operator+=(Value&& value)
    {
        append(std::move(value));
        return *this;
    }
    SlabList& operator+=(const SlabList& other)
    {
        append(other);
        return *this;
    }

    void insert(qsizetype index, Value value)
    {
        const qsizetype count = size();
        if (!m_header || !isUnique() || count == m_header->capacity)
            grow(std::max(count + 1, 2 * capacity()));
        Value* values = valuesOf(m_header);
        std::memmove(static_cast<void*>(values + index + 1), static_cast<const void*>(values + index),
                     size_t(count - index) * sizeof(Value));
        new (values + index) Value(std::move(value));
        ++m_header->size;
    }
    void remove(qsizetype index, qsizetype count = 1)
    {
        if (count <= 0)
            return;
        Value* values = data();
        std::destroy_n(values + index, count);
        std::memmove(static_cast<void*>(values + index), static_cast<const void*>(values + index + count),
                     size_t(size() - index - count) * sizeof(Value));
        m_header->size -= qint32(count);
    }
    void removeAt(qsizetype index) { remove(index); }
    // Values of its own, shared with no copy.
    void detach()
    {
        if (m_header && !isUnique())
            reallocate(m_header->capacity);
    }
    void clear() { SlabList().swap(*this); }

    friend bool operator==(const SlabList& a, const SlabList& b)
    {
        return a.m_header == b.m_header || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Header {
        std::atomic<qint32> references;
        qint32 capacity;
        qint32 size;
    };
    // A function, not a constant: Value is incomplete where the list is a
    // member of Value itself.
    static constexpr size_t valuesOffset()
    {
        static_assert(QTypeInfo<Value>::isRelocatable);
        static_assert(alignof(Value) <= BlockSlabs::objectAlignment);
        return (sizeof(Header) + alignof(Value) - 1) & ~(alignof(Value) - 1);
    }

    static Value* valuesOf(Header* header)
    {
        return std::launder(reinterpret_cast<Value*>(reinterpret_cast<std::byte*>(header) + valuesOffset()));
    }

    static size_t bytesFor(qsizetype capacity) { return valuesOffset() + size_t(capacity) * sizeof(Value); }

    static Header* allocate(qsizetype capacity)
    {
        return new (BlockSlabs::placeInParse(bytesFor(capacity))) Header{{1}, qint32(capacity), 0};
    }

    // The only holder needs no locked instruction to let go.
    static void dereference(Header* header)
    {
        if (!header)
            return;
        if (header->references.load(std::memory_order_acquire) != 1
            && header->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        destroyValues(valuesOf(header), header->size);
        header->~Header();
        BlockSlabs::release(header);
    }

    static void destroyValues(Value* values, qsizetype count)
    {
        // Asked here, where Value is complete and its function declared.
        if constexpr (requires(const Value& value) {
                          { slabValueHoldsNothing(value) } -> std::convertible_to<bool>;
                      }) {
            for (qsizetype index = 0; index < count; ++index)
                if (!slabValueHoldsNothing(values[index]))
                    values[index].~Value();
        } else {
            std::destroy_n(values, count);
        }
    }

    bool isUnique() const { return m_header->references.load(std::memory_order_acquire) == 1; }

    // Room for `capacity` values, unshared; a list alone on the heap grows
    // in place.
    void grow(qsizetype capacity)
    {
        if (m_header && isUnique())
            if (void* resized = BlockSlabs::resizedOnHeap(m_header, bytesFor(capacity), bytesFor(size()))) {
                m_header = static_cast<Header*>(resized);
                m_header->capacity = qint32(capacity);
                return;
            }
        reallocate(capacity);
    }

    // The values into new storage of `capacity`, unshared.
    void reallocate(qsizetype capacity) { takeValuesInto(allocate(std::max(capacity, size()))); }

    // Moves (when this list holds them alone) or copies the values into
    // `storage`, which then replaces the list's own.
    void takeValuesInto(Header* storage)
    {
        Header* previous = std::exchange(m_header, storage);
        if (!previous)
            return;
        const qsizetype count = previous->size;
        if (previous->references.load(std::memory_order_acquire) == 1) {
            if (count > 0)
                std::memcpy(static_cast<void*>(valuesOf(storage)), static_cast<const void*>(valuesOf(previous)),
                            size_t(count) * sizeof(Value));
            previous->size = 0;
        } else {
            std::uninitialized_copy_n(valuesOf(previous), count, valuesOf(storage));
        }
        storage->size = qint32(count);
        dereference(previous);
    }

    Header* m_header = nullptr;
};

} // namespace MarkdownEngine

// One pointer, into storage that never points back at the list.
template <typename Value> Q_DECLARE_TYPEINFO_BODY(MarkdownEngine::SlabList<Value>, Q_RELOCATABLE_TYPE);
