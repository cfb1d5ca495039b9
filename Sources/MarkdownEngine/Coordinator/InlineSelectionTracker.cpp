#include "MarkdownEngine/Coordinator/InlineSelectionTracker.h"

#include "MarkdownEngine/Coordinator/InlineSelectionDetector.h"

#include <algorithm>

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

// In the order their ranges are collected.
constexpr MarkdownEditorFragmentRole excludedRoles[] = {
    MarkdownEditorFragmentRole::inlineCode,  MarkdownEditorFragmentRole::fence,
    MarkdownEditorFragmentRole::fenceInfo,   MarkdownEditorFragmentRole::fenceMarker,
    MarkdownEditorFragmentRole::frontMatter,
};

// Asked only for the positions the detectors test (openers on the caret's
// line up to the caret), so that the fragments up to the caret of a very
// long line are never gathered on a keystroke.
bool isInCodeRange(const MarkdownEditorFragmentStore& fragments, qsizetype position)
{
    for (const MarkdownEditorFragment& fragment : fragments.fragments(TextRange{position, 1})) {
        if (fragment.range.length >= 1 && fragment.range.contains(position)
            && std::find(std::begin(excludedRoles), std::end(excludedRoles), fragment.role) != std::end(excludedRoles))
            return true;
    }
    return false;
}

} // namespace

const QList<TextRange>& InlineSelectionTracker::inlineCodeRanges(const MarkdownEditorFragmentStore& fragments,
                                                                 qint64 fragmentRevision)
{
    if (m_cachedCodeRangesRevision == fragmentRevision)
        return m_cachedCodeRanges;
    m_cachedCodeRanges.clear();
    for (MarkdownEditorFragmentRole role : excludedRoles) {
        fragments.forEachFragment([&](const MarkdownEditorFragment& fragment, qsizetype shift) {
            if (fragment.role == role && fragment.range.length >= 1)
                m_cachedCodeRanges.append(fragment.range.shifted(shift));
        });
    }
    m_cachedCodeRangesRevision = fragmentRevision;
    return m_cachedCodeRanges;
}

bool InlineSelectionTracker::refresh(QStringView text, TextRange selectedRange, bool isBusy,
                                     const MarkdownEditorFragmentStore& fragments, qint64)
{
    std::optional<InlineSelectionState> state;
    if (!isBusy && selectedRange.length == 0) {
        // Found once for the code ranges and every detector.
        const qsizetype caret = std::clamp<qsizetype>(selectedRange.location, 0, text.size());
        const TextRange line = InlineSelectionDetector::lineBounds(text, caret);
        state = InlineSelectionDetector::state(
            text, caret, line, [&fragments](qsizetype position) { return isInCodeRange(fragments, position); });
    }
    if (InlineSelection::isSame(state, m_inlineSelection))
        return false;
    m_inlineSelection = std::move(state);
    return true;
}

std::optional<TextRange> InlineSelectionTracker::replacementRange(const InlineReplacementRequest& request,
                                                                  QStringView documentId, bool isBusy,
                                                                  bool hasTextStorage, qsizetype textLength)
{
    if (isBusy || request.documentId != documentId || !hasTextStorage)
        return std::nullopt;
    const TextRange range = request.selection.replacementRange();
    // A negative length would pass the end check while naming text before the location.
    if (range.location < 0 || range.length < 0 || range.end() > textLength)
        return std::nullopt;
    return range;
}

} // namespace MarkdownEngine
