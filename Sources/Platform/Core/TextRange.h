#pragma once

#include <QtCore/QtGlobal>

#include <algorithm>
#include <optional>

namespace Platform {

// A range of UTF-16 code units in a QString: exactly QString's indices.
struct TextRange {
    // The location of a range that names nothing (a capture group that took
    // no part in a match, a search that found nothing).
    static constexpr qsizetype notFound = -1;

    qsizetype location = 0;
    qsizetype length = 0;

    constexpr bool isNotFound() const { return location == notFound; }

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }

    // A position lies inside when location <= position < end.
    constexpr bool contains(qsizetype position) const { return position >= location && position < end(); }
    constexpr bool contains(TextRange other) const { return other.location >= location && other.end() <= end(); }

    // Touching ranges do not intersect; an empty range intersects nothing.
    constexpr bool intersects(TextRange other) const
    {
        return std::max(location, other.location) < std::min(end(), other.end());
    }

    // The overlap, or nothing when the ranges neither overlap nor touch.
    constexpr std::optional<TextRange> intersection(TextRange other) const
    {
        const qsizetype start = std::max(location, other.location);
        const qsizetype stop = std::min(end(), other.end());
        if (stop < start)
            return std::nullopt;
        return TextRange{start, stop - start};
    }

    // The smallest range covering both.
    constexpr TextRange united(TextRange other) const
    {
        const qsizetype start = std::min(location, other.location);
        return TextRange{start, std::max(end(), other.end()) - start};
    }

    constexpr TextRange shifted(qsizetype delta) const { return TextRange{location + delta, length}; }

    static constexpr TextRange fromBounds(qsizetype start, qsizetype stop) { return TextRange{start, stop - start}; }

    friend constexpr bool operator==(TextRange, TextRange) = default;
};

} // namespace Platform
