/*
 * Compares two optional caret states, settling absence first so that neither is dereferenced while
 * empty.
 */
#include "MarkdownEngine/Coordinator/InlineSelection.h"

namespace MarkdownEngine::InlineSelection {

bool isSame(const std::optional<InlineSelectionState>& a, const std::optional<InlineSelectionState>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->kind == b->kind && a->selection == b->selection;
}

} // namespace MarkdownEngine::InlineSelection
