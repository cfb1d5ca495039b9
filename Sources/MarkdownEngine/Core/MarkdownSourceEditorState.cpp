/*
 * Answers how a selection stands to a range of the note, reading only the selected ranges and
 * never the line ranges.
 */
#include "MarkdownEngine/Core/MarkdownSourceEditorState.h"

namespace MarkdownEngine {

std::optional<qint64> MarkdownSourceEditorState::caretLocation() const
{
    if (selectedRanges.size() == 1 && selectedRanges.front().length == 0)
        return selectedRanges.front().location;
    return std::nullopt;
}

bool MarkdownSourceEditorState::intersects(MarkdownSourceRange r) const
{
    // The closed tests add touching ends: a caret at 5 meets {5, 3}, which the half-open test
    // alone misses.
    return std::any_of(selectedRanges.cbegin(), selectedRanges.cend(), [&](MarkdownSourceRange s) {
        return s.intersects(r) || s.containsInclusive(r.location) || s.containsInclusive(r.upperBound());
    });
}

bool MarkdownSourceEditorState::contains(MarkdownSourceRange r) const
{
    return std::any_of(selectedRanges.cbegin(), selectedRanges.cend(), [&](MarkdownSourceRange s) {
        // A caret holds nothing, as no location is below its own upper bound.
        return s.location <= r.location && r.location < s.upperBound() && r.upperBound() <= s.upperBound();
    });
}

bool MarkdownSourceEditorState::caretInside(MarkdownSourceRange r) const
{
    const auto caret = caretLocation();
    // For {5, 3}, carets 5 to 8 count.
    return caret && r.location <= *caret && *caret <= r.upperBound();
}

} // namespace MarkdownEngine
