// Opening a long note: the whole note is parsed, but only the blocks near the
// view and the caret are styled before the first paint. The others show as
// plain body text. Those within a few screens of the view are styled a slice
// at a time on idle turns of the main queue, from the view down first, each
// slice restyling only its blocks, so that the note shows at once and a key
// pressed meanwhile waits for one slice at most. Those further away wait for
// the view: a scroll styles what it brings on screen before it is painted, a
// jump (a find match, a heading, the caret) styles where it lands before it
// measures the scroll, and the slices move with the view. A copy styles what
// it takes. What is styled is styled as one full pass styles it, and a long
// note only read never styles the pages nobody looks at.
// A change of colours over a long note takes the same road: the blocks in
// view take the new colours at once, the others on idle turns or when the
// view reaches them.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/IdleSlices.h"
#include "MarkdownEngine/Coordinator/RestyleScheduler.h"
#include "MarkdownEngine/Coordinator/RetiredPassRelease.h"

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Parser/ParseMemory.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Core/HeapMemory.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <functional>
#include <limits>

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

// Notes up to this many UTF-16 units are styled whole before their first
// paint: about a frame or two of styling.
constexpr qsizetype styledWholeCharacters = qsizetype(1) << 17;
// Notes up to this many get buffers of their own for typing at the user's
// first press in the view (see reserveTextForTyping).
constexpr qsizetype reservedForTypingCharacters = qsizetype(1) << 23;
// Notes up to this many are restyled whole on a change of colours: a few
// milliseconds, well inside a colour well's frame.
constexpr qsizetype recolouredWholeCharacters = qsizetype(1) << 14;
// Bounds of a slice's size, which follows the time the last slice took.
constexpr qsizetype fewestSliceCharacters = 2048;
constexpr qsizetype mostSliceCharacters = qsizetype(1) << 18;
// Idle slices style the blocks this many screens above the view and below
// it, at least so many characters each way: a page up or down, or a few
// turns of the wheel, find their text styled.
constexpr qsizetype idleScreens = 3;
constexpr qsizetype leastIdleMargin = 8192;
// A reveal styles this many characters at least before and after where it
// lands, so that the scroll measures styled text wherever the view ends.
constexpr qsizetype leastRevealMargin = 4096;

} // namespace

bool MarkdownEditorCoordinator::openingPass(const QString& text)
{
    if (text.size() <= styledWholeCharacters || m_config.rawSourceMode)
        return false;
    // The document shares the storage's text until the first edit, when the
    // re-parse copies it once (the storage has copied its own by then).
    m_retiredPass->retire(std::exchange(m_document, MarkdownDocument::parse(text, m_parseOptions)));
    documentWasParsed(std::nullopt);
    m_highlightedByBlock.clear();
    m_highlightedAfterPrune = 0;
    m_deferredFences.clear();
    m_deferredBlocks.clear();
    m_deferredBlocksRevision = m_textRevision;
    m_awaitingPictures.clear();
    m_awaitingPicturesRevision = m_textRevision;
    m_releasesWhenIdle = true;

    // Nothing of the previous text's styling stays: every character plain,
    // no fragments, nothing collapsed.
    m_retiredPass->retire(std::exchange(m_fragments, MarkdownEditorFragmentStore()));
    m_textView.setFragments(m_fragments);
    m_textView.markdownLayoutManager().update(m_fragments, m_config.theme);
    Platform::TextStorage& storage = m_textView.textStorage();
    const SavedView saved = saveView();
    m_textView.setApplyingStyle(true);
    storage.beginEditing();
    storage.setAttributes(bodyBaseAttributes(), TextRange{0, storage.length()});
    storage.endEditing();
    restore(saved);
    m_textView.setApplyingStyle(false);

    styleNearViewDeferringTheRest();
    if (!m_deferredFences.isEmpty())
        scheduleDeferredFences(IdleSlices::afterFirstPaintMilliseconds);
    return true;
}

bool MarkdownEditorCoordinator::colourPass()
{
    if (!m_isRestyled || !documentIsCurrent() || m_document.options() != m_parseOptions || m_config.rawSourceMode
        || m_document.textLength() <= recolouredWholeCharacters)
        return false;
    // Blocks still left from an opening stay left; those an edit took away go.
    keepLiveBlocks(m_deferredBlocks, m_deferredBlocksRevision);
    styleNearViewDeferringTheRest();
    return true;
}

void MarkdownEditorCoordinator::styleNearViewDeferringTheRest()
{
    const QList<TextRange> activeLines = caretActiveLines();
    QList<TextRange> near = activeLines;
    near.append(viewWindow());
    const std::vector<qsizetype> styled = MarkdownASTStyler::blocksOnLines(m_document, near);
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    m_deferredScan = DeferredScan();
    m_deferredBlocks.reserve(blocks.size());
    for (qsizetype index = 0, next = 0; index < blocks.size(); ++index) {
        if (next < qsizetype(styled.size()) && styled[next] == index) {
            ++next;
            m_deferredBlocks.remove(blocks[index]->id());
        } else {
            m_deferredBlocks.insert(blocks[index]->id());
        }
    }

    MarkdownDocument::BlockChange unchanged;
    unchanged.isWhole = false;
    ++m_fullStylePassCount;
    restyleBlocks(styled, unchanged, activeLines, {});
    // After the paint, and put off again by the next change (a colour well's
    // drag step).
    if (!m_deferredBlocks.isEmpty())
        scheduleDeferredStyling(IdleSlices::afterFirstPaintMilliseconds);
}

void MarkdownEditorCoordinator::scheduleDeferredStyling(int delayMilliseconds)
{
    if (!m_styleTimer) {
        m_styleTimer = std::make_unique<QTimer>();
        m_styleTimer->setSingleShot(true);
        // The timer is the context, so nothing is heard once the coordinator is gone.
        m_styleTimer->callOnTimeout(
            [this] { styleDeferredBlocks(idleStylingWindow(), IdleSlices::sliceNanoseconds); });
        // A scroll (the wheel, the bar, a page down, a jump) styles what it
        // shows; a change of the scroll range (a resize, text laid out)
        // only moves the slices.
        QScrollBar* bar = m_textView.verticalScrollBar();
        QObject::connect(bar, &QScrollBar::valueChanged, m_styleTimer.get(), [this] { viewDidMove(true); });
        QObject::connect(bar, &QScrollBar::rangeChanged, m_styleTimer.get(), [this] { viewDidMove(false); });
    }
    m_styleTimer->start(delayMilliseconds);
}

bool MarkdownEditorCoordinator::hasIdleStylingPending() const
{
    return m_styleTimer && m_styleTimer->isActive();
}

TextRange MarkdownEditorCoordinator::idleStylingWindow() const
{
    return screensAboutView(idleScreens, leastIdleMargin);
}

void MarkdownEditorCoordinator::viewDidMove(bool mayStyleNow)
{
    // The scrolls a pass makes itself put the view back where it was.
    if (m_deferredBlocks.isEmpty() || m_stylingDepth > 0 || m_textView.isApplyingStyle())
        return;
    // Styled before the paint, so that no plain text shows where the view
    // lands; never while painting, nor while a key is still going in.
    if (mayStyleNow && !isBusy() && !m_textView.viewport()->paintingActive()) {
        const qsizetype top = topOfView();
        const qsizetype bottom = m_textView.positionAt(QPointF(0, m_textView.viewport()->height()));
        const TextRange shown = TextRange::fromBounds(top, std::clamp(bottom + 1, top, m_document.textLength()));
        if (isDeferredIn(shown))
            styleDeferredBlocksIn(shown);
    }
    if (!m_deferredBlocks.isEmpty() && !m_styleTimer->isActive())
        m_styleTimer->start(IdleSlices::viewMovedMilliseconds);
}

void MarkdownEditorCoordinator::textViewWillReveal(MarkdownTextView&, TextRange range)
{
    if (m_deferredBlocks.isEmpty() || m_stylingDepth > 0 || isBusy())
        return;
    // A screen and a margin about each end: the scroll shows the one it
    // must reach, where the reveal leaves it.
    const qsizetype length = m_document.textLength();
    const qsizetype margin = std::max(2 * m_screenCharacters, leastRevealMargin);
    const auto around = [&](qsizetype position) {
        return TextRange::fromBounds(std::clamp<qsizetype>(position - margin, 0, length),
                                     std::clamp<qsizetype>(position + margin, 0, length));
    };
    for (const TextRange landing : {around(range.location), around(range.end())}) {
        if (!isDeferredIn(landing))
            continue;
        m_revealing = landing;
        styleDeferredBlocksIn(landing);
        m_revealing.reset();
    }
}

void MarkdownEditorCoordinator::styleDeferredBlocksNow()
{
    styleDeferredBlocksIn(TextRange{0, m_document.textLength()});
}

void MarkdownEditorCoordinator::styleDeferredBlocksIn(TextRange range)
{
    // The pending pass first: it decides which blocks are left.
    if (m_scheduler->isScheduled())
        restyleNow();
    styleDeferredBlocks(range, std::nullopt);
}

bool MarkdownEditorCoordinator::isDeferredAt(qsizetype position) const
{
    if (m_deferredBlocks.isEmpty())
        return false;
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    const auto found = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& block) {
        return block->range().end() <= position;
    });
    return found != blocks.end() && (*found)->range().location <= position && m_deferredBlocks.contains((*found)->id());
}

bool MarkdownEditorCoordinator::isDeferredIn(TextRange range) const
{
    if (m_deferredBlocks.isEmpty())
        return false;
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    auto block = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& candidate) {
        return candidate->range().end() <= range.location;
    });
    for (; block != blocks.end() && (*block)->range().location < std::max(range.end(), range.location + 1); ++block)
        if (m_deferredBlocks.contains((*block)->id()))
            return true;
    return false;
}

bool MarkdownEditorCoordinator::hasSettledStyling(MarkdownTextView&, TextRange range)
{
    return !isScheduled() && !isDeferredIn(range);
}

MarkdownEditorCoordinator::PlainAroundEdit MarkdownEditorCoordinator::plainAroundEdit(TextRange edited) const
{
    // A few blocks either side: a re-parse mostly replaces the edited
    // block and its neighbours.
    constexpr qsizetype beside = 2;
    PlainAroundEdit around;
    if (m_deferredBlocks.isEmpty())
        return around;
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    const auto byEnd = [](qsizetype position) {
        return [position](const MarkdownBlockPointer& block) { return block->range().end() < position; };
    };
    const qsizetype first = std::partition_point(blocks.begin(), blocks.end(), byEnd(edited.location)) - blocks.begin();
    const qsizetype last = std::partition_point(blocks.begin() + first, blocks.end(),
                                                [&](const MarkdownBlockPointer& block) {
                                                    return block->range().location <= edited.end();
                                                })
                           - blocks.begin();
    around.first = std::max<qsizetype>(first - beside, 0);
    for (qsizetype index = around.first; index < std::min<qsizetype>(last + beside, blocks.size()); ++index)
        around.plain.push_back(m_deferredBlocks.contains(blocks[index]->id()));
    return around;
}

bool MarkdownEditorCoordinator::replacedPlainBlocks(const PlainAroundEdit& around,
                                                    const MarkdownDocument::BlockChange& change)
{
    if (change.removedBlocks == 0 || around.plain.empty())
        return false;
    const qsizetype from = change.firstBlock - around.first;
    const qsizetype to = from + change.removedBlocks;
    // Past what was read: told nothing, so as if they were.
    if (from < 0 || to > qsizetype(around.plain.size()))
        return true;
    return std::any_of(around.plain.begin() + from, around.plain.begin() + to, [](bool plain) { return plain; });
}

void MarkdownEditorCoordinator::styleDeferredBlocks(TextRange within, std::optional<qint64> budgetNanoseconds)
{
    if (!m_deferredBlocks.isEmpty() && !isSettledForIdleWork()) {
        if (budgetNanoseconds)
            scheduleDeferredStyling(IdleSlices::typingPauseMilliseconds);
        return;
    }
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    // Blocks an edit made are styled by its pass.
    keepLiveBlocks(m_deferredBlocks, m_deferredBlocksRevision);
    if (m_deferredBlocks.isEmpty()) {
        if (budgetNanoseconds)
            idleStylingDidSettle();
        return;
    }
    // Blocks lie in text order without overlapping: binary searches find
    // those meeting the range and the first on screen.
    const auto byEnd = [](qsizetype position) {
        return [position](const MarkdownBlockPointer& block) { return block->range().end() <= position; };
    };
    const qsizetype first = std::partition_point(blocks.begin(), blocks.end(), byEnd(within.location)) - blocks.begin();
    const qsizetype end = std::partition_point(blocks.begin() + first, blocks.end(),
                                               [&](const MarkdownBlockPointer& block) {
                                                   return block->range().location < within.end();
                                               })
                          - blocks.begin();
    const qsizetype top = std::clamp<qsizetype>(
        std::partition_point(blocks.begin(), blocks.end(), byEnd(topOfView())) - blocks.begin(), first, end);

    // From the view down first, then what lies above it, up to the slice's
    // size; over the whole note, past the blocks the last slices left styled.
    const bool whole = first == 0 && end == blocks.size();
    DeferredScan scan = whole && m_deferredScan.revision == m_textRevision ? m_deferredScan : DeferredScan();
    if (top < scan.top || top > scan.below)
        scan.top = scan.below = top;
    const qsizetype limit = budgetNanoseconds ? m_sliceCharacters : std::numeric_limits<qsizetype>::max();
    std::vector<qsizetype> chosen;
    qsizetype characters = 0;
    for (qsizetype* reached : {&scan.below, &scan.above}) {
        const qsizetype to = reached == &scan.below ? end : top;
        qsizetype index = std::max(*reached, reached == &scan.below ? top : first);
        for (; index < to && characters < limit; ++index) {
            if (m_deferredBlocks.remove(blocks[index]->id())) {
                chosen.push_back(index);
                characters += blocks[index]->range().length;
            }
        }
        *reached = std::max(*reached, index);
    }
    if (whole) {
        scan.revision = m_textRevision;
        m_deferredScan = scan;
    }
    if (chosen.empty()) {
        if (budgetNanoseconds)
            idleStylingDidSettle();
        return;
    }
    std::sort(chosen.begin(), chosen.end());

    QElapsedTimer clock;
    clock.start();
    MarkdownDocument::BlockChange unchanged;
    unchanged.isWhole = false;
    restyleBlocks(chosen, unchanged, caretActiveLines(), {});
    // Spell checking waits for the styling, which tells prose from code.
    m_textView.spellingContextDidChange();
    if (!budgetNanoseconds) {
        compactFragmentsWhenSettled();
        return;
    }
    // The next slice as large as fits the budget at this slice's pace.
    const double pace = double(std::max<qsizetype>(characters, 1)) / double(std::max<qint64>(clock.nsecsElapsed(), 1));
    m_sliceCharacters
        = std::clamp(qsizetype(pace * double(*budgetNanoseconds)), fewestSliceCharacters, mostSliceCharacters);
    // A slice that stopped short of its size left none about the view.
    if (characters >= limit)
        scheduleDeferredStyling(IdleSlices::sliceGapMilliseconds);
    else
        idleStylingDidSettle();
}

void MarkdownEditorCoordinator::idleStylingDidSettle()
{
    compactFragmentsWhenSettled();
    if (std::exchange(m_releasesWhenIdle, false)) {
        // The opening's parses are over and the next are a keystroke's: the
        // memory the parser kept free for another whole parse goes back, and
        // so does what the opening's passes freed in the middle of the heap.
        ParseMemory::releaseFree();
        Platform::HeapMemory::releaseFree();
    }
}

// Slices restyle a few blocks at a time, each keeping alive the whole list
// its fragments came in for the few of them it did not restyle: at the end
// those lists hold about twice the fragments the store uses. Blocks and
// fences far from the view may wait for it for good, so the store is
// compacted as soon as no slice is left about the view; each block or
// fence styled later replaces a run or two, and compacted() copies again
// only once they add up.
void MarkdownEditorCoordinator::compactFragmentsWhenSettled()
{
    if (hasIdleStylingPending())
        return;
    MarkdownEditorFragmentStore compacted = m_fragments.compacted();
    if (compacted.heldFragmentCount() == m_fragments.heldFragmentCount())
        return;
    m_fragments = std::move(compacted);
    m_textView.setFragments(m_fragments);
    m_textView.markdownLayoutManager().updateRestyled(m_fragments, {}, {});
}

namespace {

// Runs its action once, on the first key or button pressed in the view (before
// the view handles it), then goes.
class FirstInputWatch final : public QObject {
public:
    FirstInputWatch(QAbstractScrollArea& view, std::function<void()> action)
        : QObject(&view)
        , m_action(std::move(action))
    {
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::Drop:
            if (const std::function<void()> action = std::exchange(m_action, {})) {
                deleteLater();
                action();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// The opened text is one buffer shared by its owner, the storage and the
// parsed document, and stays so while the note is only read. The first key
// would copy it for the storage, every page of the copy faulted in while the
// user waits: the copy, with room to grow, is made once the user first
// reaches into the view (a click to place the caret usually comes first). A
// huge note keeps sharing until a key really changes it. The document keeps
// sharing: the keys wait apart from its text.
void MarkdownEditorCoordinator::reserveTextForTyping()
{
    delete m_typingWatch.data();
    m_typingWatch = new FirstInputWatch(m_textView, [this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.expired() || !m_textView.isEditable()
            || m_textView.textStorage().length() > reservedForTypingCharacters)
            return;
        m_textView.textStorage().reserveForEditing();
    });
}

} // namespace MarkdownEngine
