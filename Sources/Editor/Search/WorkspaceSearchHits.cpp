/*
 * Turns ranges of a note's text into hits with a one-line preview. The text is split into line
 * starts, the ranges are walked in order of location alongside them, and each range is passed with
 * its line to the builder that trims the line and moves the match along. A grapheme check decides
 * whether a range can be marked as it stands.
 */
#include <Editor/Search/WorkspaceSearchHits.h>

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace Editor::WorkspaceSearch {

std::optional<TextRange> positionRange(QStringView text, TextRange range)
{
    if (range.location < 0 || range.length < 0 || range.end() > text.size())
        return std::nullopt;
    if (!Platform::isGraphemeBoundary(text, range.location) || !Platform::isGraphemeBoundary(text, range.end()))
        return std::nullopt;
    return range;
}

QList<qsizetype> lineOffsets(QStringView text)
{
    QList<qsizetype> offsets{0};
    for (const Platform::LineBounds line : Platform::Lines(text)) {
        // A final terminator opens no further line: "a\nb" gives 0 and 2, "a\n" only 0.
        if (line.end < text.size())
            offsets.append(line.end);
    }
    return offsets;
}

Hit hit(QStringView line, int lineNumber, qsizetype matchOffset, qsizetype matchLength, qsizetype id,
        std::optional<TextRange> documentRange)
{
    const QStringView preview = Platform::trimmedWhitespaceAndNewlines(line);
    qsizetype lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'))
        ++lead;
    // For "  foo bar" with a match at 6 of length 3, lead is 2 and start 4; the 7-unit preview
    // leaves room for all 3 units.
    const qsizetype start = std::max<qsizetype>(0, matchOffset - lead);
    const qsizetype length = std::max<qsizetype>(0, std::min(matchLength, preview.size() - start));
    const TextRange match = positionRange(preview, {start, length}).value_or(TextRange{0, preview.size()});
    return Hit{lineNumber, preview.toString(), match, id, {match}, documentRange};
}

QList<Hit> hits(QStringView text, const QList<TextRange>& ranges, qsizetype startingAt)
{
    QList<Hit> result;
    if (ranges.isEmpty())
        return result;
    const QList<qsizetype> starts = lineOffsets(text);
    QList<TextRange> sorted = ranges;
    // The line index below never goes back, so an unsorted range would be given the wrong line.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    qsizetype line = 0;
    for (const TextRange& range : sorted) {
        // Skipped ranges use up no id, since ids follow the number of hits built.
        if (range.location < 0 || range.length < 0 || range.end() > text.size())
            continue;
        while (line + 1 < starts.size() && starts[line + 1] <= range.location)
            ++line;
        const qsizetype lineStart = starts[line];
        const qsizetype lineEnd = line + 1 < starts.size() ? starts[line + 1] : text.size();
        result.append(hit(text.sliced(lineStart, lineEnd - lineStart), int(line + 1), range.location - lineStart,
                          range.length, startingAt + result.size(), range));
    }
    return result;
}

} // namespace Editor::WorkspaceSearch
