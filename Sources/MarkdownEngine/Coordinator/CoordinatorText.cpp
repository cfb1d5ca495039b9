/*
 * Answers questions about the text from the arguments alone, keeping no state between calls. The
 * list of fence lines is built once by one function and then searched by another for each line
 * asked about. Statistics are carried over an edit: the common ends of both texts bound the
 * changed stretch, and the shorter overloads of updatedStatistics fill in what is missing and hand
 * over to the last, which does the counting.
 */
#include "MarkdownEngine/Coordinator/CoordinatorText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>
#include <cstring>

namespace MarkdownEngine::CoordinatorText {

using Platform::TextRange;

TextRange clamped(TextRange range, qsizetype textLength)
{
    // The location is settled first because the length is limited by what follows it: in a text of
    // 10, location 8 with length 5 keeps length 2. A negative location moves to 0 without
    // shortening the length.
    const qsizetype location = std::min(textLength, std::max<qsizetype>(range.location, 0));
    return TextRange{location, std::min(textLength - location, std::max<qsizetype>(range.length, 0))};
}

MarkdownSourceEditorState editorState(QStringView text, const QList<TextRange>& selectedRanges)
{
    MarkdownSourceEditorState state;
    for (TextRange range : selectedRanges) {
        const TextRange selected = clamped(range, text.size());
        state.selectedRanges.append(MarkdownSourceRange::fromTextRange(selected));
        state.selectedLineRanges.append(MarkdownSourceRange::fromTextRange(Platform::lineRange(text, selected)));
    }
    return state;
}

TextRange revealLineRange(QStringView text, qsizetype line, QStringView query)
{
    qsizetype position = 0;
    for (qsizetype step = 1; step < line; ++step) {
        if (position >= text.size())
            break;
        const TextRange current = Platform::lineRange(text, position);
        // An empty range would leave the position where it is, so the remaining steps could not
        // advance.
        if (current.isEmpty())
            break;
        position = current.end();
    }
    if (query.isEmpty())
        return TextRange{position, 0};
    const TextRange current = Platform::lineRange(text, position);
    // The search stops at the line's end, so a match further down is not taken; without a match
    // the result is an empty range at the line's start.
    return Platform::findText(text, query, Qt::CaseInsensitive, TextRange::fromBounds(position, current.end()))
        .value_or(TextRange{position, 0});
}

QList<qsizetype> fenceLineStarts(QStringView text)
{
    QList<qsizetype> starts;
    for (Platform::LineBounds line : Platform::Lines(text)) {
        qsizetype at = line.start;
        while (at < line.contentsEnd && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
        const QStringView rest = text.sliced(at, line.contentsEnd - at);
        // The line's start is stored, not the place of the marker after the indent, because
        // isInsideFence compares it with line starts.
        if (rest.startsWith(u"```") || rest.startsWith(u"~~~"))
            starts.append(line.start);
    }
    return starts;
}

bool isInsideFence(const QList<qsizetype>& fenceLineStarts, qsizetype lineStart)
{
    const auto before = std::lower_bound(fenceLineStarts.begin(), fenceLineStarts.end(), lineStart);
    return (before - fenceLineStarts.begin()) % 2 == 1;
}

CommonEnds commonEnds(QStringView a, QStringView b, CommonEnds known)
{
    constexpr qsizetype block = 512; // UTF-16 units per memcmp
    const qsizetype shorter = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    CommonEnds ends;
    // The clamp also brings untouchedEnds, whose lengths are the largest possible, down to the
    // shorter text.
    ends.prefix = std::clamp<qsizetype>(known.prefix, 0, shorter);
    while (ends.prefix + block <= shorter
           && std::memcmp(x + ends.prefix, y + ends.prefix, block * sizeof(char16_t)) == 0)
        ends.prefix += block;
    // Fewer than 512 equal units are left here: either the texts run out or the last block holds a
    // difference.
    while (ends.prefix < shorter && x[ends.prefix] == y[ends.prefix])
        ++ends.prefix;
    // What the prefix took is closed to the suffix. For "aa" and "aaa" the prefix is 2 and the
    // suffix 0, so no unit is counted twice.
    const qsizetype room = shorter - ends.prefix;
    const char16_t* xEnd = x + a.size();
    const char16_t* yEnd = y + b.size();
    ends.suffix = std::clamp<qsizetype>(known.suffix, 0, room);
    while (ends.suffix + block <= room
           && std::memcmp(xEnd - ends.suffix - block, yEnd - ends.suffix - block, block * sizeof(char16_t)) == 0)
        ends.suffix += block;
    while (ends.suffix < room && xEnd[-1 - ends.suffix] == yEnd[-1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, QStringView oldText,
                                         QStringView newText)
{
    return updatedStatistics(oldStatistics, oldText, newText, commonEnds(oldText, newText));
}

MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, QStringView oldText,
                                         QStringView newText, CommonEnds ends)
{
    return updatedStatistics(
        oldStatistics, oldText.size(),
        [&](TextRange range) { return MarkdownTextStatistics::measure(oldText, range, false); }, newText, ends);
}

MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, qsizetype oldLength,
                                         const std::function<MarkdownTextStatistics(TextRange)>& measureOld,
                                         QStringView newText, CommonEnds ends)
{
    const qsizetype shorter = std::min(oldLength, newText.size());
    // The ends come from the caller, so they are limited again, the prefix first; the stretch then
    // cannot run backwards.
    ends.prefix = std::clamp<qsizetype>(ends.prefix, 0, shorter);
    ends.suffix = std::clamp<qsizetype>(ends.suffix, 0, shorter - ends.prefix);
    if (ends.prefix == oldLength && ends.prefix == newText.size())
        return oldStatistics;
    // From after the white space before the edit to after the first white
    // space of the common suffix: the same stretch in both texts. A word
    // never runs across white space, so the counts of the stretches around
    // it add up, and a keystroke in a long line measures a word or two. The
    // stretch is found in the new text: the ends are common to both.
    const auto isSpace = [](char16_t unit) { return unit == u' ' || unit == u'\n' || unit == u'\t' || unit == u'\r'; };
    const char16_t* units = newText.utf16();
    const qsizetype delta = newText.size() - oldLength;
    // Changing "one two three" to "one twos three" leaves a prefix of 7 and a suffix of 6. The
    // start moves back to 4 and the old end to 8, so "two " is measured against "twos ".
    qsizetype start = ends.prefix;
    while (start > 0 && !isSpace(units[start - 1]))
        --start;
    const qsizetype suffixStart = oldLength - ends.suffix;
    qsizetype oldEnd = suffixStart;
    // A place in the common suffix lies delta units further on in the new text, which is why the
    // old end can be found there.
    while (oldEnd < oldLength && !isSpace(units[oldEnd + delta]))
        ++oldEnd;
    // Takes in the white space itself, unless the text ended first.
    oldEnd = std::min(oldEnd + 1, oldLength);
    const qsizetype newEnd = oldEnd + delta;
    const MarkdownTextStatistics removed = measureOld(TextRange::fromBounds(start, oldEnd));
    const MarkdownTextStatistics added
        = MarkdownTextStatistics::measure(newText, TextRange::fromBounds(start, newEnd), false);
    MarkdownTextStatistics result = oldStatistics;
    result.words += added.words - removed.words;
    result.characters += added.characters - removed.characters;
    result.cjkCharacters += added.cjkCharacters - removed.cjkCharacters;
    // The result describes the whole text, whatever the old statistics were marked as.
    result.isSelection = false;
    return result;
}

} // namespace MarkdownEngine::CoordinatorText
