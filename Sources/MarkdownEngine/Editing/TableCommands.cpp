/*
 * Builds new pipe tables as text edits, reads the table around a caret into a rectangular grid,
 * and splits, tests, unescapes and pads single rows and cells. Two readings of a table live side
 * by side: placing a new one asks the block pass where an existing table ends, while reading a
 * shape goes by line tests alone. Both ways of splitting a row share one walk, so they agree on
 * which pipes divide cells. No state is kept between calls.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>
#include <Platform/Core/Strings.h>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

enum class CellSplit { contents, editing };

// One walk for both readings of a row: for contents an unescaped backslash is
// dropped and the cells trimmed; for editing every character stays.
QList<QString> splitCells(QStringView line, CellSplit split)
{
    // For "| a\|b | c |" the pieces are "", " a|b ", " c " and "" for contents, which end as "a|b"
    // and "c"; for editing the first cell stays " a\|b ".
    QList<QString> cells;
    QString current;
    bool escaped = false;
    for (const QChar character : line) {
        if (escaped) {
            current.append(character);
            escaped = false;
        } else if (character == u'\\') {
            escaped = true;
            if (split == CellSplit::editing)
                current.append(character);
        } else if (character == u'|') {
            cells.append(current);
            current.clear();
        } else {
            current.append(character);
        }
    }
    cells.append(current);
    // At most one blank piece goes from each side, the one outside the outer pipe, so "| | a |"
    // keeps its empty first cell. A blank line is a single piece and leaves no cells, hence the
    // check before looking at the back.
    if (Platform::trimmedWhitespace(cells.front()).isEmpty())
        cells.removeFirst();
    if (!cells.isEmpty() && Platform::trimmedWhitespace(cells.back()).isEmpty())
        cells.removeLast();
    if (split == CellSplit::contents)
        for (QString& cell : cells)
            cell = Platform::trimmedWhitespace(cell).toString();
    return cells;
}

QList<QString> splitRow(QStringView line)
{
    return splitCells(Platform::trimmedWhitespace(line), CellSplit::contents);
}

// A line's text without the CR of a CRLF ending, which a split at line feeds
// leaves behind; it is no cell.
QStringView withoutCarriageReturn(QStringView piece)
{
    return piece.endsWith(u'\r') ? piece.chopped(1) : piece;
}

QString tableLeadingBoundary(QStringView before)
{
    // The breaks needed for a blank line above the table: "abc" before it gives two, "abc\n" gives
    // one, "abc\n\n" gives none.
    if (before.isEmpty())
        return QString();
    if (!EditingText::lineTextBefore(before, before.size()).isEmpty())
        return u"\n\n"_qs;
    const TextRange lastLine = Platform::lineRange(before, before.size() - 1);
    return EditingText::isBlank(before.sliced(lastLine.location, lastLine.length)) ? QString() : u"\n"_qs;
}

QString tableTrailingBoundary(QStringView after)
{
    // The table text ends without a break, so one is needed even at the end of the note; a second
    // makes a blank line when text follows directly.
    if (after.isEmpty())
        return u"\n"_qs;
    const TextRange firstLine = Platform::lineRange(after, 0);
    return EditingText::isBlank(after.sliced(firstLine.location, firstLine.length)) ? u"\n"_qs : u"\n\n"_qs;
}

// Every line of a parsed table has a pipe and the block covers whole lines
// (split at line feeds), so a caret whose line has none is in no table: the
// usual case needs no parse of the whole note.
bool mayBeInTable(QStringView text, qsizetype caret)
{
    const TextRange line = Platform::lineRange(text, caret, Platform::LineEnds::LineFeed);
    return text.sliced(line.location, line.length).contains(u'|');
}

// The end of the top-level table block holding the caret.
std::optional<qsizetype> tableEndAt(const QString& text, qsizetype caret)
{
    if (!mayBeInTable(text, caret))
        return std::nullopt;
    // The block pass gives the parse's blocks; their spans are not needed.
    const QList<MarkdownBlockPointer> blocks = BlockTokenizer(text, MarkdownParseOptions()).parseBlocks();
    for (const MarkdownBlockPointer& block : blocks) {
        // Blocks come in text order, so none after this one can hold the caret.
        if (block->range().location > caret)
            break;
        // The end is exclusive: a caret exactly there stands after the table. Tables inside quotes
        // or lists are passed over.
        if (block->kind().isTable() && block->quoteDepth() == 0 && block->listDepth() == 0
            && block->range().end() > caret)
            return block->range().end();
    }
    return std::nullopt;
}

} // namespace

// Only the selection's start counts, and selected text is not replaced by the table. `rows` counts
// body rows, so 2 gives four lines with the header and separator; both counts are raised to at
// least 1.
Edit table(const QString& text, TextRange selection, int rows, int columns)
{
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    const TextRange line = Platform::lineRange(text, caret);
    const qsizetype columnCount = std::max(columns, 1);
    const qsizetype rowCount = std::max(rows, 1);

    auto tableLine = [&](const QString& cell) {
        QStringList cells;
        for (qsizetype column = 0; column < columnCount; ++column)
            cells.append(cell);
        return u"| "_qs + cells.join(u" | ") + u" |"_qs;
    };
    // Three spaces match the width of "---", so the pipes of all lines stand under each other.
    const QString header = tableLine(u"   "_qs);
    QStringList lines{header, tableLine(u"---"_qs)};
    for (qsizetype row = 0; row < rowCount; ++row)
        lines.append(header);
    const QString tableText = lines.join(u'\n');

    // A blank line is replaced by the table. Otherwise it goes below the caret's line, or below
    // the whole table the caret is in, which would be cut in two by an insertion after its line.
    TextRange insertion{line.end(), 0};
    if (EditingText::isBlank(QStringView(text).sliced(line.location, line.length)))
        insertion = line;
    else if (const std::optional<qsizetype> tableEnd = tableEndAt(text, caret))
        insertion = TextRange{*tableEnd, 0};

    const QString leading = tableLeadingBoundary(QStringView(text).first(insertion.location));
    const QString trailing = tableTrailingBoundary(QStringView(text).sliced(insertion.end()));
    // The 2 steps over "| ", leaving the caret in the first header cell.
    return Edit{EditingText::replacing(text, insertion, leading + tableText + trailing),
                TextRange{insertion.location + leading.size() + 2, 0}};
}

// Grows from the caret's line up and down while the neighbours pass isTableLine, so the range is
// whole lines. The rows it returns are of equal width, with one alignment for each column.
std::optional<TableShape> tableShape(QStringView text, TextRange selection)
{
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    const TextRange caretLine = Platform::lineRange(text, caret);
    if (!isTableLine(text.sliced(caretLine.location, caretLine.length)))
        return std::nullopt;

    qsizetype start = caretLine.location;
    qsizetype end = caretLine.end();
    while (start > 0) {
        // One unit before a line's start lies in the line above, its break included.
        const TextRange line = Platform::lineRange(text, start - 1);
        if (!isTableLine(text.sliced(line.location, line.length)))
            break;
        start = line.location;
    }
    while (end < text.size()) {
        const TextRange line = Platform::lineRange(text, end);
        if (!isTableLine(text.sliced(line.location, line.length)))
            break;
        end = line.end();
    }

    TableShape shape;
    shape.range = TextRange::fromBounds(start, end);
    for (const QStringView piece : text.sliced(start, end - start).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QString> cells = splitRow(withoutCarriageReturn(piece));
        if (cells.isEmpty())
            continue;
        // A separator row counts wherever it stands and never lands in the rows; with several, the
        // last one gives the alignments.
        if (isSeparatorRow(cells))
            shape.alignments = cells;
        else
            shape.rows.append(cells);
    }
    if (shape.rows.isEmpty())
        return std::nullopt;

    // The widest row sets the width, separator not counted: rows of 3 and 2 cells give width 3,
    // and the second gains an empty cell.
    qsizetype width = 0;
    for (const QList<QString>& row : shape.rows)
        width = std::max(width, row.size());
    for (QList<QString>& row : shape.rows)
        while (row.size() < width)
            row.append(QString());
    while (shape.alignments.size() < width)
        shape.alignments.append(u"---"_qs);
    // The loop above only fills up; this cuts a separator row that has more cells than the widest
    // row.
    shape.alignments.resize(width);
    return shape;
}

// One outer pipe is enough: "a | b |" passes, "a | b" does not. Line breaks are trimmed as well,
// since callers pass lines with theirs.
bool isTableLine(QStringView line)
{
    const QStringView trimmed = Platform::trimmedWhitespaceAndNewlines(line);
    return trimmed.startsWith(u'|') || trimmed.endsWith(u'|');
}

// Each cell needs at least one dash and nothing but dashes and colons around it: ":-:" passes, ":"
// and an empty cell fail.
bool isSeparatorRow(const QList<QString>& cells)
{
    if (cells.isEmpty())
        return false;
    for (const QString& cell : cells) {
        const QStringView trimmed = Platform::trimmedWhitespace(cell);
        if (!trimmed.contains(u'-'))
            return false;
        for (const QChar c : trimmed)
            if (c != u'-' && c != u':')
                return false;
    }
    return true;
}

QList<QString> rawCells(QStringView line)
{
    return splitCells(line, CellSplit::editing);
}

// The unit after a backslash is kept whatever it is, so "\\" becomes one backslash; a lone
// backslash at the end stays.
QString unescaped(QStringView cell)
{
    QString result;
    result.reserve(cell.size());
    for (qsizetype index = 0; index < cell.size(); ++index) {
        if (cell[index] == u'\\' && index + 1 < cell.size())
            ++index;
        result.append(cell[index]);
    }
    return result;
}

// Width is counted in graphemes, not UTF-16 units. An odd space goes to the right: "ab" in width 5
// gets one before and two after. Text already too wide is left uncut.
QString padded(QStringView text, qsizetype width)
{
    const qsizetype spare = std::max<qsizetype>(width - Platform::graphemeCount(text), 0);
    return QString(spare / 2, u' ').append(text).append(QString(spare - spare / 2, u' '));
}

} // namespace MarkdownEngine::MarkdownEditingCommands
