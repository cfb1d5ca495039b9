#pragma once

#include "Platform/Core/TextRange.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace Platform {

// Adds a move by `delta` of the items from `from` on to the pending move by
// `shift` of those from `shiftFrom` on (`noPendingShift` when none): the items
// between the two starts read the same before and after, so only they are
// written out (`position(index)` is an item's start); the rest stays pending.
inline constexpr std::size_t noPendingShift = std::size_t(-1);
template <typename Position>
void addPendingShift(std::size_t& shiftFrom, qsizetype& shift, std::size_t from, qsizetype delta, Position&& position)
{
    if (shiftFrom == noPendingShift) {
        shiftFrom = from;
        shift = delta;
        return;
    }
    for (std::size_t index = shiftFrom; index < from; ++index)
        position(index) += shift;
    for (std::size_t index = from; index < shiftFrom; ++index)
        position(index) -= shift;
    shiftFrom = from;
    shift += delta;
    if (shift == 0)
        shiftFrom = noPendingShift;
}

// The first index of [from, to) that isBefore(index) rejects, the indexes
// being partitioned by it (binary search): for items whose positions are
// read through a pending shift, so that no iterator over them is needed.
template <typename Predicate> std::size_t partitionIndex(std::size_t from, std::size_t to, Predicate&& isBefore)
{
    while (from < to) {
        const std::size_t middle = from + (to - from) / 2;
        if (isBefore(middle))
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

// Sorted, disjoint ranges that move with the text's edits. An edit moves
// every range after it, tens of thousands in a long note: the move is kept
// pending from an index on, and each later move writes out only the ranges
// between its start and the pending one's, so typing in one place costs what
// the caret travels, not the note's tail (as AttributedText keeps its runs).
class MovingRanges {
public:
    MovingRanges() = default;
    explicit MovingRanges(std::vector<TextRange> ranges)
        : m_ranges(std::move(ranges))
    {
    }

    std::size_t size() const { return m_ranges.size(); }
    bool empty() const { return m_ranges.empty(); }
    TextRange operator[](std::size_t index) const
    {
        TextRange range = m_ranges[index];
        if (index >= m_shiftFrom)
            range.location += m_shift;
        return range;
    }
    TextRange front() const { return (*this)[0]; }
    TextRange back() const { return (*this)[size() - 1]; }

    // The first index from `from` on whose range isBefore rejects, the ranges
    // being partitioned by it (binary search).
    template <typename Predicate> std::size_t partitionPoint(std::size_t from, Predicate&& isBefore) const
    {
        return partitionIndex(from, size(), [&](std::size_t index) { return isBefore((*this)[index]); });
    }
    template <typename Predicate> std::size_t partitionPoint(Predicate&& isBefore) const
    {
        return partitionPoint(0, std::forward<Predicate>(isBefore));
    }

    // The ranges from index `from` on start delta further.
    void shift(std::size_t from, qsizetype delta)
    {
        if (delta == 0 || from >= size())
            return;
        addPendingShift(m_shiftFrom, m_shift, from, delta,
                        [&](std::size_t index) -> qsizetype& { return m_ranges[index].location; });
    }

    // Ranges [first, last) become the given ones (sorted, disjoint, fitting
    // between their neighbours); the ranges after keep their places.
    void replace(std::size_t first, std::size_t last, std::span<const TextRange> ranges)
    {
        // The pending move is written out up to last, so that it starts past what changes.
        if (m_shiftFrom < last) {
            for (std::size_t index = m_shiftFrom; index < last; ++index)
                m_ranges[index].location += m_shift;
            m_shiftFrom = last < size() ? last : noShift;
            if (m_shiftFrom == noShift)
                m_shift = 0;
        }
        if (last - first == ranges.size()) {
            std::copy(ranges.begin(), ranges.end(), m_ranges.begin() + std::ptrdiff_t(first));
            return;
        }
        const auto at
            = m_ranges.erase(m_ranges.begin() + std::ptrdiff_t(first), m_ranges.begin() + std::ptrdiff_t(last));
        m_ranges.insert(at, ranges.begin(), ranges.end());
        if (m_shiftFrom != noShift)
            m_shiftFrom = m_shiftFrom - last + first + ranges.size();
    }

    std::vector<TextRange> toVector() const
    {
        std::vector<TextRange> ranges = m_ranges;
        for (std::size_t index = m_shiftFrom; index < ranges.size(); ++index)
            ranges[index].location += m_shift;
        return ranges;
    }

private:
    static constexpr std::size_t noShift = noPendingShift;

    std::vector<TextRange> m_ranges;
    // Ranges from m_shiftFrom on start m_shift further than they say.
    std::size_t m_shiftFrom = noShift;
    qsizetype m_shift = 0;
};

} // namespace Platform
