#pragma once

#include "MarkdownEngine/Coordinator/InlineSelection.h"

#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>

#include <QtCore/QStringView>

// The coordinator's side of the completion pop-ups, kept apart from any view:
// what the caret stood in when the delegate was last told, the ranges where
// no pop-up may open, and the checks a chosen completion must pass.
namespace MarkdownEngine {

class InlineSelectionTracker {
public:
    // What the delegate was last told.
    const std::optional<InlineSelectionState>& inlineSelection() const { return m_inlineSelection; }

    // Code spans, fences with their markers and info, and front matter of the
    // text view's own fragment store, which follows the text between passes.
    // Collected again only when the fragment revision moves.
    const QList<Platform::TextRange>& inlineCodeRanges(const MarkdownEditorFragmentStore& fragments,
                                                       qint64 fragmentRevision);

    // Detects the state for a caret (none for a selection or while the text
    // view is busy composing). Answers true when it differs from the state
    // last told, which it then becomes; the caller tells the delegate.
    bool refresh(QStringView text, Platform::TextRange selectedRange, bool isBusy,
                 const MarkdownEditorFragmentStore& fragments, qint64 fragmentRevision);

    // The range a chosen completion replaces, or nothing when the request must
    // be refused: while composing, for another document, without a text
    // storage, or when its range no longer fits the text. A stale request
    // whose range still fits is answered unchanged.
    static std::optional<Platform::TextRange> replacementRange(const InlineReplacementRequest& request,
                                                               QStringView documentId, bool isBusy, bool hasTextStorage,
                                                               qsizetype textLength);

private:
    std::optional<InlineSelectionState> m_inlineSelection;
    qint64 m_cachedCodeRangesRevision = -1;
    QList<Platform::TextRange> m_cachedCodeRanges;
};

} // namespace MarkdownEngine
