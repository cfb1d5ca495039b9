// Colouring the fences a pass left for later: a slice at a time on idle turns
// of the main queue, nearest the view first, each slice restyling only its
// fences, so that opening a note of many fences shows it at once and typing
// is never held up by code far away.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/RestyleScheduler.h"

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Text/TextStorage.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace MarkdownEngine {

using Platform::AttributedText;
using Platform::TextRange;

namespace {

// One slice's colouring: short enough that a key pressed meanwhile is still
// answered within a frame.
constexpr qint64 sliceNanoseconds = 8'000'000;
// Between slices: time for input and paint to go first.
constexpr int sliceGapMilliseconds = 1;
// While the user types, the colouring waits for a pause.
constexpr int typingPauseMilliseconds = 300;
// Characters before and after the top of the view that count as near it:
// more than a screen of text either way.
constexpr qsizetype nearBefore = 4096;
constexpr qsizetype nearAfter = 16384;

} // namespace

TextRange MarkdownEditorCoordinator::viewWindow() const
{
    const qsizetype length = m_document.text().size();
    // At the top nothing needs laying out to know where the view is.
    const qsizetype top = m_textView.verticalScrollBar()->value() > 0 ? m_textView.positionAt(QPointF(0, 0)) : 0;
    const qsizetype start = std::clamp<qsizetype>(top - nearBefore, 0, length);
    const qsizetype end = std::clamp<qsizetype>(top + nearAfter, start, length);
    return TextRange::fromBounds(start, end);
}

void MarkdownEditorCoordinator::scheduleDeferredFences(int delayMilliseconds)
{
    if (!m_fenceTimer) {
        m_fenceTimer = std::make_unique<QTimer>();
        m_fenceTimer->setSingleShot(true);
        m_fenceTimer->callOnTimeout([this] { colourDeferredFences(sliceNanoseconds); });
    }
    m_fenceTimer->start(delayMilliseconds);
}

void MarkdownEditorCoordinator::colourDeferredFencesNow()
{
    if (m_scheduler->isScheduled())
        restyleNow();
    colourDeferredFences(std::nullopt);
}

void MarkdownEditorCoordinator::colourDeferredFences(std::optional<qint64> budgetNanoseconds)
{
    if (m_deferredFences.isEmpty())
        return;
    const QString& text = m_document.text();
    // Only over a styled, settled text: a pending pass or a composition
    // comes first, and the slice waits for it.
    if (isBusy() || m_scheduler->isScheduled() || !m_isRestyled || m_lastText != text
        || m_textView.textStorage().string() != text) {
        if (budgetNanoseconds)
            scheduleDeferredFences(typingPauseMilliseconds);
        return;
    }
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    const TextRange near = viewWindow();
    std::vector<qsizetype> pending;
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        if (m_deferredFences.contains(blocks[index]->id()))
            pending.push_back(index);
    }
    // From the view down first, then what lies above it.
    std::stable_partition(pending.begin(), pending.end(),
                          [&](qsizetype index) { return blocks[index]->range().end() > near.location; });

    QElapsedTimer clock;
    clock.start();
    std::vector<qsizetype> coloured;
    QSet<qint64> left;
    for (const qsizetype index : pending) {
        const MarkdownBlock& block = *blocks[index];
        if (budgetNanoseconds && !coloured.empty() && clock.nsecsElapsed() >= *budgetNanoseconds) {
            left.insert(block.id());
            continue;
        }
        if (std::optional<AttributedText> code = colouredCode(block, MarkdownASTStyler::codeKey(block)))
            m_highlightedByBlock.insert(block.id(), std::move(*code));
        coloured.push_back(index);
    }
    // Ids of blocks gone since are dropped here too.
    m_deferredFences = std::move(left);

    if (!coloured.empty()) {
        std::sort(coloured.begin(), coloured.end());
        recomputeEditorState();
        MarkdownDocument::BlockChange unchanged;
        unchanged.isWhole = false;
        restyleBlocks(coloured, unchanged, MarkdownASTStyler::activeLineRanges(m_editorState, text), {});
    }
    if (!m_deferredFences.isEmpty() && budgetNanoseconds)
        scheduleDeferredFences(sliceGapMilliseconds);
}

void MarkdownEditorCoordinator::holdDeferredFencesForTyping()
{
    if (m_fenceTimer && m_fenceTimer->isActive())
        m_fenceTimer->start(typingPauseMilliseconds);
}

} // namespace MarkdownEngine
