/*
 * Finds headings by scanning raw text one line at a time, so no parsed document is needed. The
 * scan splits at line terminators, trims each line, toggles a fence flag on ``` or ~~~ lines, and
 * outside fences asks headingLevel() whether the line is a heading. Each hit records UTF-16
 * offsets into the text that was scanned. Lookup by title and range() work from those entries, so
 * range() expects the same text the entries came from.
 */
#include "MarkdownOutline.h"

#include "ParserText.h"

#include <Platform/Core/Regex.h>

#include <algorithm>

namespace MarkdownEngine {

namespace {

// The platform's line terminators for outline lines: LF, CR (and CRLF as one),
// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isSpaceOrLineBreak(char16_t c)
{
    // 0x0A to 0x0D also covers vertical tab and form feed, which isLineBreak() does not split on,
    // so they can remain at a line's edges and are trimmed here.
    return ParserText::isTrimSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

QStringView trimmedWithLineBreaks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrLineBreak(text[start].unicode()))
        ++start;
    while (end > start && isSpaceOrLineBreak(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

// Removes the coloured-text markup from a heading title.
QString removingSpanTags(QStringView text)
{
    if (!text.contains(u'<'))
        return text.toString();
    // The \b keeps longer names such as <spanner> intact. Only the tags go, the text between them
    // stays; if the pattern fails to compile, the title is kept as it is.
    static const auto spanTag = Platform::Regex::compile(u"</?span\\b[^>]*>", Platform::Regex::caseInsensitive);
    return spanTag ? spanTag->replacingMatches(text, u"") : text.toString();
}

} // namespace

std::optional<int> MarkdownOutline::headingLevel(QStringView line)
{
    if (line.isEmpty() || line[0] != u'#')
        return std::nullopt;
    qsizetype count = 0;
    while (count < line.size() && line[count] == u'#')
        ++count;
    if (count > 6)
        return std::nullopt;
    // A bare run such as "##" is a heading with no title, and returning here also keeps
    // line[count] below in bounds.
    if (count == line.size())
        return int(count);
    const char16_t after = line[count].unicode();
    if (after != u' ' && after != u'\t')
        return std::nullopt;
    // A combining mark makes the space part of a different character.
    if (count + 1 < line.size() && ParserText::extendsPrevious(line[count + 1].unicode()))
        return std::nullopt;
    return int(count);
}

QList<OutlineEntry> MarkdownOutline::entries(const QString& text)
{
    QList<OutlineEntry> result;
    const QStringView view(text);
    bool inFence = false;
    qsizetype offset = 0;
    while (offset < view.size()) {
        qsizetype end = offset;
        while (end < view.size() && !isLineBreak(view[end].unicode()))
            ++end;
        const QStringView line = view.sliced(offset, end - offset);
        qsizetype next = end;
        if (next < view.size()) {
            next += (view[next] == u'\r' && next + 1 < view.size() && view[next + 1] == u'\n') ? 2 : 1;
        }

        const QStringView trimmedLine = trimmedWithLineBreaks(line);
        if (ParserText::startsWith(trimmedLine, u"```") || ParserText::startsWith(trimmedLine, u"~~~")) {
            inFence = !inFence;
        } else if (!inFence) {
            if (const std::optional<int> level = headingLevel(trimmedLine)) {
                OutlineEntry entry;
                entry.level = *level;
                entry.lineStart = offset;
                // Offsets refer to the untrimmed line: with offset 10 and two trimmed characters
                // before the "#", lineStart is 10 and contentStart 12.
                entry.contentStart = offset + line.indexOf(u'#');
                // Skips the run and one space or tab: "## Plan" is cut at 3, giving "Plan". For a
                // bare "##" the minimum cuts at 2, leaving an empty title.
                const QStringView afterMarker = trimmedLine.sliced(std::min<qsizetype>(*level + 1, trimmedLine.size()));
                // Trimming comes after tag removal, which can expose spaces that stood inside the
                // tags.
                entry.title = ParserText::trimmed(removingSpanTags(afterMarker)).toString();
                if (entry.title.isEmpty())
                    entry.title = QStringLiteral("Untitled");
                result.append(std::move(entry));
            }
        }
        offset = next;
    }
    return result;
}

std::optional<OutlineEntry> MarkdownOutline::entry(QStringView title, const QList<OutlineEntry>& entries)
{
    const QStringView asked = ParserText::trimmed(title);
    if (asked.isEmpty())
        return std::nullopt;
    // A full pass for equality runs first, so "setup" finds a later "Setup" before an earlier
    // "Setup notes".
    for (const OutlineEntry& entry : entries)
        if (QStringView(entry.title).compare(asked, Qt::CaseInsensitive) == 0)
            return entry;
    for (const OutlineEntry& entry : entries)
        if (QStringView(entry.title).contains(asked, Qt::CaseInsensitive))
            return entry;
    return std::nullopt;
}

Platform::TextRange MarkdownOutline::range(const OutlineEntry& entry, const QString& text)
{
    // An entry lying past the end of a shortened text yields an empty range at its end.
    const qsizetype start = std::clamp<qsizetype>(entry.contentStart, 0, text.size());
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text[end].unicode()))
        ++end;
    return Platform::TextRange::fromBounds(start, end);
}

} // namespace MarkdownEngine
