/*
 * Edits a pipe table held in plain text, and steps the caret through its cells. An edit runs in a
 * fixed order: make reads the block into lines and places the caret as a row and column, apply or
 * realigning changes the lines, then markdown gives the new text and caretOffset the new caret.
 * Row 0 stands for the header and body rows count from 1, so the separator has no row number of
 * its own. An empty optional means that nothing is edited.
 */
#include "MarkdownTableSource.h"

#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace MarkdownEngine {

using Platform::TextRange;
namespace Commands = MarkdownEditingCommands;

namespace {

} // namespace

// Reads a block of lines as a table and turns the caret's text offset into a row and column. Gives
// nothing when there are fewer than two lines or a line has no outer pipe.
std::optional<MarkdownTableSource> MarkdownTableSource::make(const QString& text, TextRange block, qsizetype caret,
                                                             std::optional<MarkdownTableCommand> command)
{
    block = EditingText::clamped(block, text.size());
    // A block that ends in a line break splits into one empty piece too many, which is dropped so
    // that it does not count as a row. An empty block ends up with no pieces and fails the size
    // check.
    QList<QStringView> pieces = QStringView(text).sliced(block.location, block.length).split(u'\n');
    if (pieces.back().isEmpty())
        pieces.removeLast();
    if (pieces.size() < 2)
        return std::nullopt;

    MarkdownTableSource source;
    source.range = block;
    source.command = command;
    // The first line decides the break that markdown() writes between the lines, so a table with
    // mixed breaks comes out with one kind.
    if (pieces.front().endsWith(u'\r'))
        source.lineBreak = u"\r\n"_qs;
    // The real length of each break is kept because lineBreak may differ from it, and finding the
    // caret below needs offsets that match the text as it stands.
    QList<qsizetype> breakLengths;
    for (QStringView piece : pieces) {
        const Platform::TextRange kept = Platform::trimmedRange(piece, Platform::Unicode::isWhitespaceOrNewline);
        const QStringView trimmed = piece.sliced(kept.location, kept.length);
        // One outer pipe is enough: "a | b |" passes, while "a | b" makes the whole block no
        // table.
        if (!trimmed.startsWith(u'|') && !trimmed.endsWith(u'|'))
            return std::nullopt;
        // A CRLF's CR belongs to the break, not to the last cell.
        const bool carriageReturn = piece.endsWith(u'\r');
        if (carriageReturn)
            piece.chop(1);
        breakLengths.append(carriageReturn ? 2 : 1);
        source.lines.append(Line{piece.toString(), Commands::rawCells(piece)});
    }

    qsizetype lineStart = block.location;
    qsizetype caretLine = source.lines.size() - 1;
    for (qsizetype index = 0; index < source.lines.size(); ++index) {
        if (lineStart + source.lines[index].raw.size() >= caret) {
            caretLine = index;
            break;
        }
        lineStart += source.lines[index].raw.size() + breakLengths[index];
    }
    const QString& raw = source.lines[caretLine].raw;
    // A caret between CR and LF falls to the next line with an offset of -1, which the clamp turns
    // into 0.
    const qsizetype offset = std::clamp<qsizetype>(caret - lineStart, 0, raw.size());

    if (const std::optional<qsizetype> separator = source.separatorIndex())
        source.row = caretLine > *separator ? caretLine - *separator : 0;
    else
        source.row = caretLine >= 2 ? caretLine - 1 : 0;
    // The appended pipe closes the cell that holds the caret.
    const qsizetype cells = Commands::rawCells(QString(raw.first(offset) + u'|')).size();
    // With the caret after the b of "| a | b |", the text before it plus a pipe has two cells, so
    // the column is 1. Before the first pipe there are no cells, and the lower bound gives 0.
    source.column = std::max<qsizetype>(cells - 1, 0);
    return source;
}

// The widest line counts, the separator included, so rows with fewer cells are possible and
// callers must check a line's own size before they index it.
qsizetype MarkdownTableSource::columnCount() const
{
    qsizetype count = 0;
    for (const Line& line : lines)
        count = std::max(count, line.cells.size());
    return count;
}

// The first match wins: a later row made of dashes is treated as a body row.
std::optional<qsizetype> MarkdownTableSource::separatorIndex() const
{
    for (qsizetype index = 0; index < lines.size(); ++index)
        if (Commands::isSeparatorRow(lines[index].cells))
            return index;
    return std::nullopt;
}

// Falls back to the second line when no line is a separator, in step with realigning, which writes
// the cells back to that same line.
QList<QString> MarkdownTableSource::separatorCells() const
{
    if (const std::optional<qsizetype> separator = separatorIndex())
        return lines[*separator].cells;
    return lines.size() > 1 ? lines[1].cells : QList<QString>();
}

qsizetype MarkdownTableSource::lineIndex(qsizetype forRow) const
{
    if (forRow == 0)
        return 0;
    const qsizetype last = std::max<qsizetype>(lines.size() - 1, 0);
    if (const std::optional<qsizetype> separator = separatorIndex())
        return std::min(*separator + forRow, last);
    return std::min(forRow + 1, last);
}

// The last line gets no break here; editTable adds the one that the old text had, if it had one.
QString MarkdownTableSource::markdown() const
{
    QString result;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0)
            result.append(lineBreak);
        result.append(lines[index].raw);
    }
    return result;
}

// Counts in the text as it will be after the edit: the table still starts at range.location, but
// its lines are now joined by lineBreak. In "| a | b |", column 1 is the second pipe at index 4,
// so the caret goes to 5. With no lines left it is the place where the table stood.
qsizetype MarkdownTableSource::caretOffset(qsizetype forRow, qsizetype forColumn) const
{
    if (lines.isEmpty())
        return range.location;
    const qsizetype target = lineIndex(forRow);
    qsizetype start = range.location;
    for (qsizetype index = 0; index < target; ++index)
        start += lines[index].raw.size() + lineBreak.size();
    const QString& raw = lines[target].raw;
    // Every pipe counts here, escaped or not.
    qsizetype pipes = 0;
    for (qsizetype index = 0; index < raw.size(); ++index) {
        if (raw[index] != u'|')
            continue;
        if (pipes == forColumn)
            return start + index + 1;
        ++pipes;
    }
    // Too few pipes: the line's end, so the caret never leaves the table.
    return start + raw.size();
}

// Builds the raw text from the cells so that the two always agree. The cells bring their own
// padding, and a line's former indentation is not kept.
MarkdownTableSource::Line MarkdownTableSource::rebuilt(QList<QString> cells)
{
    QString raw = u"|"_qs;
    for (const QString& cell : cells)
        raw += cell + u'|';
    return Line{raw, std::move(cells)};
}

// Five blanks are the narrowest cell that realigning writes: a width of 3 with one space on each
// side.
MarkdownTableSource::Line MarkdownTableSource::emptyRow(qsizetype width)
{
    return rebuilt(QList<QString>(width, u"     "_qs));
}

// Takes over the new lines and the caret's new place, and returns true so that the editing methods
// can end with it.
bool MarkdownTableSource::commit(QList<Line> newLines, qsizetype newRow, qsizetype newColumn)
{
    lines = std::move(newLines);
    row = lines.isEmpty() ? 0 : std::clamp<qsizetype>(newRow, 0, lines.size() - 1);
    // Must come after the lines are replaced, since columnCount() reads them. An emptied table
    // gives row 0 and column 0.
    column = std::clamp<qsizetype>(newColumn, 0, std::max<qsizetype>(columnCount() - 1, 0));
    return true;
}

// Runs the command stored by make and gives the cell where the caret should go. Without a command,
// or when the method refuses the change, there is no cell and the lines are as they were.
std::optional<MarkdownTableSource::Cell> MarkdownTableSource::apply()
{
    if (!command)
        return std::nullopt;
    using namespace MarkdownTableCommands;
    // The final branch takes whatever alternative the others leave, so a new command type needs
    // its own branch before it or it would move the column right.
    const bool applied = std::visit(
        [this](const auto& which) {
            using Case = std::decay_t<decltype(which)>;
            if constexpr (std::is_same_v<Case, AlignColumn>)
                return aligning(which.alignment);
            else if constexpr (std::is_same_v<Case, InsertRowAbove>)
                return insertingRow(false);
            else if constexpr (std::is_same_v<Case, InsertRowBelow>)
                return insertingRow(true);
            else if constexpr (std::is_same_v<Case, DeleteRow>)
                return deletingRow();
            else if constexpr (std::is_same_v<Case, InsertColumnBefore>)
                return insertingColumn(false);
            else if constexpr (std::is_same_v<Case, InsertColumnAfter>)
                return insertingColumn(true);
            else if constexpr (std::is_same_v<Case, DeleteColumn>)
                return deletingColumn();
            else if constexpr (std::is_same_v<Case, MoveRowUp>)
                return movingRow(-1);
            else if constexpr (std::is_same_v<Case, MoveRowDown>)
                return movingRow(1);
            else if constexpr (std::is_same_v<Case, MoveColumnLeft>)
                return movingColumn(-1);
            else
                return movingColumn(1);
        },
        static_cast<const MarkdownTableCommand::variant&>(*command));
    if (!applied)
        return std::nullopt;
    return Cell{row, column};
}

// Puts an empty row above or below the caret's row and moves the caret to it, in the same column.
bool MarkdownTableSource::insertingRow(bool below)
{
    const qsizetype width = columnCount();
    if (width < 1)
        return false;
    const std::optional<qsizetype> separator = separatorIndex();
    qsizetype index = 0;
    if (row > 0)
        index = lineIndex(row) + (below ? 1 : 0);
    else
        // Above or below the header, a new row is the first body row.
        index = separator ? *separator + 1 : 2;
    index = std::min(index, lines.size());
    QList<Line> newLines = lines;
    newLines.insert(index, emptyRow(width));
    return commit(std::move(newLines), std::max<qsizetype>(index - separator.value_or(1), 1), column);
}

// Deletes the caret's body row, or the header when the caret is in row 0.
bool MarkdownTableSource::deletingRow()
{
    QList<Line> newLines = lines;
    const qsizetype separator = separatorIndex().value_or(1);
    if (row > 0) {
        newLines.removeAt(lineIndex(row));
        // The row number stays, so the caret lands on the row that moved up. Deleting row 3 of
        // three body rows leaves two, and the caret goes to row 2.
        const qsizetype bodyRowsLeft = std::max<qsizetype>(newLines.size() - (separator + 1), 0);
        return commit(std::move(newLines), std::min(row, std::max<qsizetype>(bodyRowsLeft, 1)), column);
    }
    // Deleting the header promotes the first body row.
    const qsizetype firstBody = separator + 1;
    // The separator stays where it is, so the column alignments outlive the old header. With no
    // body row to promote, the whole table goes.
    if (firstBody < newLines.size()) {
        newLines[0] = rebuilt(newLines[firstBody].cells);
        newLines.removeAt(firstBody);
    } else {
        newLines.clear();
    }
    return commit(std::move(newLines), 0, column);
}

// Adds a blank column beside the caret's and puts the caret in it.
bool MarkdownTableSource::insertingColumn(bool after)
{
    const qsizetype width = columnCount();
    if (width < 1)
        return false;
    const qsizetype index = std::clamp<qsizetype>(column + (after ? 1 : 0), 0, width);
    QList<Line> newLines;
    for (const Line& line : lines) {
        QList<QString> cells = line.cells;
        // A row too short to reach the new column gets the cell at its end. The separator needs
        // dashes, because a blank cell would stop it from being one.
        cells.insert(std::min(cells.size(), index), Commands::isSeparatorRow(line.cells) ? u" --- "_qs : u"     "_qs);
        newLines.append(rebuilt(std::move(cells)));
    }
    return commit(std::move(newLines), row, index);
}

bool MarkdownTableSource::deletingColumn()
{
    const qsizetype width = columnCount();
    // Deleting the last remaining column deletes the table: no lines are left, and editTable
    // writes nothing in its place.
    if (width < 2)
        return commit({}, row, column);
    const qsizetype target = std::clamp<qsizetype>(column, 0, width - 1);
    QList<Line> newLines;
    for (const Line& line : lines) {
        // A line with a single cell is kept as it is, since without that cell just a bare pipe
        // would remain.
        if (line.cells.size() < 2) {
            newLines.append(line);
            continue;
        }
        QList<QString> cells = line.cells;
        cells.removeAt(std::min(cells.size() - 1, target));
        newLines.append(rebuilt(std::move(cells)));
    }
    // After the last of three columns is deleted, target 2 becomes column 1, the new last one.
    return commit(std::move(newLines), row, std::min(width - 2, target));
}

// Swaps the caret's body row with its neighbour, and the caret goes with it. The header stays put.
bool MarkdownTableSource::movingRow(int by)
{
    if (row == 0)
        return false;
    const std::optional<qsizetype> separator = separatorIndex();
    const qsizetype from = lineIndex(row);
    const qsizetype target = from + by;
    // A body row never trades places with the header or the separator.
    if ((separator && target <= *separator) || (!separator && target < 2) || target >= lines.size())
        return false;
    QList<Line> newLines = lines;
    newLines.swapItemsAt(from, target);
    return commit(std::move(newLines), separator ? target - *separator : target - 1, column);
}

// Swaps two columns in each line that has both. The separator's cells move too, so a column takes
// its alignment along.
bool MarkdownTableSource::movingColumn(int by)
{
    const qsizetype width = columnCount();
    const qsizetype from = std::clamp<qsizetype>(column, 0, std::max<qsizetype>(width - 1, 0));
    const qsizetype target = from + by;
    if (target < 0 || target >= width)
        return false;
    QList<Line> newLines;
    for (const Line& line : lines) {
        // A swap needs both cells, so a line that ends before the farther column is left
        // unchanged.
        if (line.cells.size() <= std::max(from, target)) {
            newLines.append(line);
            continue;
        }
        QList<QString> cells = line.cells;
        cells.swapItemsAt(from, target);
        newLines.append(rebuilt(std::move(cells)));
    }
    return commit(std::move(newLines), row, target);
}

// Sets the marker of the caret's column and lays out the whole table again. realigning has already
// changed the lines, so commit is called just to set the position.
bool MarkdownTableSource::aligning(MarkdownTableAlignment alignment)
{
    const qsizetype target = std::clamp<qsizetype>(column, 0, std::max<qsizetype>(columnCount() - 1, 0));
    realigning([&](qsizetype which) -> std::optional<MarkdownTableAlignment> {
        return which == target ? std::optional(alignment) : std::nullopt;
    });
    return commit(lines, row, target);
}

// Pads the cells of each column to a common width, after changing the separator markers that the
// override names. Without an override the markers stay as written. Rows short of cells are filled
// up to the full column count.
bool MarkdownTableSource::realigning(const AlignmentOverride& override)
{
    const qsizetype width = columnCount();
    QList<QString> separatorRow = separatorCells();
    if (override) {
        for (qsizetype index = 0; index < width && index < separatorRow.size(); ++index) {
            const std::optional<MarkdownTableAlignment> wanted = override(index);
            // A marker that already says the alignment keeps its own dashes.
            if (wanted && markdownTableAlignment(separatorRow[index]) != *wanted)
                separatorRow[index] = marker(*wanted);
        }
    }
    const std::optional<qsizetype> realSeparator = separatorIndex();
    const qsizetype separator = realSeparator.value_or(1);
    // Written back before the widths are measured and the rows padded, because the last loop reads
    // the separator's cells from lines.
    if (separator < lines.size())
        lines[separator] = rebuilt(separatorRow);

    QList<qsizetype> widths;
    for (qsizetype index = 0; index < width; ++index) {
        // No column is narrower than 3, the room that "---" takes. A cell counts its trimmed text
        // plus 2, so "name" asks for 6, while a separator marker counts without the extra 2.
        qsizetype columnWidth = 3;
        for (const Line& line : lines) {
            if (Commands::isSeparatorRow(line.cells))
                continue;
            // Widths are counted in graphemes, so a letter with a combining accent takes one place
            // and not two.
            columnWidth = std::max(columnWidth,
                                   index < line.cells.size()
                                       ? Platform::graphemeCount(Platform::trimmedWhitespace(line.cells[index])) + 2
                                       : qsizetype(3));
        }
        if (index < separatorRow.size())
            columnWidth
                = std::max(columnWidth, Platform::graphemeCount(Platform::trimmedWhitespace(separatorRow[index])));
        widths.append(columnWidth);
    }

    for (qsizetype at = 0; at < lines.size(); ++at) {
        // This refers to the line that is about to be replaced, so the new cells must be complete
        // before the assignment at the end of the loop.
        const Line& line = lines[at];
        QList<QString> cells;
        for (qsizetype index = 0; index < width; ++index) {
            // A separator short of cells gets dashes, not a blank cell that
            // would stop it being a separator.
            const QStringView missing = at == realSeparator ? u"---" : u"";
            const QStringView content
                = index < line.cells.size() ? Platform::trimmedWhitespace(line.cells[index]) : missing;
            cells.append(u' ' + Commands::padded(content, widths[index]) + u' ');
        }
        lines[at] = rebuilt(std::move(cells));
    }
    return true;
}

} // namespace MarkdownEngine

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// Reads the table at the caret, lets `change` edit it, and writes it back in
// place of the old one.
std::optional<Edit> editTable(const QString& text, TextRange selection, std::optional<MarkdownTableCommand> command,
                              const std::function<bool(MarkdownTableSource&)>& change)
{
    const std::optional<TableShape> shape = tableShape(text, selection);
    if (!shape)
        return std::nullopt;
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    std::optional<MarkdownTableSource> source = MarkdownTableSource::make(text, shape->range, caret, command);
    // The change may refuse, and then the text stays as it is. It also leaves the caret's new row
    // and column in the source, which are read further down.
    if (!source || !change(*source))
        return std::nullopt;

    QString replacement = source->markdown();
    // The old text's own last break is put back, or nothing if the table ended the text without
    // one. A deleted table gets no break, so no blank line remains in its place.
    if (!source->lines.isEmpty() && !shape->range.isEmpty()) {
        const Platform::LineBounds last = Platform::lineBounds(text, shape->range.end() - 1);
        replacement.append(QStringView(text).sliced(last.contentsEnd, last.end - last.contentsEnd));
    }
    const QString newText = EditingText::replacing(text, shape->range, replacement);
    const qsizetype offset = std::min(source->caretOffset(source->row, source->column), newText.size());
    return Edit{newText, TextRange{offset, 0}};
}

} // namespace

// Turns a refused command into false, so that editTable gives no edit rather than one that changes
// nothing.
std::optional<Edit> tableEdit(const QString& text, TextRange selection, const MarkdownTableCommand& command)
{
    return editTable(text, selection, command, [](MarkdownTableSource& source) { return source.apply().has_value(); });
}

namespace {

// The cells of a row as ranges of the line, split as `rawCells` splits
// them: at unescaped pipes, blank outer pieces dropped.
QList<TextRange> cellRanges(QStringView line)
{
    // "| a | b |" splits into four pieces: an empty one before the first pipe, 1 to 4, 5 to 8, and
    // an empty one after the last. Dropping the outer two leaves the cells at 1 and 5, each 3
    // long.
    QList<TextRange> cells;
    qsizetype start = 0;
    bool escaped = false;
    for (qsizetype index = 0; index < line.size(); ++index) {
        // A backslash takes the next character with it, whatever it is: "\|" stays inside the
        // cell, while after two backslashes a pipe splits again.
        if (escaped)
            escaped = false;
        else if (line[index] == u'\\')
            escaped = true;
        else if (line[index] == u'|') {
            cells.append(TextRange::fromBounds(start, index));
            start = index + 1;
        }
    }
    cells.append(TextRange::fromBounds(start, line.size()));
    const auto blank = [&](const TextRange& cell) {
        return Platform::trimmedWhitespace(line.sliced(cell.location, cell.length)).isEmpty();
    };
    if (blank(cells.front()))
        cells.removeFirst();
    // A blank line has just one piece, which may already be gone, so the list is checked before
    // its back is read.
    if (!cells.isEmpty() && blank(cells.back()))
        cells.removeLast();
    return cells;
}

// The cell's contents without its padding; an empty cell gives the place
// one space in from its opening pipe.
TextRange cellContents(QStringView line, TextRange cell)
{
    const QStringView inside = line.sliced(cell.location, cell.length);
    const TextRange kept = Platform::trimmedRange(inside, [](char32_t c) { return c == u' ' || c == u'\t'; });
    // A cell of five blanks that starts at 1 gives an empty range at 2. In "||" the cell has no
    // room, so the place is right after the opening pipe.
    if (kept.length == 0)
        return {cell.location + std::min<qsizetype>(cell.length, 1), 0};
    return {cell.location + kept.location, kept.length};
}

// The offsets are absolute and belong to the text before any edit.
struct CaretLine {
    // Where each line of the table starts in the note (a CRLF's CR is in the
    // line's break, not in its raw text).
    QList<qsizetype> starts;
    // The line that holds the caret.
    qsizetype line = 0;
};

// Follows the rule of make for the caret's line, but keeps where the lines start. It looks for
// line feeds in the text itself, so breaks of either length are counted right.
CaretLine caretLine(const QString& text, const TableShape& shape, const MarkdownTableSource& source, qsizetype caret)
{
    CaretLine result;
    for (qsizetype start = shape.range.location; result.starts.size() < source.lines.size();) {
        result.starts.append(start);
        const qsizetype feed = text.indexOf(u'\n', start);
        start = feed < 0 ? text.size() : feed + 1;
    }
    result.line = source.lines.size() - 1;
    for (qsizetype index = 0; index < source.lines.size(); ++index)
        if (result.starts[index] + source.lines[index].raw.size() >= caret) {
            result.line = index;
            break;
        }
    return result;
}

} // namespace

// Moves to the next or previous cell and selects its contents, so that typing replaces them. The
// text changes only when a forward step leaves the last row, which adds a new one. Gives nothing
// outside a table, inside a fence, or without a separator.
std::optional<Edit> tableCellStep(const QString& text, TextRange selection, bool forward)
{
    const std::optional<TableShape> shape = tableShape(text, selection);
    if (!shape || standsInFence(text, shape->range.location))
        return std::nullopt;
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    const std::optional<MarkdownTableSource> source = MarkdownTableSource::make(text, shape->range, caret, std::nullopt);
    if (!source)
        return std::nullopt;
    const std::optional<qsizetype> separator = source->separatorIndex();
    if (!separator)
        return std::nullopt;

    // A copy rather than const, because a new row's start is appended to the list below.
    auto [starts, line] = caretLine(text, *shape, *source, caret);
    const auto cellCount = [&](qsizetype index) { return cellRanges(source->lines[index].raw).size(); };
    // The separator's cells are no stops: a step from there goes to the first cell below it or the
    // last cell above it.
    const qsizetype column = line == *separator ? 0 : source->column;

    qsizetype targetLine = line;
    qsizetype targetColumn = 0;
    QString newText = text;
    if (forward) {
        qsizetype next = line + 1;
        // Skips the separator, so the header's last cell leads to the first body row, or to a new
        // row if there is none.
        if (next == *separator)
            ++next;
        if (line != *separator && column + 1 < cellCount(line)) {
            targetColumn = column + 1;
        } else if (next < source->lines.size()) {
            targetLine = next;
        } else {
            // A new empty row under the last, indented as the last is.
            const QString& last = source->lines.back().raw;
            qsizetype indent = 0;
            while (indent < last.size() && (last[indent] == u' ' || last[indent] == u'\t'))
                ++indent;
            const QString indentation = last.left(indent);
            QString row = indentation + u'|';
            // At least one cell is written, since the first one is read back below to place the
            // caret.
            for (qsizetype cell = 0; cell < std::max<qsizetype>(source->columnCount(), 1); ++cell)
                row += u"     |"_qs;
            // If the table's range takes in a break after the last row, the new row goes behind it
            // and brings its own. Otherwise the break comes first: with the last row ending the
            // text at 20 and a one-unit break, the new row starts at 21.
            const qsizetype lastEnd = starts.back() + last.size();
            const bool hasBreak = shape->range.end() > lastEnd;
            const qsizetype at = hasBreak ? shape->range.end() : lastEnd;
            newText.insert(at, hasBreak ? row + source->lineBreak : source->lineBreak + row);
            starts.append(hasBreak ? at : at + source->lineBreak.size());
            const QList<TextRange> cells = cellRanges(row);
            const TextRange contents = cellContents(row, cells.front());
            return Edit{newText, {starts.back() + contents.location, contents.length}};
        }
    } else {
        qsizetype previous = line - 1;
        if (previous == *separator)
            --previous;
        const qsizetype cells = cellCount(line);
        // Behind the closing pipe of a row with two cells the column is 2, so a step back gives
        // column 1, the row's last cell.
        if (line != *separator && column > 0 && cells > 0) {
            // When neither branch applies, the caret is in the header's first cell. It stays there
            // and the cell's contents are selected.
            targetColumn = std::min(column - 1, cells - 1);
        } else if (line == *separator || previous >= 0) {
            targetLine = line == *separator ? *separator - 1 : previous;
            targetColumn = std::max<qsizetype>(cellCount(targetLine) - 1, 0);
        }
        // A separator on the first line has nothing above it, which would give line -1.
        if (targetLine < 0)
            targetLine = 0;
    }
    const QString& raw = source->lines[targetLine].raw;
    const QList<TextRange> cells = cellRanges(raw);
    // A row that is a lone pipe has no cells, so the caret goes to the end of its line.
    if (cells.isEmpty())
        return Edit{newText, {starts[targetLine] + raw.size(), 0}};
    const TextRange contents = cellContents(raw, cells[std::min(targetColumn, cells.size() - 1)]);
    return Edit{newText, {starts[targetLine] + contents.location, contents.length}};
}

// Makes Return add a row under the caret's row rather than split it. Selected text is not
// replaced: the start of the selection alone decides the place. Gives nothing where an ordinary
// line break is wanted.
std::optional<Edit> tableNewline(const QString& text, TextRange selection)
{
    const std::optional<TableShape> shape = tableShape(text, selection);
    if (!shape || selection.end() > shape->range.end() || standsInFence(text, shape->range.location))
        return std::nullopt;
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    const MarkdownTableCommand below{MarkdownTableCommands::InsertRowBelow{}};
    const std::optional<MarkdownTableSource> source = MarkdownTableSource::make(text, shape->range, caret, below);
    if (!source)
        return std::nullopt;
    const std::optional<qsizetype> separator = source->separatorIndex();
    if (!separator)
        return std::nullopt;

    const auto [starts, line] = caretLine(text, *shape, *source, caret);
    const QString& raw = source->lines[line].raw;
    const qsizetype offset = caret - starts[line];
    // Before the header's first character a line break moves the whole
    // table down, and after the last row's closing pipe it opens a line
    // under the table (where a row typed by hand joins it): neither splits
    // a row.
    if (line == 0 && offset <= EditingText::leadingBlankCount(raw))
        return std::nullopt;
    const QStringView content = Platform::trimmedWhitespace(raw);
    // The content is a view into raw, so the pointer difference is the number of blanks before it.
    // In "| a |" an offset of 5 or more is behind the closing pipe.
    if (line == source->lines.size() - 1 && content.endsWith(u'|')
        && offset >= content.data() - raw.data() + content.size())
        return std::nullopt;
    // Return on an empty last row leaves the table, as on an empty list
    // item: the row becomes a blank line and the caret goes below it, so
    // what is typed next is set off from the table as every reader wants.
    const bool blankRow = std::ranges::all_of(
        source->lines[line].cells, [](const QString& cell) { return Platform::trimmedWhitespace(cell).isEmpty(); });
    // The row's text is replaced by one break, and the break that followed the row, if there was
    // one, now ends the line where the caret stands.
    if (line > *separator && line == source->lines.size() - 1 && blankRow)
        return Edit{EditingText::replacing(text, TextRange{starts[line], raw.size()}, source->lineBreak),
                    TextRange{starts[line] + source->lineBreak.size(), 0}};

    std::optional<Edit> edit = editTable(text, selection, below, [](MarkdownTableSource& table) {
        if (!table.apply())
            return false;
        // Set after apply, which keeps the caret's old column, and before editTable works out the
        // new offset from it.
        table.column = 0;
        return true;
    });
    // Into the new row's first cell, where Tab would put the caret: one
    // space in from its pipe.
    if (edit && edit->selection.location < edit->text.size() && edit->text[edit->selection.location] == u' ')
        ++edit->selection.location;
    return edit;
}

// Lays out the columns without changing an alignment. The row and column found by make stay, so
// the caret goes to the start of the cell it was in.
std::optional<Edit> tidyTable(const QString& text, TextRange selection)
{
    return editTable(text, selection, std::nullopt, [](MarkdownTableSource& source) { return source.realigning(); });
}

std::optional<Edit> alignTable(const QString& text, TextRange selection)
{
    return tidyTable(text, selection);
}

} // namespace MarkdownEngine::MarkdownEditingCommands
