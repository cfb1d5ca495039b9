#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <limits>
#include <optional>

// Lines, trimming and grapheme clusters over UTF-16 text. Every position and
// range is in UTF-16 units (QString indices); positions outside the text are
// clamped into it. Line and trim queries allocate nothing (only the ones
// answering a list do); grapheme queries analyse the one line around the
// position. Safe to call from any thread.
namespace Platform {

// Which characters end a line.
enum class LineEnds {
    // CR, CRLF (one terminator of two units), LF, U+0085, U+2028, U+2029:
    // what line-based commands, the caret's line and the active lines use.
    All,
    // LF only: a CR stays part of its line's text.
    LineFeed,
};

// One line: [start, contentsEnd) is its text, [contentsEnd, end) its
// terminator (empty on a last line without one).
struct LineBounds {
    qsizetype start = 0;
    qsizetype contentsEnd = 0;
    qsizetype end = 0;

    constexpr TextRange range() const { return TextRange::fromBounds(start, end); }
    constexpr TextRange contentsRange() const { return TextRange::fromBounds(start, contentsEnd); }
    constexpr TextRange terminatorRange() const { return TextRange::fromBounds(contentsEnd, end); }
    friend constexpr bool operator==(LineBounds, LineBounds) = default;
};

// True for a unit that ends a line under `ends` (CR and LF alike for All).
constexpr bool isLineTerminator(char16_t unit, LineEnds ends = LineEnds::All)
{
    if (unit > u'\r') // the usual case: one comparison for ordinary text
        return ends == LineEnds::All && (unit == 0x85 || (unit | 1) == 0x2029);
    return unit == u'\n' || (ends == LineEnds::All && unit == u'\r');
}

// The line holding `position`. A position inside a CRLF pair belongs to the
// line that pair ends. At the end of a text that ends with a terminator the
// answer is the empty line there: (length, length, length).
LineBounds lineBounds(QStringView text, qsizetype position, LineEnds ends = LineEnds::All);

// Every whole line `range` touches: from the start of the line of its start
// to the end of the line of its last character (the line of its start when
// it is empty).
LineBounds lineBounds(QStringView text, TextRange range, LineEnds ends = LineEnds::All);

// The line's range, terminator included: the classic "line range" of a
// position or a range.
inline TextRange lineRange(QStringView text, qsizetype position, LineEnds ends = LineEnds::All)
{
    return lineBounds(text, position, ends).range();
}
inline TextRange lineRange(QStringView text, TextRange range, LineEnds ends = LineEnds::All)
{
    return lineBounds(text, range, ends).range();
}

// The line's range without its terminator.
inline TextRange lineContentsRange(QStringView text, qsizetype position, LineEnds ends = LineEnds::All)
{
    return lineBounds(text, position, ends).contentsRange();
}

// The lines of a text from offset 0, each starting where the previous one
// ended, until the end of the text: "a\nb" and "a\nb\n" both have two lines,
// "" has none. Use in a range-for:
//     for (LineBounds line : Lines(text)) ...
// The text must outlive the enumeration.
class Lines {
public:
    explicit Lines(QStringView text, LineEnds ends = LineEnds::All)
        : m_text(text)
        , m_ends(ends)
    {
    }

    class Iterator {
    public:
        using value_type = LineBounds;
        using difference_type = qsizetype;

        LineBounds operator*() const { return m_line; }
        Iterator& operator++()
        {
            m_line = m_line.end < m_text.size() ? lineBounds(m_text, m_line.end, m_ends) : LineBounds{-1, -1, -1};
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_line.start == other.m_line.start; }

    private:
        friend class Lines;
        Iterator(QStringView text, LineEnds ends, LineBounds line)
            : m_text(text)
            , m_ends(ends)
            , m_line(line)
        {
        }
        QStringView m_text;
        LineEnds m_ends;
        LineBounds m_line;
    };

    Iterator begin() const
    {
        return Iterator(m_text, m_ends, m_text.isEmpty() ? LineBounds{-1, -1, -1} : lineBounds(m_text, 0, m_ends));
    }
    Iterator end() const { return Iterator(m_text, m_ends, LineBounds{-1, -1, -1}); }

    QList<LineBounds> toList() const;

private:
    QStringView m_text;
    LineEnds m_ends;
};

// The line ranges (terminators included) of every line `range` touches, in
// order; a caret gives its one line.
QList<TextRange> lineRanges(QStringView text, TextRange range, LineEnds ends = LineEnds::All);

// The text with every CR LF and every lone CR made one LF, as HTML reads
// them and as text coming in from elsewhere (a paste) enters a note; the
// other separators (U+0085, U+2028, U+2029) stay. A text without CR is
// returned as it is, shared.
QString withLineFeeds(const QString& text);

// --- Trimming ---

// A character class from Unicode.h, e.g. Unicode::isWhitespaceOrNewline.
using CharacterPredicate = bool (*)(char32_t);

// The range left after removing characters of the class at both ends,
// decided by code point (a surrogate pair is judged as one character).
TextRange trimmedRange(QStringView text, CharacterPredicate trimmed);
inline QStringView trimmed(QStringView text, CharacterPredicate isTrimmed)
{
    const TextRange kept = trimmedRange(text, isTrimmed);
    return text.sliced(kept.location, kept.length);
}
// The two trim sets the design names: horizontal white space (Zs and tab),
// and white space with line breaks.
QStringView trimmedWhitespace(QStringView text);
QStringView trimmedWhitespaceAndNewlines(QStringView text);

// --- Literal search ---

// The first occurrence of `needle` inside `range` (clamped into the text),
// or nothing; an empty needle is never found. Case-sensitive search compares
// UTF-16 units. Case-insensitive search folds full case, so "straße" finds
// "STRASSE" and the found range may differ in length from the needle.
std::optional<TextRange> findText(QStringView text, QStringView needle, Qt::CaseSensitivity sensitivity,
                                  TextRange range = {0, std::numeric_limits<qsizetype>::max() / 2});

// Prefix and containment character by character under canonical
// equivalence: both texts are compared in NFC, and a match must start and
// end between grapheme clusters of `text`, so "é" (in either form) neither
// begins with nor contains "e". An empty part always matches.
bool hasPrefixCanonically(QStringView text, QStringView prefix);
bool containsCanonically(QStringView text, QStringView part);

// --- Buffers edited in place ---

// The capacity to give a copy of a text of this length that is then edited
// in place, keystroke by keystroke: an eighth more, so that the keys after
// the copy insert without growing it (a long note's buffer grown is a fresh
// mapping, each of its pages faulted in anew).
constexpr qsizetype editableCapacity(qsizetype length)
{
    return length + std::max<qsizetype>(length / 8, 64);
}

// A copy of `text` in a buffer of its own with editableCapacity, so that the
// next keys go in place.
QString editableCopy(const QString& text);

// Leaves `text` in a buffer of its own with room for the next keys: copied
// (editableCopy) when another holder shares it or it has no room left;
// true when a copy was made.
bool reserveForEditing(QString& text);

// --- Grapheme clusters (user-perceived characters) ---

// True at 0, at the end, and between two clusters.
bool isGraphemeBoundary(QStringView text, qsizetype position);
// The next boundary after `position` (the text's length at the end).
qsizetype nextGraphemeBoundary(QStringView text, qsizetype position);
// The boundary before `position` (0 at the start).
qsizetype previousGraphemeBoundary(QStringView text, qsizetype position);
// The cluster holding the unit at `position`; at the end of the text, the
// empty range there. A ZWJ family, a flag, an emoji with its skin tone and a
// letter with its combining marks are one cluster each.
TextRange graphemeCluster(QStringView text, qsizetype position);
QList<TextRange> graphemeClusters(QStringView text);
qsizetype graphemeCount(QStringView text);
// The longest start of the text, in whole clusters, whose UTF-8 takes at
// most `bytes` bytes (a file name's 255, say).
QStringView graphemesWithinUtf8(QStringView text, qsizetype bytes);

} // namespace Platform
