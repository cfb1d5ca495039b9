#pragma once

#include <cstddef>
#include <vector>

namespace Platform {

// Running totals over a list of values (a Fenwick tree): changing one value and
// asking for the total before an index both cost O(log n), so paragraph
// offsets and heights follow an edit without walking the note.
template <typename T> class PrefixSums {
public:
    void assign(const std::vector<T>& values)
    {
        m_values = values;
        m_tree.assign(values.size() + 1, T{});
        for (std::size_t index = 0; index < values.size(); ++index) {
            m_tree[index + 1] += values[index];
            const std::size_t parent = (index + 1) + ((index + 1) & (~(index + 1) + 1));
            if (parent <= values.size())
                m_tree[parent] += m_tree[index + 1];
        }
    }

    std::size_t size() const { return m_values.size(); }
    const T& value(std::size_t index) const { return m_values[index]; }

    void set(std::size_t index, T value)
    {
        const T delta = value - m_values[index];
        m_values[index] = value;
        for (std::size_t node = index + 1; node < m_tree.size(); node += node & (~node + 1))
            m_tree[node] += delta;
    }

    // The sum of the first count values.
    T prefix(std::size_t count) const
    {
        T sum{};
        for (std::size_t node = count; node > 0; node -= node & (~node + 1))
            sum += m_tree[node];
        return sum;
    }
    T total() const { return prefix(m_values.size()); }

    // The index of the value whose span [prefix(i), prefix(i + 1)) holds the
    // amount; size() when the amount lies at or past the total.
    std::size_t find(T amount) const
    {
        std::size_t position = 0;
        std::size_t step = 1;
        while (step * 2 <= m_values.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (position + step < m_tree.size() && m_tree[position + step] <= amount) {
                position += step;
                amount -= m_tree[position];
            }
        }
        return position;
    }

private:
    std::vector<T> m_values;
    std::vector<T> m_tree; // 1-based
};

} // namespace Platform
