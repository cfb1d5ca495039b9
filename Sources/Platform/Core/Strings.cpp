/*
 * Finds lines, trims, searches and splits UTF-16 text into grapheme clusters. Line queries scan
 * outwards from a position to the nearest terminators, and the range and list forms build on that
 * one query. Queries about a single cluster cut out a short stretch between certain boundaries and
 * run Qt's boundary finder on it alone, while listing and counting clusters walk the whole text
 * once. The canonical comparisons normalise both sides, then ask the boundary query about the
 * normalised text. No state is kept between calls.
 */
#include "Strings.h"

#include "Regex.h"
#include "Unicode.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace {

// The location is pinned first, then the length to what remains after it: in a text of 10 units
// {8, 5} becomes {8, 2}. A negative location moves to 0 without shortening the length, so {-3, 5}
// becomes {0, 5}.
TextRange clamped(TextRange range, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    return TextRange{location, std::clamp<qsizetype>(range.length, 0, length - location)};
}

// True when `position` is the LF of a CRLF pair, i.e. inside one terminator.
bool isInsideCRLF(QStringView text, qsizetype position, LineEnds ends)
{
    return ends == LineEnds::All && position > 0 && position < text.size() && text[position] == u'\n'
           && text[position - 1] == u'\r';
}

#if defined(__SSE2__)
// Eight units at a time: a mask with a bit pair for each unit that may end a
// line (LF, CR, NEL, LS, PS); exact for LineEnds::All, a superset otherwise.
int terminatorMask(const char16_t* units)
{
    // Reads eight units whatever the alignment, so the caller must make sure that many are there.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // Setting the lowest bit turns U+2028 into U+2029, so one comparison covers both.
    const __m128i hits
        = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x0A)), _mm_cmpeq_epi16(v, _mm_set1_epi16(0x0D))),
                       _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x85)),
                                    _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x2029))));
    return _mm_movemask_epi8(hits);
}
#endif

// The start of the line holding the unit before `position`: after the last
// terminator before it. Long lines are skipped eight units at a time.
qsizetype lineStartBefore(const char16_t* units, qsizetype position, LineEnds ends)
{
    qsizetype start = position;
#if defined(__SSE2__)
    // Only blocks without a hit are skipped. Under LineFeed a CR stops the skipping too, and the
    // unit loop below then walks on past it to the real line start.
    while (start >= 8 && terminatorMask(units + start - 8) == 0)
        start -= 8;
#endif
    while (start > 0 && !isLineTerminator(units[start - 1], ends))
        --start;
    return start;
}

// The index of the first terminator at or after `position`, or `length` when there is none; a
// terminator at `position` itself gives `position`.
qsizetype contentsEndFrom(const char16_t* units, qsizetype position, qsizetype length, LineEnds ends)
{
    qsizetype end = position;
#if defined(__SSE2__)
    while (end + 8 <= length && terminatorMask(units + end) == 0)
        end += 8;
#endif
    while (end < length && !isLineTerminator(units[end], ends))
        ++end;
    return end;
}

} // namespace

LineBounds lineBounds(QStringView text, qsizetype position, LineEnds ends)
{
    const qsizetype length = text.size();
    const char16_t* units = text.utf16();
    position = std::clamp<qsizetype>(position, 0, length);
    // Stepping back onto the CR keeps the backward scan from taking that CR for the end of an
    // earlier line. In "a\r\nb" position 2 becomes 1, which gives start 0, contentsEnd 1 and end
    // 3.
    if (isInsideCRLF(text, position, ends))
        --position;

    const qsizetype start = lineStartBefore(units, position, ends);
    const qsizetype contentsEnd = contentsEndFrom(units, position, length, ends);

    qsizetype end = contentsEnd;
    if (end < length) {
        ++end;
        if (ends == LineEnds::All && units[contentsEnd] == u'\r' && end < length && units[end] == u'\n')
            ++end;
    }
    return LineBounds{start, contentsEnd, end};
}

LineBounds lineBounds(QStringView text, TextRange range, LineEnds ends)
{
    range = clamped(range, text.size());
    const LineBounds first = lineBounds(text, range.location, ends);
    if (range.isEmpty() || range.end() <= first.end)
        return first;
    // The last unit inside the range decides, not its end, which may already be the start of the
    // next line. In "a\nb\nc" the range {0, 4} asks about position 3 and ends with the line of
    // "b", giving (0, 3, 4).
    const LineBounds last = lineBounds(text, range.end() - 1, ends);
    return LineBounds{first.start, last.contentsEnd, last.end};
}

QList<LineBounds> Lines::toList() const
{
    QList<LineBounds> lines;
    for (LineBounds line : *this)
        lines.append(line);
    return lines;
}

QList<TextRange> lineRanges(QStringView text, TextRange range, LineEnds ends)
{
    range = clamped(range, text.size());
    QList<TextRange> ranges;
    qsizetype position = range.location;
    // The check comes after the append, so an empty range or an empty text still gives one entry.
    // Stopping at the text's size leaves out the empty line after a final terminator: "a\n" with
    // {0, 2} gives {0, 2} alone, while a caret at 2 gives {2, 0}.
    while (true) {
        const LineBounds line = lineBounds(text, position, ends);
        ranges.append(line.range());
        position = line.end;
        if (position >= range.end() || position >= text.size())
            break;
    }
    return ranges;
}

QString withLineFeeds(const QString& text)
{
    if (!text.contains(u'\r'))
        return text;
    QString unified = text;
    // Pairs go first; replacing lone CRs before them would make two line feeds of each pair.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(u'\r', u'\n');
    return unified;
}

TextRange trimmedRange(QStringView text, CharacterPredicate isTrimmed)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const char32_t c = Unicode::codePointAt(text, start);
        if (!isTrimmed(c))
            break;
        start += Unicode::utf16Length(c);
    }
    qsizetype end = text.size();
    // Stopping at `start` keeps the two scans from crossing: a text trimmed away entirely gives an
    // empty range at its end.
    while (end > start) {
        const char32_t c = Unicode::codePointBefore(text, end);
        if (!isTrimmed(c))
            break;
        end -= Unicode::utf16Length(c);
    }
    return TextRange::fromBounds(start, end);
}

QStringView trimmedWhitespace(QStringView text)
{
    return trimmed(text, Unicode::isWhitespace);
}

QStringView trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, Unicode::isWhitespaceOrNewline);
}

std::optional<TextRange> findText(QStringView text, QStringView needle, Qt::CaseSensitivity sensitivity,
                                  TextRange range)
{
    range = clamped(range, text.size());
    if (needle.isEmpty())
        return std::nullopt;
    if (sensitivity == Qt::CaseSensitive) {
        const qsizetype found = text.sliced(range.location, range.length).indexOf(needle);
        if (found < 0)
            return std::nullopt;
        // The index found counts from the slice's start, so the location is added back.
        return TextRange{range.location + found, needle.size()};
    }
    // ICU's literal matching folds full case (one character may match two).
    const auto literal = Regex::compile(needle, Regex::ignoreMetacharacters | Regex::caseInsensitive);
    if (!literal)
        return std::nullopt;
    const auto match = literal->firstMatch(text, range);
    if (!match)
        return std::nullopt;
    return match->range();
}

namespace {

// Cluster boundaries are looked up inside a stretch around a position whose
// ends are certain boundaries: a line start (clusters never span a line
// break) or the gap between two ASCII characters other than CR LF (no rule
// joins those). The cost of a query is that stretch, not a long line.
bool isCertainBoundary(const char16_t* units, qsizetype at)
{
    // Reads the units on both sides, so `at` must lie strictly between 0 and the text's length.
    const char16_t before = units[at - 1];
    const char16_t after = units[at];
    if (before == u'\r' && after == u'\n')
        return false;
    return isLineTerminator(before) || (before < 0x80 && after < 0x80);
}

// Runs the finder on the stretch around one position. The finder counts from the stretch's start,
// so positions go in through moveTo and come back through absolute. `line` must stay declared
// before `finder`, whose construction reads it.
struct LineFinder {
    LineBounds line; // the stretch: start and end are boundaries
    QTextBoundaryFinder finder;

    LineFinder(QStringView text, qsizetype linePosition)
        : line(stretch(text, linePosition))
        , finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text.utf16()) + line.start,
                 line.end - line.start)
    {
    }

    static LineBounds stretch(QStringView text, qsizetype position)
    {
        const char16_t* units = text.utf16();
        const qsizetype length = text.size();
        position = std::clamp<qsizetype>(position, 0, length);
        qsizetype start = position;
        while (start > 0 && !isCertainBoundary(units, start))
            --start;
        // Searching from one past the position leaves at least one unit in the stretch unless the
        // position is the text's end. For "ae", U+0301, "x" and position 2, the start falls back
        // to 1 and the end runs on to 4, so the accent keeps its base letter.
        qsizetype end = std::min(position + 1, length);
        while (end < length && !isCertainBoundary(units, end))
            ++end;
        return LineBounds{start, end, end};
    }

    void moveTo(qsizetype position) { finder.setPosition(position - line.start); }
    // The finder's -1, no further boundary, must pass through unshifted for the callers' checks.
    qsizetype absolute(qsizetype relative) const { return relative < 0 ? -1 : relative + line.start; }
};

} // namespace

bool hasPrefixCanonically(QStringView text, QStringView prefix)
{
    const QString whole = Unicode::nfc(text);
    const QString start = Unicode::nfc(prefix);
    return whole.startsWith(start) && isGraphemeBoundary(whole, start.size());
}

bool containsCanonically(QStringView text, QStringView part)
{
    const QString whole = Unicode::nfc(text);
    const QString wanted = Unicode::nfc(part);
    if (wanted.isEmpty())
        return true;
    // The search resumes one unit on, not past the rejected match, because an overlapping
    // occurrence may still sit on boundaries.
    for (qsizetype at = whole.indexOf(wanted); at >= 0; at = whole.indexOf(wanted, at + 1)) {
        if (isGraphemeBoundary(whole, at) && isGraphemeBoundary(whole, at + wanted.size()))
            return true;
    }
    return false;
}

QString editableCopy(const QString& text)
{
    QString own;
    // Reserving before the append gives `own` its spare room at once; plain assignment would share
    // the buffer of `text`. A text of 1000 units gets room for at least 1125.
    own.reserve(editableCapacity(text.size()));
    own.append(text);
    return own;
}

bool reserveForEditing(QString& text)
{
    // The room asked for is editableCapacity(0), 64 units: with a capacity of 1125 the buffer is
    // kept up to a size of 1061 and copied beyond that.
    if (text.isDetached() && text.capacity() >= text.size() + editableCapacity(0))
        return false;
    text = editableCopy(text);
    return true;
}

bool isGraphemeBoundary(QStringView text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    LineFinder lineFinder(text, position);
    // The stretch's start is a boundary by construction, so the finder need not be asked.
    if (position == lineFinder.line.start)
        return true;
    lineFinder.moveTo(position);
    return lineFinder.finder.isAtBoundary();
}

qsizetype nextGraphemeBoundary(QStringView text, qsizetype position)
{
    if (position >= text.size())
        return text.size();
    position = std::max<qsizetype>(position, 0);
    LineFinder lineFinder(text, position);
    lineFinder.moveTo(position);
    const qsizetype next = lineFinder.absolute(lineFinder.finder.toNextBoundary());
    return next < 0 ? lineFinder.line.end : next;
}

qsizetype previousGraphemeBoundary(QStringView text, qsizetype position)
{
    if (position <= 0)
        return 0;
    position = std::min(position, text.size());
    // A stretch taken at `position` could begin right there and hold nothing to step back over. In
    // "ab" with position 1, the stretch of unit 0 is [0, 1) and the step back gives 0.
    LineFinder lineFinder(text, position - 1); // the line of the character before
    lineFinder.moveTo(position);
    const qsizetype previous = lineFinder.absolute(lineFinder.finder.toPreviousBoundary());
    return previous < 0 ? lineFinder.line.start : previous;
}

TextRange graphemeCluster(QStringView text, qsizetype position)
{
    if (position >= text.size())
        return TextRange{text.size(), 0};
    position = std::max<qsizetype>(position, 0);
    LineFinder lineFinder(text, position);
    lineFinder.moveTo(position);
    qsizetype start = position;
    if (!lineFinder.finder.isAtBoundary()) {
        const qsizetype previous = lineFinder.absolute(lineFinder.finder.toPreviousBoundary());
        start = previous < 0 ? lineFinder.line.start : previous;
        // The step back moved the finder, so it returns to `position` before looking for the
        // cluster's end.
        lineFinder.moveTo(position);
    }
    const qsizetype next = lineFinder.absolute(lineFinder.finder.toNextBoundary());
    return TextRange::fromBounds(start, next < 0 ? lineFinder.line.end : next);
}

QList<TextRange> graphemeClusters(QStringView text)
{
    QList<TextRange> clusters;
    if (text.isEmpty())
        return clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text.utf16()),
                               text.size());
    qsizetype start = 0;
    // The finder starts at 0 and answers -1 after the last boundary, which ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        clusters.append(TextRange::fromBounds(start, next));
        start = next;
    }
    return clusters;
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text.utf16()),
                               text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QStringView graphemesWithinUtf8(QStringView text, qsizetype bytes)
{
    // Every unit takes at least one byte: a text of any length costs a look
    // at its first units only.
    text = text.first(std::clamp<qsizetype>(bytes + 16, 0, text.size()));
    if (text.size() <= bytes / 3 || text.toUtf8().size() <= bytes) // three bytes a unit at most
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text.utf16()),
                                   text.size());
    qsizetype fits = 0;
    qsizetype used = 0;
    for (qsizetype start = 0, end = boundaries.toNextBoundary(); end > 0;
         start = end, end = boundaries.toNextBoundary()) {
        // A cluster counts whole or not at all: "aé" with 2 bytes keeps "a", since é brings the
        // sum to 3. One cut by the shortening above is never kept, as the sum has passed `bytes`
        // by its end.
        used += text.sliced(start, end - start).toUtf8().size();
        if (used > bytes)
            break;
        fits = end;
    }
    return text.first(fits);
}

} // namespace Platform
