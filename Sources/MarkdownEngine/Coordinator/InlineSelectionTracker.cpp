#include "MarkdownEngine/Coordinator/InlineSelectionTracker.h"

#include "MarkdownEngine/Coordinator/InlineSelectionDetector.h"

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

// In the order their ranges are collected.
constexpr MarkdownEditorFragmentRole excludedRoles[] = {
    MarkdownEditorFragmentRole::inlineCode,  MarkdownEditorFragmentRole::fence,
    MarkdownEditorFragmentRole::fenceInfo,   MarkdownEditorFragmentRole::fenceMarker,
    MarkdownEditorFragmentRole::frontMatter,
};

} // namespace

const QList<TextRange>& InlineSelectionTracker::inlineCodeRanges(const MarkdownEditorFragmentStore& fragments,
                                                                 qint64 fragmentRevision)
{
    if (m_cachedCodeRangesRevision == fragmentRevision)
        return m_cachedCodeRanges;
    m_cachedCodeRanges.clear();
    for (MarkdownEditorFragmentRole role : excludedRoles) {
        for (const MarkdownEditorFragment& fragment : fragments.fragments()) {
            if (fragment.role == role && fragment.range.length >= 1)
                m_cachedCodeRanges.append(fragment.range);
        }
    }
    m_cachedCodeRangesRevision = fragmentRevision;
    return m_cachedCodeRanges;
}

bool InlineSelectionTracker::refresh(QStringView text, TextRange selectedRange, bool isBusy,
                                     const MarkdownEditorFragmentStore& fragments, qint64 fragmentRevision)
{
    std::optional<InlineSelectionState> state;
    if (!isBusy && selectedRange.length == 0)
        state = InlineSelectionDetector::state(text, selectedRange.location, inlineCodeRanges(fragments, fragmentRevision));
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
