#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QHashFunctions>
#include <QtCore/QList>

#include <algorithm>
#include <optional>

namespace MarkdownEngine {

// The engine's own location-and-length pair, in UTF-16 code units of the note.
struct MarkdownSourceRange {
    qint64 location = 0;
    qint64 length = 0;

    static constexpr MarkdownSourceRange fromTextRange(Platform::TextRange range)
    {
        return {range.location, range.length};
    }
    constexpr Platform::TextRange textRange() const { return {qsizetype(location), qsizetype(length)}; }
    static constexpr MarkdownSourceRange zero() { return {0, 0}; }

    constexpr qint64 upperBound() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    // Half-open: an empty range contains nothing.
    constexpr bool contains(qint64 position) const { return location <= position && position < upperBound(); }
    // Closed: an empty range contains its own location.
    constexpr bool containsInclusive(qint64 position) const { return location <= position && position <= upperBound(); }
    // Sharing at least one code unit; touching ends do not count.
    constexpr bool intersects(MarkdownSourceRange other) const
    {
        return location < other.upperBound() && other.location < upperBound();
    }
    // The smallest range covering both, gap included.
    constexpr MarkdownSourceRange united(MarkdownSourceRange other) const
    {
        const qint64 start = std::min(location, other.location);
        return {start, std::max(upperBound(), other.upperBound()) - start};
    }
    // Shrinks by n from both sides, never below zero length; a negative n grows.
    constexpr MarkdownSourceRange inset(qint64 amount) const
    {
        const qint64 d = std::min(amount, std::max<qint64>(length, 0));
        return {location + d, std::max<qint64>(0, length - 2 * d)};
    }

    friend constexpr bool operator==(MarkdownSourceRange, MarkdownSourceRange) = default;
};

inline size_t qHash(MarkdownSourceRange range, size_t seed = 0)
{
    return qHashMulti(seed, range.location, range.length);
}

// One source line: the whole line, its content and its index.
struct MarkdownSourceLine {
    MarkdownSourceRange range;
    MarkdownSourceRange contentRange;
    qint64 index = 0;

    constexpr qint64 start() const { return range.location; }
    constexpr qint64 contentEnd() const { return contentRange.location + contentRange.length; }
    constexpr bool contains(qint64 position) const { return range.contains(position); }

    friend constexpr bool operator==(const MarkdownSourceLine&, const MarkdownSourceLine&) = default;
};

inline size_t qHash(const MarkdownSourceLine& line, size_t seed = 0)
{
    return qHashMulti(seed, line.range, line.contentRange, line.index);
}

// What styling knows of the selection: the selected ranges (a caret has length
// 0) and, at the same index, the whole lines each one touches.
struct MarkdownSourceEditorState {
    QList<MarkdownSourceRange> selectedRanges;
    QList<MarkdownSourceRange> selectedLineRanges;

    static MarkdownSourceEditorState withSelectedRanges(QList<MarkdownSourceRange> ranges)
    {
        return {std::move(ranges), {}};
    }
    static MarkdownSourceEditorState none() { return {}; }
    static MarkdownSourceEditorState caret(qint64 location) { return {{MarkdownSourceRange{location, 0}}, {}}; }

    bool isEmpty() const { return selectedRanges.isEmpty(); }
    // Only for exactly one range of length 0.
    std::optional<qint64> caretLocation() const;
    // A selected range shares a code unit with r, or holds either end of r with both ends counted.
    bool intersects(MarkdownSourceRange r) const;
    // A selected range holds r whole (an empty r at its upper bound is not held).
    bool contains(MarkdownSourceRange r) const;
    // Exactly one caret, standing within r with both ends counted.
    bool caretInside(MarkdownSourceRange r) const;

    friend bool operator==(const MarkdownSourceEditorState&, const MarkdownSourceEditorState&) = default;
};

} // namespace MarkdownEngine
