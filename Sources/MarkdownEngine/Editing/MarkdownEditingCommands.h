#pragma once

#include "MarkdownEditorCommand.h"

#include <MarkdownEngine/MarkdownCallout.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <optional>

// Every formatting and structural edit of the editor as a pure function of
// the note's whole text and a selection, both in UTF-16 units. A transform
// reads nothing but its arguments, keeps no state, never fails and may run
// on any thread; it gives the new whole text with the new selection, or
// nothing when it does not apply. Line-based transforms see a line as ending
// after LF, CR, CRLF, U+0085, U+2028 or U+2029, terminator included, and a
// line's leading white space as its run of spaces and tabs.
namespace MarkdownEngine::MarkdownEditingCommands {

using Platform::TextRange;

struct Edit {
    QString text;
    TextRange selection;

    // An empty text with a caret: what no transform ever returns (a
    // transform that does not apply gives no Edit at all).
    bool isNoop() const { return text.isEmpty() && selection.length == 0; }

    friend bool operator==(const Edit&, const Edit&) = default;
};

// --- Dispatch ---

// The Edit of the transform `command` names; the placeholder goes between
// inline markers of an empty selection.
std::optional<Edit> edit(const MarkdownEditorCommand& command, const QString& text, TextRange selection,
                         const QString& placeholder);
// The three disjoint groups of `edit`; each gives nothing for a command
// outside it.
std::optional<Edit> inlineEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection,
                               const QString& placeholder);
std::optional<Edit> blockEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection);
std::optional<Edit> structureEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection);

// --- Inline toggles ---

// Unwraps a selection that begins and ends with the markers, else unwraps
// markers standing right around it, else wraps it (an empty selection wraps
// the placeholder, or "text", and selects it). An absent `close` is `open`.
// A lone "*" or "_" beside the selection that is half of a bold "**" or "__"
// is not taken away: the selection is wrapped inside the bold.
Edit toggleWrap(const QString& text, TextRange selection, const QString& open, const std::optional<QString>& close,
                const QString& placeholder);
Edit bold(const QString& text, TextRange selection, const QString& placeholder);
Edit italic(const QString& text, TextRange selection, const QString& placeholder);
Edit strikethrough(const QString& text, TextRange selection, const QString& placeholder);
Edit highlight(const QString& text, TextRange selection, const QString& placeholder);
Edit inlineCode(const QString& text, TextRange selection, const QString& placeholder);
Edit inlineLatex(const QString& text, TextRange selection, const QString& placeholder);
// Strips inline markers from the selection, or from the caret's whole line.
Edit clearFormatting(const QString& text, TextRange selection);

// --- Links, wiki links, images ---

// With the selection inside an inline link: selects (empty destination) or
// replaces its destination. Otherwise inserts "[label](destination)".
Edit link(const QString& text, TextRange selection, const QString& destination);
Edit wikiLink(const QString& text, TextRange selection, const QString& target);
Edit image(const QString& text, TextRange selection, const QString& source);

// --- Line commands ---

enum class IndentDirection { inward, outward };

struct BulletPrefix {
    QString indentation;
    // The text after the marker and its one space.
    QString rest;
    bool isOrdered = false;

    friend bool operator==(const BulletPrefix&, const BulletPrefix&) = default;
};

struct TaskPrefix {
    QString indentation;
    // The text after the box and its space.
    QString rest;

    friend bool operator==(const TaskPrefix&, const TaskPrefix&) = default;
};

// The line ranges (terminators included) the selection touches, in order. A
// line that begins exactly where a non-empty selection ends is not touched.
QList<TextRange> lineRanges(QStringView text, TextRange selection);
// Passes each touched line's text (without terminator) to `transform`; a line
// it gives nothing for stays. The selection follows the lines it was on.
Edit mapLines(const QString& text, TextRange selection,
              const std::function<std::optional<QString>(const QString&)>& transform);

// Level < 1 makes the lines plain; the level a line already has toggles off.
Edit heading(const QString& text, TextRange selection, int level);
QString stripHeadingPrefix(QStringView line);
Edit blockquote(const QString& text, TextRange selection);
Edit bulletList(const QString& text, TextRange selection);
Edit orderedList(const QString& text, TextRange selection);
Edit taskList(const QString& text, TextRange selection);
std::optional<BulletPrefix> bulletPrefix(QStringView line);
// A box "[ ] ", "[x] " or "[X] " after the list marker, or at the start of a
// line without one.
std::optional<TaskPrefix> taskPrefix(QStringView line);
Edit indent(const QString& text, TextRange selection, IndentDirection direction, const QString& indentation);
Edit codeBlock(const QString& text, TextRange selection, const QString& language);
Edit blockLatex(const QString& text, TextRange selection);
Edit thematicBreak(const QString& text, TextRange selection);
// Ticks or unticks the box the line's task prefix reads; nothing when the
// line at `offset` is no task.
std::optional<Edit> toggleTaskCheckbox(const QString& text, qsizetype offset);

// --- Typing aids ---

// Return: continues a list, ends or outdents an empty item. At the end of
// an opening backtick fence that nothing closes it leaves the caret on an
// empty line inside the block with its closing fence below; at the end of a
// closing fence typed by hand right above that fence, it drops the fence
// below (it would open a block nothing closes). Any other Return on a fence
// line, inside a block or after one, gives nothing: a plain new line.
std::optional<Edit> newline(const QString& text, TextRange selection);
// Where a typed quote is Markdown or code being written, not prose, and
// stays straight, read from the text around `position` alone: an unclosed
// backtick run, link destination ("](") or wiki link ("[[") before it on
// its line, an open HTML tag or autolink ("<tag", "<scheme:"), the end of a
// bare URL, a directive line, a link definition or an indented code line.
bool keepsStraightQuote(QStringView text, qsizetype position);
// A typed marker or bracket over a selection wraps (or unwraps) it.
std::optional<Edit> pair(const QString& character, const QString& text, TextRange selection, bool closePairs);
// Pasted text with `firstLine` before its first line and `indentation` before
// every later non-empty line.
QString reindent(const QString& text, const QString& indentation, const QString& firstLine);
// The indentation that puts a following line under the line's content
// (quote markers copied, list marker and task box turned into spaces).
QString contentIndentation(QStringView line);
QString indentation(QStringView text, qsizetype offset);
QString contentIndentation(QStringView text, qsizetype offset);

// --- Text colour ---

// Recolours the span holding the selection, or removes its colour (absent
// colour), or wraps the selection in a new span.
Edit textColor(const QString& text, TextRange selection, const std::optional<QString>& color,
               const QString& placeholder);
std::optional<QString> textColorValue(const QString& text, TextRange selection);

// --- Block insertions ---

Edit frontMatter(const QString& text, TextRange selection, const QString& fields);
Edit footnote(const QString& text, TextRange selection);
Edit renumberFootnotes(const QString& text, TextRange selection);
Edit callout(const QString& text, TextRange selection, MarkdownCallout kind);
// Swaps the selected lines with the line above (offset < 0) or below; nothing
// when they are already first or last, or the text is empty.
std::optional<Edit> moveLines(const QString& text, TextRange selection, int offset);
Edit insert(const QString& text, TextRange selection, const QString& literal);

// --- Tables ---

struct TableShape {
    // Cells trimmed and unescaped, every row as wide as the widest.
    QList<QList<QString>> rows;
    // The separator row's cells, one per column ("---" where missing).
    QList<QString> alignments;
    // The whole block, the last line's break included.
    TextRange range;
};

// Inserts an empty table of `rows` body rows and `columns` columns (each at
// least 1) set off by blank lines, the caret in the first header cell.
Edit table(const QString& text, TextRange selection, int rows, int columns);
std::optional<TableShape> tableShape(QStringView text, TextRange selection);
// True when the line, trimmed, begins or ends with "|".
bool isTableLine(QStringView line);
bool isSeparatorRow(const QList<QString>& cells);
// A row's cells exactly as written (spaces and escapes kept), outer empty
// cells dropped; an escaped pipe does not split.
QList<QString> rawCells(QStringView line);
QString unescaped(QStringView cell);
// Centred in `width` user-perceived characters, the smaller half on the left.
QString padded(QStringView text, qsizetype width);

// The table command at the caret's cell; nothing outside a table or when the
// command does not apply.
std::optional<Edit> tableEdit(const QString& text, TextRange selection, const MarkdownTableCommand& command);
// Tab and Shift+Tab in a table (one with a separator row): the next or the
// previous cell, its contents selected; the separator row is passed over;
// Tab after the last cell goes on to the next row, and after the last row's
// last cell adds an empty row. Shift+Tab in the first cell stays there. The
// row is never indented. Nothing outside a table or in a code block.
std::optional<Edit> tableCellStep(const QString& text, TextRange selection, bool forward);
// Whether the line starting at `lineStart` stands in a fenced code block, as
// the block parser reads fences: table lines there are code, not a table.
bool standsInFence(QStringView text, qsizetype lineStart);
// Return in a table (one with a separator row): an empty row below the
// caret's row (below the separator from the header), the caret in its first
// cell; on an empty last row, the row becomes a blank line that ends the
// table and the caret goes to a new line below it. Nothing outside a table
// or in a code block, before the header's first character or after the last
// row's closing pipe, where a line break splits no row.
std::optional<Edit> tableNewline(const QString& text, TextRange selection);
// Lines the table's columns up in the text.
std::optional<Edit> tidyTable(const QString& text, TextRange selection);
std::optional<Edit> alignTable(const QString& text, TextRange selection);

} // namespace MarkdownEngine::MarkdownEditingCommands
