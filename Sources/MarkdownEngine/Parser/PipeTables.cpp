// Pipe tables: delimiter rows, cells and the table recogniser.

#include "BlockTokenizer.h"

#include "ParserText.h"

namespace MarkdownEngine {

using namespace ParserText;

MarkdownTableAlignment markdownTableAlignment(QStringView delimiter)
{
    const QStringView cell = trimmed(delimiter);
    const bool leading = startsWith(cell, u":");
    const bool trailing = endsWith(cell, u":");
    if (leading && trailing)
        return MarkdownTableAlignment::center;
    if (leading)
        return MarkdownTableAlignment::left;
    if (trailing)
        return MarkdownTableAlignment::right;
    return MarkdownTableAlignment::none;
}

QString marker(MarkdownTableAlignment alignment)
{
    switch (alignment) {
    case MarkdownTableAlignment::none:
        return QStringLiteral("---");
    case MarkdownTableAlignment::left:
        return QStringLiteral(":--");
    case MarkdownTableAlignment::center:
        return QStringLiteral(":--:");
    case MarkdownTableAlignment::right:
        return QStringLiteral("--:");
    }
    return QStringLiteral("---");
}

QString cssValue(MarkdownTableAlignment alignment)
{
    switch (alignment) {
    case MarkdownTableAlignment::none:
    case MarkdownTableAlignment::left:
        return QStringLiteral("left");
    case MarkdownTableAlignment::center:
        return QStringLiteral("center");
    case MarkdownTableAlignment::right:
        return QStringLiteral("right");
    }
    return QStringLiteral("left");
}

std::optional<QList<MarkdownTableAlignment>> BlockTokenizer::tableAlignments(QStringView text, qsizetype limit)
{
    const QStringView row = trimmed(text);
    if (!contains(row, u'-') || !contains(row, u'|'))
        return std::nullopt;

    // Pieces between pipes; a leading and a trailing empty piece are dropped.
    qsizetype pieceCount = 1;
    for (QChar unit : row)
        if (unit == u'|')
            ++pieceCount;
    qsizetype first = 0;
    qsizetype last = pieceCount; // exclusive
    const qsizetype firstPipe = row.indexOf(u'|');
    const qsizetype lastPipe = row.lastIndexOf(u'|');
    if (trimmed(row.first(firstPipe)).isEmpty())
        ++first;
    if (first >= last)
        return std::nullopt;
    if (trimmed(row.sliced(lastPipe + 1)).isEmpty())
        --last;
    if (first >= last)
        return std::nullopt;
    if (last - first > limit)
        return std::nullopt;

    QList<MarkdownTableAlignment> alignments;
    alignments.reserve(last - first);
    qsizetype pieceStart = 0;
    for (qsizetype piece = 0; piece < pieceCount; ++piece) {
        qsizetype pieceEnd = row.indexOf(u'|', pieceStart);
        if (pieceEnd < 0)
            pieceEnd = row.size();
        if (piece >= first && piece < last) {
            const QStringView cell = trimmed(row.sliced(pieceStart, pieceEnd - pieceStart));
            qsizetype characters = 0;
            bool leading = false;
            bool trailing = false;
            for (QChar unit : cell) {
                if (unit == u' ')
                    continue;
                if (unit != u'-' && unit != u':')
                    return std::nullopt;
                if (characters == 0)
                    leading = unit == u':';
                trailing = unit == u':';
                ++characters;
            }
            if (characters == 0)
                return std::nullopt;
            if (leading && trailing)
                alignments.append(MarkdownTableAlignment::center);
            else if (leading)
                alignments.append(MarkdownTableAlignment::left);
            else if (trailing)
                alignments.append(MarkdownTableAlignment::right);
            else
                alignments.append(MarkdownTableAlignment::none);
        }
        pieceStart = pieceEnd + 1;
    }
    return alignments;
}

namespace {

// Calls `cell` with the bounds (in `content`) of each cell of a table line,
// spaces trimmed, until it answers false: cells end at a pipe no backslash
// stands before, and at the line's end unless a pipe ended the line.
template <typename Cell> void forEachTableCell(QStringView content, Cell&& cell)
{
    qsizetype cellStart = 0;
    qsizetype firstVisible = 0;
    while (firstVisible < content.size() && (content[firstVisible] == u' ' || content[firstVisible] == u'\t'))
        ++firstVisible;
    if (firstVisible < content.size() && content[firstVisible] == u'|')
        cellStart = firstVisible + 1;

    for (qsizetype position = cellStart; position <= content.size(); ++position) {
        position = indexOf(content, position, u'|');
        const bool atEnd = position == content.size();
        if (!atEnd && position > 0 && content[position - 1] == u'\\')
            continue;
        if (atEnd && cellStart >= content.size())
            break;
        qsizetype end = position;
        while (end > cellStart && content[end - 1] == u' ')
            --end;
        qsizetype start = cellStart;
        while (start < end && content[start] == u' ')
            ++start;
        if (!cell(start, end))
            return;
        cellStart = position + 1;
    }
}

} // namespace

qsizetype BlockTokenizer::tableCellCount(QStringView content)
{
    qsizetype count = 0;
    forEachTableCell(content, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

namespace {

// Appends the cells of one table line to `cells`, exactly alignments.size()
// of them; `text` is the whole note.
void appendTableCells(MarkdownTableRows::Cells& cells, TextRange range, QStringView text,
                      const QList<MarkdownTableAlignment>& alignments, int row, bool isHeader)
{
    const QStringView content = text.sliced(range.location, range.length);
    const qsizetype columns = alignments.size();
    qsizetype column = 0;
    // Cells past the column count would be dropped: stop making them.
    if (columns > 0)
        forEachTableCell(content, [&](qsizetype start, qsizetype end) {
            cells.push_back(MarkdownTableCell{TextRange{range.location + start, end - start}, int(column), row,
                                              isHeader, alignments[column]});
            return ++column < columns;
        });
    for (; column < columns; ++column)
        cells.push_back(MarkdownTableCell{TextRange{range.end(), 0}, int(column), row, isHeader, alignments[column]});
}

} // namespace

QList<MarkdownTableCell> BlockTokenizer::tableCells(TextRange range, QStringView text,
                                                    const QList<MarkdownTableAlignment>& alignments, int row,
                                                    bool isHeader)
{
    MarkdownTableRows::Cells cells;
    cells.reserve(size_t(alignments.size()));
    appendTableCells(cells, range, text, alignments, row, isHeader);
    return QList<MarkdownTableCell>(cells.begin(), cells.end());
}

bool BlockTokenizer::opensTable(qsizetype index) const
{
    if (index + 1 >= lineCount())
        return false;
    // Asked of nearly every line of a paragraph: the line below tells most
    // of them at once, as a delimiter row starts with "|", "-" or ":".
    const SourceLine& delimiter = line(index + 1);
    if (delimiter.isBlank())
        return false;
    if (const char16_t first = delimiter.trimmed().front().unicode(); first != u'|' && first != u'-' && first != u':')
        return false;
    const SourceLine& header = line(index);
    if (delimiter.quoteDepth != header.quoteDepth || !contains(header.text, u'|'))
        return false;
    const std::optional<QList<MarkdownTableAlignment>> alignments
        = tableAlignments(delimiter.text, m_options.maxTableColumns);
    // A header of more or fewer cells than the delimiter row makes no table:
    // its text stays as it is written, nothing dropped.
    return alignments && tableCellCount(header.text) == alignments->size();
}

MarkdownBlockPointer BlockTokenizer::parseTable()
{
    if (!opensTable(m_cursor))
        return nullptr;
    const SourceLine& header = line(m_cursor);
    const SourceLine& delimiter = line(m_cursor + 1);
    std::optional<QList<MarkdownTableAlignment>> alignments
        = tableAlignments(delimiter.text, m_options.maxTableColumns);

    // Rows run to a blank line, a line without a pipe, a line of another
    // quote depth or a line that starts a block of its own. A line of text
    // right under a table is a paragraph, as the editor shows it, not a
    // row of one cell.
    qsizetype last = m_cursor + 1;
    while (last + 1 < lineCount()) {
        const SourceLine& next = line(last + 1);
        if (next.isBlank() || !contains(next.text, u'|') || next.quoteDepth != header.quoteDepth
            || startsNewBlock(next, last + 1, header.indent))
            break;
        ++last;
    }

    MarkdownTable table;
    table.range = TextRange::fromBounds(header.start, line(last).end());
    table.alignments = std::move(*alignments);
    table.separatorRange = delimiter.contentRange();
    table.rows = MarkdownTableRows(table.alignments.size());
    table.rows.reserve(last - m_cursor);
    table.rowRanges.reserve(last - m_cursor + 1);
    MarkdownTableRows::Cells& cells = table.rows.cells();
    appendTableCells(cells, header.contentRange(), m_view, table.alignments, 0, true);
    table.rowRanges.append(header.contentRange());
    table.rowRanges.append(delimiter.contentRange());
    int row = 1;
    for (qsizetype index = m_cursor + 2; index <= last; ++index, ++row) {
        const TextRange content = line(index).contentRange();
        appendTableCells(cells, content, m_view, table.alignments, row, false);
        table.rowRanges.append(content);
    }

    const qsizetype quoteDepth = header.quoteDepth;
    const TextRange range = table.range;
    TextRangeList markers;
    markers.reserve(table.rowRanges.size());
    for (const TextRange& rowRange : table.rowRanges)
        markers.append(rowRange);
    m_cursor = last + 1;
    return makeBlock(MarkdownBlockKinds::Table{std::move(table)}, range, range, std::move(markers),
                     QList<MarkdownBlockPointer>{}, quoteDepth);
}

} // namespace MarkdownEngine
