#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace Platform {

// Running totals over a list of non-negative values: a Fenwick tree over
// blocks of blockSize values, so changing one value and asking for the total
// before an index both cost O(log n + blockSize), and paragraph offsets and
// heights follow an edit without walking the note. The tree holds one sum per
// block, and the values may be stored narrower than their sums (a paragraph's
// length fits 16 bits, the note's does not): a 1 MB note has ~28,000
// paragraphs, and two numbers a paragraph cost more than the screen's layouts.
template <typename Sum, typename Value = Sum> class PrefixSums {
public:
    static constexpr std::size_t blockSize = 16;

    template <typename Input> void assign(const std::vector<Input>& values)
    {
        m_values.assign(values.begin(), values.end());
        m_tree.assign(blockCount() + 1, Sum{});
        for (std::size_t block = 0; block < blockCount(); ++block) {
            m_tree[block + 1] += blockSum(block);
            const std::size_t parent = (block + 1) + lowestBit(block + 1);
            if (parent < m_tree.size())
                m_tree[parent] += m_tree[block + 1];
        }
    }

    std::size_t size() const { return m_values.size(); }
    Sum value(std::size_t index) const { return Sum(m_values[index]); }

    void set(std::size_t index, Sum value)
    {
        assert(Sum(Value(value)) == value);
        const Sum delta = value - Sum(m_values[index]);
        m_values[index] = Value(value);
        for (std::size_t node = index / blockSize + 1; node < m_tree.size(); node += lowestBit(node))
            m_tree[node] += delta;
    }

    // The sum of the first count values.
    Sum prefix(std::size_t count) const
    {
        const std::size_t block = count / blockSize;
        Sum sum{};
        for (std::size_t node = block; node > 0; node -= lowestBit(node))
            sum += m_tree[node];
        for (std::size_t index = block * blockSize; index < count; ++index)
            sum += Sum(m_values[index]);
        return sum;
    }
    Sum total() const { return prefix(m_values.size()); }

    // The index of the value whose span [prefix(i), prefix(i + 1)) holds the
    // amount; size() when the amount lies at or past the total.
    std::size_t find(Sum amount) const
    {
        std::size_t block = 0;
        std::size_t step = 1;
        while (step * 2 <= blockCount())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (block + step < m_tree.size() && m_tree[block + step] <= amount) {
                block += step;
                amount -= m_tree[block];
            }
        }
        std::size_t index = std::min(block * blockSize, m_values.size()); // the last block may be short
        while (index < m_values.size() && Sum(m_values[index]) <= amount)
            amount -= Sum(m_values[index++]);
        return index;
    }

private:
    static std::size_t lowestBit(std::size_t node) { return node & (~node + 1); }
    std::size_t blockCount() const { return (m_values.size() + blockSize - 1) / blockSize; }
    Sum blockSum(std::size_t block) const
    {
        Sum sum{};
        const std::size_t end = std::min(m_values.size(), (block + 1) * blockSize);
        for (std::size_t index = block * blockSize; index < end; ++index)
            sum += Sum(m_values[index]);
        return sum;
    }

    std::vector<Value> m_values;
    std::vector<Sum> m_tree; // 1-based, one node per block
};

} // namespace Platform
