/*
 * Answers the questions the editing commands ask about a line, such as where its blanks, list
 * marker, number and task box lie, and builds the text left after a replacement. The parsers rest
 * on one another: listMarker measures blanks and digits, orderedNumber adds decimalInteger, and
 * taskBoxOffset starts where the marker ends. renumberedItem pulls the lines above through a
 * callback of the kind linesBefore makes. Positions are in UTF-16 units, and returned views point
 * into the caller's text, which must outlive them.
 */
#include "EditingText.h"

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <limits>
#include <optional>

namespace MarkdownEngine::EditingText {

QString replacing(QStringView text, TextRange range, QStringView replacement)
{
    // The range must lie inside the text, since first and sliced do not accept positions beyond
    // it; callers clamp a selection beforehand.
    QString result;
    result.reserve(text.size() - range.length + replacement.size());
    result.append(text.first(range.location));
    result.append(replacement);
    result.append(text.sliced(range.end()));
    return result;
}

qsizetype leadingBlankCount(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && (text[count] == u' ' || text[count] == u'\t'))
        ++count;
    return count;
}

qsizetype terminatorLength(QStringView line)
{
    // CRLF has to be tested first: its LF alone would match below and count as 1, leaving the CR
    // in the line.
    if (line.endsWith(u"\r\n"))
        return 2;
    if (line.isEmpty())
        return 0;
    const char16_t last = line.back().unicode();
    return last == u'\n' || last == u'\r' || last == 0x2028 || last == 0x2029 ? 1 : 0;
}

bool isBlank(QStringView text)
{
    return Platform::trimmedWhitespaceAndNewlines(text).isEmpty();
}

bool isHorizontallyBlank(QStringView text)
{
    return Platform::trimmedWhitespace(text).isEmpty();
}

QStringView trimmedLineBreaks(QStringView text)
{
    return Platform::trimmed(text, Platform::Unicode::isNewline);
}

namespace {
// Narrower than terminatorLength: U+2028 and U+2029 do not end a line here.
bool isMarkdownLineBreak(QChar unit)
{
    return unit == u'\n' || unit == u'\r';
}
} // namespace

QStringView lineTextBefore(QStringView text, qsizetype position)
{
    // In "ab\ncd" position 4 walks back to 3 and yields "c"; a position at a line's start yields
    // an empty view.
    qsizetype start = position;
    while (start > 0 && !isMarkdownLineBreak(text[start - 1]))
        --start;
    return text.sliced(start, position - start);
}

QStringView lineTextAfter(QStringView text, qsizetype position)
{
    qsizetype end = position;
    while (end < text.size() && !isMarkdownLineBreak(text[end]))
        ++end;
    return text.sliced(position, end - position);
}

qsizetype leadingNumberLength(QStringView text)
{
    qsizetype index = 0;
    while (index < text.size()) {
        // Read by code point because a number outside the basic plane takes two units, and the
        // index must step over both.
        const char32_t c = Platform::Unicode::codePointAt(text, index);
        if (!Platform::Unicode::isNumber(c))
            break;
        index += Platform::Unicode::utf16Length(c);
    }
    return index;
}

std::optional<qint64> decimalInteger(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        ++index;
    }
    // Empty text or a lone sign has no digits.
    if (index == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the smallest value fits too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero,
        // so for digit 8 the limit is -922337203685477580, and that value still yields exactly the
        // lowest one; for digit 9 the limit is one closer to zero.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 is
        // accepted only with a minus sign.
        if (value == lowest)
            return std::nullopt;
        return -value;
    }
    return value;
}

std::optional<ListMarker> listMarker(QStringView line)
{
    const qsizetype indentation = leadingBlankCount(line);
    const QStringView rest = line.sliced(indentation);
    // The space is part of the marker: a bare "-" or one followed by a tab is not a list item.
    if (rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u"+ "))
        return ListMarker{indentation, 2, false};
    const qsizetype digits = leadingNumberLength(rest);
    if (digits == 0)
        return std::nullopt;
    const QStringView delimiter = rest.sliced(digits);
    if (delimiter.startsWith(u". ") || delimiter.startsWith(u") "))
        return ListMarker{indentation, digits + 2, true};
    return std::nullopt;
}

namespace {

// Columns of leading blanks, a tab reaching the next multiple of four.
qsizetype indentationWidth(QStringView line)
{
    // A space and then a tab give 1 and then 4, the same width as a single tab.
    qsizetype width = 0;
    for (const QChar c : line) {
        if (c == u' ')
            ++width;
        else if (c == u'\t')
            width = (width / 4 + 1) * 4;
        else
            break;
    }
    return width;
}

// The number of an ordered item's marker.
std::optional<qint64> orderedNumber(QStringView line)
{
    // Empty for bullets, and also for markers whose digits are not ASCII or overflow 64 bits,
    // although listMarker accepts those.
    const std::optional<ListMarker> marker = listMarker(line);
    if (!marker || !marker->isOrdered)
        return std::nullopt;
    const QStringView rest = line.sliced(marker->indentation);
    const qsizetype digits = leadingNumberLength(rest);
    const std::optional<qint64> value = decimalInteger(rest.first(digits));
    return value;
}

} // namespace

QString renumberedItem(QStringView line, const std::function<std::optional<QStringView>()>& above)
{
    // This check also guarantees that listMarker has a value where it is dereferenced further
    // down.
    if (!orderedNumber(line))
        return line.toString();
    const qsizetype width = indentationWidth(line);
    qint64 number = 1;
    // A bound on the lines read, so that Tab in a long note stays cheap: an
    // item further below its list's last sibling is numbered 1.
    for (int read = 0; read < 2000; ++read) {
        // Blank and deeper lines count toward the bound too.
        const std::optional<QStringView> previous = above();
        if (!previous)
            break;
        if (isBlank(*previous))
            continue;
        const qsizetype previousWidth = indentationWidth(*previous);
        // Deeper lines belong to items of this list; a shallower one is the
        // item this list is nested in, or text before it.
        if (previousWidth > width)
            continue;
        // A line of equal width that is no ordered item, such as a bullet, ends the search with
        // the number still 1. The comparison with the maximum keeps the increment from
        // overflowing.
        if (previousWidth == width)
            if (const auto sibling = orderedNumber(*previous); sibling && *sibling < std::numeric_limits<qint64>::max())
                number = *sibling + 1;
        break;
    }
    // Only the digits change: "  7. x" below "  3. y" becomes "  4. x", with its blanks and
    // delimiter kept.
    const qsizetype indentation = listMarker(line)->indentation;
    const qsizetype digits = leadingNumberLength(line.sliced(indentation));
    QString renumbered = line.first(indentation).toString();
    renumbered += QString::number(number);
    renumbered += line.sliced(indentation + digits);
    return renumbered;
}

std::function<std::optional<QStringView>()> linesBefore(QStringView text, qsizetype lineStart)
{
    // The closure keeps its own `end` and moves it up one line per call, so it can be walked only
    // once. `lineStart` must be 0 or stand right after a line feed, because the unit before `end`
    // is dropped as the break.
    return [text, end = std::clamp<qsizetype>(lineStart, 0, text.size())]() mutable -> std::optional<QStringView> {
        if (end <= 0)
            return std::nullopt;
        const qsizetype lineEnd = end - 1; // the line feed before `end`
        // With "a\nb\nc" and `end` at 4, lineEnd is 3 and start 2, giving "b". The test for 0 is
        // needed because lastIndexOf takes a start of -1 as the last character.
        const qsizetype start = lineEnd > 0 ? text.lastIndexOf(u'\n', lineEnd - 1) + 1 : 0;
        end = start;
        return trimmedLineBreaks(text.sliced(start, lineEnd - start));
    };
}

std::optional<qsizetype> taskBoxOffset(QStringView line)
{
    const std::optional<ListMarker> marker = listMarker(line);
    const qsizetype box = marker ? marker->contentStart() : leadingBlankCount(line);
    const QStringView body = line.sliced(box);
    // The space after the bracket is required, so "- [x] a" gives 2 while "- [x]" at the end of a
    // line gives nothing.
    if (body.startsWith(u"[ ] ") || body.startsWith(u"[x] ") || body.startsWith(u"[X] "))
        return box;
    return std::nullopt;
}

} // namespace MarkdownEngine::EditingText
