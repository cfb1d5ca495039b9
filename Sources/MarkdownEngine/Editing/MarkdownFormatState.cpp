#include "MarkdownFormatState.h"

#include "EditingText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace MarkdownEngine {

const MarkdownFormatState MarkdownFormatState::empty{};

namespace MarkdownFormatReader {

namespace {

// Any "```" or "~~~" line toggles: fence length, info and indentation are
// not looked at.
bool isInsideFence(QStringView text, qsizetype before)
{
    // One pass over the units, without making a line range per line.
    const QStringView head = text.first(before);
    bool inside = false;
    qsizetype index = 0;
    while (index < head.size()) {
        while (index < head.size() && (head[index] == u' ' || head[index] == u'\t'))
            ++index;
        const QStringView rest = head.sliced(index);
        if (rest.startsWith(u"```") || rest.startsWith(u"~~~"))
            inside = !inside;
        while (index < head.size() && !Platform::isLineTerminator(head[index].unicode()))
            ++index;
        if (index + 1 < head.size() && head[index] == u'\r' && head[index + 1] == u'\n')
            ++index;
        ++index;
    }
    return inside;
}

// 1 to 6 hashes followed by a space or by the end of the text.
int headingLevel(QStringView rest)
{
    qsizetype hashes = 0;
    while (hashes < rest.size() && rest[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return 0;
    return hashes == rest.size() || rest[hashes] == u' ' ? int(hashes) : 0;
}

// Gives where the line's content starts: after its indentation, quote
// markers and list marker, which are no inline markers ("* item" is no
// emphasis).
qsizetype readBlockMarkers(QStringView line, MarkdownFormatState& state)
{
    QStringView rest = line.sliced(EditingText::leadingBlankCount(line));
    // Read before the quote markers go: a heading behind ">" has no level.
    state.headingLevel = headingLevel(rest);
    while (rest.startsWith(u'>')) {
        rest = rest.sliced(1);
        if (rest.startsWith(u' '))
            rest = rest.sliced(1);
        state.isBlockquote = true;
    }
    // A marker right after the quote markers; a task box only behind a bullet.
    const std::optional<EditingText::ListMarker> marker = EditingText::listMarker(rest);
    const bool listed = marker && marker->indentation == 0;
    state.isTodo = listed && !marker->isOrdered && EditingText::taskBoxOffset(rest) == marker->length;
    state.isBulletList = listed && !marker->isOrdered;
    state.isOrderedList = listed && marker->isOrdered;
    const qsizetype box = state.isTodo ? 4 : 0; // "[ ] "
    return line.size() - rest.size() + (listed ? marker->length + box : 0);
}

qsizetype occurrences(QStringView text, QStringView marker)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + marker.size()))
        ++count;
    return count;
}

// The number of "*" left when every run of asterisks becomes one "*" (odd
// length) or nothing (even length): "***" opens italic, "**" does not.
qsizetype singleStars(QStringView text)
{
    qsizetype stars = 0;
    for (qsizetype index = 0; index < text.size();) {
        if (text[index] != u'*') {
            ++index;
            continue;
        }
        qsizetype run = 0;
        while (index < text.size() && text[index] == u'*') {
            ++run;
            ++index;
        }
        stars += run % 2;
    }
    return stars;
}

bool isInsideLink(QStringView prefix)
{
    const qsizetype open = prefix.lastIndexOf(u'[');
    if (open >= 0 && prefix.indexOf(u']', open) < 0)
        return !(open > 0 && prefix[open - 1] == u']');
    const qsizetype destination = prefix.lastIndexOf(u"](");
    return destination >= 0 && prefix.indexOf(u')', destination) < 0;
}

void readInlineMarkers(QStringView line, qsizetype contentStart, qsizetype column, MarkdownFormatState& state)
{
    if (column < 1 || column > line.size())
        return;
    const qsizetype start = std::min(contentStart, column);
    const QStringView prefix = line.sliced(start, column - start);
    state.isBold = occurrences(prefix, u"**") % 2 == 1;
    state.isItalic = singleStars(prefix) % 2 == 1;
    state.isStrikethrough = occurrences(prefix, u"~~") % 2 == 1;
    state.isHighlight = occurrences(prefix, u"==") % 2 == 1;
    state.isInlineCode = occurrences(prefix, u"`") % 2 == 1;
    state.isLink = isInsideLink(prefix);
}

} // namespace

MarkdownFormatState state(const QString& text, qsizetype caret)
{
    return state(text, caret, std::nullopt);
}

MarkdownFormatState state(const QString& text, qsizetype caret, std::optional<bool> isCodeBlock)
{
    MarkdownFormatState result;
    if (text.isEmpty())
        return result;
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const Platform::LineBounds bounds = Platform::lineBounds(text, caret);
    const QStringView line = QStringView(text).sliced(bounds.start, bounds.end - bounds.start);
    if (isCodeBlock)
        result.isCodeBlock = *isCodeBlock;
    else
        result.isCodeBlock = bounds.start > 0 && isInsideFence(text, bounds.start);
    const qsizetype contentStart = readBlockMarkers(line, result);
    readInlineMarkers(line, contentStart, caret - bounds.start, result);
    return result;
}

} // namespace MarkdownFormatReader

} // namespace MarkdownEngine
