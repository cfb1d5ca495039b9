#include "MarkdownEngine/Coordinator/InlineSelectionTracker.h"

#include "MarkdownEngine/Coordinator/InlineSelectionDetector.h"

#include <Platform/Core/Strings.h>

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

// The code ranges on the caret's line up to the caret: the detector tests
// no position past the caret and none before its line, so the rest of the
// note (and of a very long line) need not be walked on every keystroke.
QList<TextRange> codeRangesOnLine(QStringView text, qsizetype caret, const MarkdownEditorFragmentStore& fragments)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype start = Platform::lineBounds(text, caret, Platform::LineEnds::LineFeed).start;
    const std::vector<MarkdownEditorFragment> near = fragments.fragments(TextRange::fromBounds(start, caret + 1));
    QList<TextRange> ranges;
    for (MarkdownEditorFragmentRole role : excludedRoles) {
        for (const MarkdownEditorFragment& fragment : near) {
            if (fragment.role == role && fragment.range.length >= 1)
                ranges.append(fragment.range);
        }
    }
    return ranges;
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
    if (!isBusy && selectedRange.length == 0)
        state = InlineSelectionDetector::state(text, selectedRange.location,
                                               codeRangesOnLine(text, selectedRange.location, fragments));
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
