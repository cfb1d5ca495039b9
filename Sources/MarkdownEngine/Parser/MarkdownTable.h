#pragma once

#include "ParseMemory.h"
#include "TextRangeList.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace MarkdownEngine {

using Platform::TextRange;

enum class MarkdownTableAlignment { none, left, center, right };

// The alignment a delimiter cell asks for (":-:" center, ":-" left, "-:" right).
MarkdownTableAlignment markdownTableAlignment(QStringView delimiter);
// The delimiter cell written for an alignment ("---", ":--", ":--:", "--:").
QString marker(MarkdownTableAlignment alignment);
// The CSS text-align value used by HTML export.
QString cssValue(MarkdownTableAlignment alignment);

struct MarkdownTableCell {
    // The cell's text with the spaces around it trimmed; a cell added to fill
    // a short row is empty at the end of the row's content.
    TextRange range;
    int column = 0;
    // 0 for the header row, 1 for the first body row.
    int row = 0;
    bool isHeader = false;
    MarkdownTableAlignment alignment = MarkdownTableAlignment::none;

    friend bool operator==(const MarkdownTableCell&, const MarkdownTableCell&) = default;
};

// The rows of a table, each as many cells as the table has columns, held
// one row after another in a single list of the parses' memory: a table of
// many short rows would otherwise hold a heap list per row, and one large
// heap list is memory the system hands over afresh on every parse. Reads as
// a list of rows, each row a list of its cells.
class MarkdownTableRows {
public:
    // One row's cells, read as a list.
    class Row {
    public:
        Row(const MarkdownTableCell* cells, qsizetype size)
            : m_cells(cells)
            , m_size(size)
        {
        }
        qsizetype size() const { return m_size; }
        bool isEmpty() const { return m_size == 0; }
        const MarkdownTableCell& operator[](qsizetype column) const { return m_cells[column]; }
        const MarkdownTableCell& first() const { return m_cells[0]; }
        const MarkdownTableCell& last() const { return m_cells[m_size - 1]; }
        const MarkdownTableCell* begin() const { return m_cells; }
        const MarkdownTableCell* end() const { return m_cells + m_size; }

    private:
        const MarkdownTableCell* m_cells;
        qsizetype m_size;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Row;

        const_iterator() = default;
        const_iterator(const MarkdownTableCell* cell, qsizetype columns)
            : m_cell(cell)
            , m_columns(columns)
        {
        }
        Row operator*() const { return Row(m_cell, m_columns); }
        const_iterator& operator++()
        {
            m_cell += m_columns;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const MarkdownTableCell* m_cell = nullptr;
        qsizetype m_columns = 0;
    };

    MarkdownTableRows() = default;
    explicit MarkdownTableRows(qsizetype columns)
        : m_columns(columns)
    {
    }

    qsizetype columnCount() const { return m_columns; }
    qsizetype size() const { return m_columns > 0 ? qsizetype(m_cells.size()) / m_columns : 0; }
    bool isEmpty() const { return size() == 0; }
    Row operator[](qsizetype row) const { return Row(m_cells.data() + row * m_columns, m_columns); }
    Row at(qsizetype row) const { return (*this)[row]; }
    Row first() const { return (*this)[0]; }
    Row last() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(m_cells.data(), m_columns); }
    const_iterator end() const { return const_iterator(m_cells.data() + size() * m_columns, m_columns); }

    // Every cell, row after row; changing them (moving their ranges) keeps
    // the rows as they are.
    using Cells = ParseMemory::Vector<MarkdownTableCell>;
    const Cells& cells() const { return m_cells; }
    Cells& cells() { return m_cells; }
    void reserve(qsizetype rows) { m_cells.reserve(size_t(rows * m_columns)); }

    friend bool operator==(const MarkdownTableRows&, const MarkdownTableRows&) = default;

private:
    qsizetype m_columns = 0;
    Cells m_cells;
};

// The content range of every line of a table, in the parses' memory for
// the same reason as the cells. Reads as a list of ranges.
class MarkdownTableLines {
public:
    qsizetype size() const { return qsizetype(m_ranges.size()); }
    bool isEmpty() const { return m_ranges.empty(); }
    const TextRange& operator[](qsizetype index) const { return m_ranges[size_t(index)]; }
    const TextRange& at(qsizetype index) const { return m_ranges[size_t(index)]; }
    const TextRange* begin() const { return m_ranges.data(); }
    const TextRange* end() const { return m_ranges.data() + m_ranges.size(); }
    TextRange* begin() { return m_ranges.data(); }
    TextRange* end() { return m_ranges.data() + m_ranges.size(); }
    void append(TextRange range) { m_ranges.push_back(range); }
    void reserve(qsizetype count) { m_ranges.reserve(size_t(count)); }

    friend bool operator==(const MarkdownTableLines&, const MarkdownTableLines&) = default;
    friend bool operator==(const MarkdownTableLines& lines, const TextRangeList& list)
    {
        return std::equal(lines.begin(), lines.end(), list.begin(), list.end());
    }

private:
    ParseMemory::Vector<TextRange> m_ranges;
};

struct MarkdownTable {
    TextRange range;
    // One per column: the column count.
    QList<MarkdownTableAlignment> alignments;
    // The content of the delimiter row.
    TextRange separatorRange;
    // Header row first; every row has exactly columnCount() cells.
    MarkdownTableRows rows;
    // The content of every table line, delimiter row included: index 0 the
    // header, 1 the delimiter row, i + 1 for rows[i] when i >= 1.
    MarkdownTableLines rowRanges;

    qsizetype columnCount() const { return alignments.size(); }
    MarkdownTableRows bodyRows() const
    {
        MarkdownTableRows body(rows.columnCount());
        const auto& cells = rows.cells();
        body.cells().assign(cells.begin() + std::min(qsizetype(cells.size()), rows.columnCount()), cells.end());
        return body;
    }

    friend bool operator==(const MarkdownTable&, const MarkdownTable&) = default;
};

} // namespace MarkdownEngine
