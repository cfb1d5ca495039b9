#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <functional>
#include <optional>

// Small text helpers shared by the editing commands; not part of the
// module's interface.
namespace MarkdownEngine::EditingText {

using Platform::TextRange;

// The selection held inside a text of `length` units.
inline TextRange clamped(TextRange selection, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, length);
    return TextRange{location, std::clamp<qsizetype>(selection.length, 0, length - location)};
}

// The text with `range` replaced, built in one allocation.
QString replacing(QStringView text, TextRange range, QStringView replacement);

// Spaces and tabs at the start.
qsizetype leadingBlankCount(QStringView text);

// The line terminator at the end of a line's text as the line commands split
// it: CRLF, else a final LF, CR, U+2028 or U+2029, else nothing.
qsizetype terminatorLength(QStringView line);

// Nothing but white space and line breaks.
bool isBlank(QStringView text);
// Nothing but spaces and tabs (and other Zs).
bool isHorizontallyBlank(QStringView text);

// The text without line-break characters at either end.
QStringView trimmedLineBreaks(QStringView text);

// The text on `position`'s line before it, and after it, up to the nearest
// LF or CR (the line breaks Markdown reads): what a block inserted at
// `position` must be set off from.
QStringView lineTextBefore(QStringView text, qsizetype position);
QStringView lineTextAfter(QStringView text, qsizetype position);

// The length of the run of Unicode numbers (N*) at the start, in units.
qsizetype leadingNumberLength(QStringView text);

// An ASCII decimal number with an optional sign that fits in 64 bits.
std::optional<qint64> decimalInteger(QStringView text);

// --- List markers ---

struct ListMarker {
    // Leading spaces and tabs.
    qsizetype indentation = 0;
    // The marker with its one space: "- " or "12. ".
    qsizetype length = 0;
    bool isOrdered = false;
    qsizetype contentStart() const { return indentation + length; }
};

// "- ", "* ", "+ ", or Unicode numbers followed by ". " or ") ", after the
// leading blanks.
std::optional<ListMarker> listMarker(QStringView line);

// An ordered item's line numbered for the place it now stands in: one more
// than the ordered item of the same indentation above it in its list, else
// 1 (it starts a nested list, or its list). `above` gives the lines over it,
// nearest first, and none past the first line. Other lines, and numbers that
// do not read as decimals, come back unchanged.
QString renumberedItem(QStringView line, const std::function<std::optional<QStringView>()>& above);
// The lines of `text` before the line that starts at `lineStart`, nearest
// first, without their line breaks; for renumberedItem.
std::function<std::optional<QStringView>()> linesBefore(QStringView text, qsizetype lineStart);

// Where the task box ("[ ] ", "[x] ", "[X] ") stands: right after the list
// marker, or after the leading blanks of a line without one.
std::optional<qsizetype> taskBoxOffset(QStringView line);

} // namespace MarkdownEngine::EditingText
