#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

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

struct MarkdownTable {
    TextRange range;
    // One per column: the column count.
    QList<MarkdownTableAlignment> alignments;
    // The content of the delimiter row.
    TextRange separatorRange;
    // Header row first; every row has exactly columnCount() cells.
    QList<QList<MarkdownTableCell>> rows;
    // The content of every table line, delimiter row included: index 0 the
    // header, 1 the delimiter row, i + 1 for rows[i] when i >= 1.
    QList<TextRange> rowRanges;

    qsizetype columnCount() const { return alignments.size(); }
    QList<QList<MarkdownTableCell>> bodyRows() const { return rows.mid(1); }

    friend bool operator==(const MarkdownTable&, const MarkdownTable&) = default;
};

} // namespace MarkdownEngine
