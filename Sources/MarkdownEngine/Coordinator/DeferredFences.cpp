// Colouring the fences a pass left for later: only those near the view, a
// slice at a time on idle turns of the main queue, each slice restyling only
// its fences. Fences far from the view stay plain until the view comes near
// them (a scroll, a jump, a resize), so that opening a note of many fences
// runs the highlighter over a screen or two of code, not the whole note, and
// the note holds no token styling that nobody has looked at.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/IdleSlices.h"
#include "MarkdownEngine/Coordinator/RestyleScheduler.h"

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace MarkdownEngine {

using Platform::AttributedText;
using Platform::TextRange;

using IdleSlices::sliceGapMilliseconds;
using IdleSlices::sliceNanoseconds;
using IdleSlices::typingPauseMilliseconds;
using IdleSlices::viewMovedMilliseconds;

namespace {

// Before the view is laid out (it is then at the top): the characters from
// the top that count as near it, standing for a screen or more of text.
constexpr qsizetype nearAfter = 16384;
// Once it is laid out: a screen above it and one below it, at least this
// many characters each. A page down finds its fences coloured, and each
// move colours the next screen; a note does not start its script engine for
// fences pages below what the reader sees.
constexpr qsizetype leastLaidOutMargin = 2048;

} // namespace

TextRange MarkdownEditorCoordinator::screensAboutView(qsizetype screens, qsizetype leastMargin) const
{
    const qsizetype length = m_document.textLength();
    const qsizetype top = topOfView();
    const qsizetype bottom = std::max(top, m_textView.positionAt(QPointF(0, m_textView.viewport()->height())));
    if (bottom > top)
        m_screenCharacters = bottom - top;
    const qsizetype margin = std::max(screens * (bottom - top), leastMargin);
    const qsizetype start = std::clamp<qsizetype>(top - margin, 0, length);
    const qsizetype end = std::clamp<qsizetype>(bottom + margin, start, length);
    return TextRange::fromBounds(start, end);
}

// At the top nothing needs laying out to know it.
qsizetype MarkdownEditorCoordinator::topOfView() const
{
    return m_textView.verticalScrollBar()->value() > 0 ? m_textView.positionAt(QPointF(0, 0)) : 0;
}

TextRange MarkdownEditorCoordinator::viewWindow() const
{
    const qsizetype length = m_document.textLength();
    const qsizetype top = topOfView();
    // Before the first layout of the screen (a pass that opens a note) its
    // bottom is not laid out for free: a margin stands for it. It reaches
    // further than a laid-out screen and its margins unless the screen holds
    // more than it does, so a pass after the first layout colours no fence
    // an opening left alone.
    if (top == 0 && !m_textView.layoutManager().hasLiveLayout(0))
        return TextRange::fromBounds(0, std::min(nearAfter, length));
    return screensAboutView(1, leastLaidOutMargin);
}

void MarkdownEditorCoordinator::scheduleDeferredFences(int delayMilliseconds)
{
    if (!m_fenceTimer) {
        m_fenceTimer = std::make_unique<QTimer>();
        m_fenceTimer->setSingleShot(true);
        // Past the first paint, or laid out for the slice: the fences that
        // wait are those of the screens about the view, never the margin
        // that stands for them before a layout.
        m_fenceTimer->callOnTimeout([this] {
            colourDeferredFences(screensAboutView(1, leastLaidOutMargin), sliceNanoseconds);
        });
        // The view coming near fences left plain: a scroll, a jump to a
        // heading or a find match, typing that moves it, a resize (the
        // range follows the view's height and the text's). The timer is the
        // context, so nothing is heard once the coordinator is gone.
        const auto viewMoved = [this] {
            if (!m_deferredFences.isEmpty() && !m_fenceTimer->isActive())
                m_fenceTimer->start(viewMovedMilliseconds);
        };
        QScrollBar* bar = m_textView.verticalScrollBar();
        QObject::connect(bar, &QScrollBar::valueChanged, m_fenceTimer.get(), viewMoved);
        QObject::connect(bar, &QScrollBar::rangeChanged, m_fenceTimer.get(), viewMoved);
    }
    m_fenceTimer->start(delayMilliseconds);
}

bool MarkdownEditorCoordinator::isSettledForIdleWork() const
{
    return !isBusy() && !m_scheduler->isScheduled() && m_isRestyled && m_documentIsLastPass && documentIsCurrent();
}

void MarkdownEditorCoordinator::keepLiveBlocks(QSet<qint64>& ids, qint64& checkedRevision) const
{
    // Nothing waits in most notes: a walk of every block per key is then
    // a long note's largest cost of a keystroke.
    if (checkedRevision == m_textRevision || ids.isEmpty()) {
        checkedRevision = m_textRevision;
        return;
    }
    QSet<qint64> live;
    live.reserve(ids.size());
    for (const MarkdownBlockPointer& block : m_document.blocks()) {
        if (ids.contains(block->id()))
            live.insert(block->id());
    }
    ids = std::move(live);
    checkedRevision = m_textRevision;
}

void MarkdownEditorCoordinator::colourDeferredFencesNow()
{
    colourDeferredFencesIn(TextRange{0, m_document.textLength()});
}

void MarkdownEditorCoordinator::colourDeferredFencesIn(TextRange range)
{
    // The pending pass first: it decides which fences wait.
    if (m_scheduler->isScheduled())
        restyleNow();
    colourDeferredFences(range, std::nullopt);
}

void MarkdownEditorCoordinator::colourDeferredFences(TextRange within, std::optional<qint64> budgetNanoseconds)
{
    if (m_deferredFences.isEmpty())
        return;
    if (!isSettledForIdleWork()) {
        if (budgetNanoseconds)
            scheduleDeferredFences(typingPauseMilliseconds);
        return;
    }
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    keepLiveBlocks(m_deferredFences, m_deferredFencesRevision);
    // The blocks lie in text order without overlapping: a binary search
    // finds the first that reaches into the range, so a slice with nothing
    // near to colour costs little in a long note.
    const auto first = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& block) {
        return block->range().end() <= within.location;
    });
    std::vector<qsizetype> pending;
    for (auto block = first; block != blocks.end() && (*block)->range().location < within.end(); ++block) {
        if (m_deferredFences.contains((*block)->id()))
            pending.push_back(block - blocks.begin());
    }
    if (pending.empty())
        return;
    // From the view down first, then what lies above it.
    const qsizetype top = budgetNanoseconds ? topOfView() : within.location;
    std::stable_partition(pending.begin(), pending.end(),
                          [&](qsizetype index) { return blocks[index]->range().end() > top; });

    QElapsedTimer clock;
    clock.start();
    std::vector<qsizetype> coloured;
    bool isCut = false;
    for (const qsizetype index : pending) {
        if (budgetNanoseconds && !coloured.empty() && clock.nsecsElapsed() >= *budgetNanoseconds) {
            isCut = true;
            break;
        }
        const MarkdownBlock& block = *blocks[index];
        if (std::optional<AttributedText> code = colouredCode(block))
            m_highlightedByBlock.insert(block.id(), std::move(*code));
        m_deferredFences.remove(block.id());
        coloured.push_back(index);
    }

    std::sort(coloured.begin(), coloured.end());
    recomputeEditorState();
    MarkdownDocument::BlockChange unchanged;
    unchanged.isWhole = false;
    restyleBlocks(coloured, unchanged, MarkdownASTStyler::activeLineRanges(m_editorState, documentText()), {});
    compactFragmentsWhenSettled();
    if (isCut)
        scheduleDeferredFences(sliceGapMilliseconds);
}

void MarkdownEditorCoordinator::deferFence(qint64 blockID)
{
    m_deferredFences.insert(blockID);
    scheduleDeferredFences(typingPauseMilliseconds);
}

void MarkdownEditorCoordinator::holdDeferredWorkForTyping()
{
    for (QTimer* timer : {m_fenceTimer.get(), m_styleTimer.get()})
        if (timer && timer->isActive())
            timer->start(typingPauseMilliseconds);
}

} // namespace MarkdownEngine
