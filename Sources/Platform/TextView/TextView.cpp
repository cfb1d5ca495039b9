/*
 * Connects the storage, the layout manager, the scroll bar and the timers, and holds the view's
 * selection, coordinate conversion and scrolling. setCaret and selectAll go through
 * setSelectedRange, which clips the ends out of hidden runs and announces a change. Caret
 * rectangles are in container coordinates; the inset and the scroll bar values relate them to the
 * document and the viewport. Scrolling to a position alternates between moving the bar and laying
 * out what came into view, because measuring lines can move the target.
 */
#include "Platform/TextView/TextView.h"
#include "Platform/TextView/TextViewRewrap.h"

#include "Platform/Core/Strings.h"
#include "Platform/TextView/TextEditUndoCommand.h"
#include "Platform/TextView/TextViewSpelling.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtGui/QUndoStack>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

constexpr int autoScrollInterval = 50; // ms between steps while a drag is outside the view

} // namespace

TextView::TextView(QWidget* parent)
    : TextView(std::make_shared<LayoutManager>(), parent)
{
}

TextView::TextView(std::shared_ptr<LayoutManager> layoutManager, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_layoutManager(std::move(layoutManager))
{
    setUp();
}

TextView::~TextView()
{
    // Undo commands point back at the view: drop them before the storage goes.
    delete m_undoStack;
    m_undoStack = nullptr;
    // The layout manager is shared and may outlive the view, so it must let go of m_storage, which
    // is destroyed after this body.
    m_layoutManager->setTextStorage(nullptr);
}

void TextView::setUp()
{
    m_undoStack = new QUndoStack();
    m_layoutManager->setTextStorage(&m_storage);
    m_layoutManager->setDisplayInvalidationHandler([this](TextRange range) { invalidateText(range); });
    // The layout manager announces what an edit made stale.
    m_storage.addObserver([this](const TextStorageEdit&) { updateScrollBars(); });
    setUpSpelling();
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a full on and off cycle, so 1000 ms gives a 500 ms step; zero or less
    // falls back to 500.
    m_caretTimer.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_caretTimer, &QTimer::timeout, this, &TextView::blinkCaret);
    m_autoScrollTimer.setInterval(autoScrollInterval);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &TextView::autoScroll);
}

void TextView::setText(const QString& text)
{
    if (hasMarkedText()) {
        m_markedRange = {TextRange::notFound, 0};
        QGuiApplication::inputMethod()->reset();
    }
    m_storage.setAttributedText(AttributedText(text));
    m_undoStack->clear();
    // clear() deletes the commands, so the pointer would dangle.
    m_openCommand = nullptr;
    // Set directly, so no selectionChanged is emitted. Position 0 can't lie inside a hidden run
    // and needs no clipping.
    m_anchor = m_caret = 0;
    updateScrollBars();
    viewport()->update();
}

// --- Selection ---

TextRange TextView::selectedRange() const
{
    return TextRange::fromBounds(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
}

qsizetype TextView::clippedPosition(qsizetype position, bool forward) const
{
    position = std::clamp<qsizetype>(position, 0, m_storage.length());
    // A run's own start counts as outside it: with a run at 5..9, position 7 goes to 5 or 9 and
    // position 5 stays.
    if (const std::optional<TextRange> run = m_layoutManager->collapsedRangeContaining(position);
        run && run->location < position)
        return forward ? run->end() : run->location;
    return position;
}

void TextView::setSelectedRange(TextRange range, bool stillSelecting)
{
    Q_UNUSED(stillSelecting)
    const qsizetype length = m_storage.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    // A caret that lands inside a hidden run keeps to its start; a selection
    // grows to cover the runs its ends fall into.
    const qsizetype anchor = clippedPosition(start, false);
    // An empty range takes the clipped start for both ends; clipping them apart would turn a caret
    // at 7 in a hidden run 5..9 into a selection of that run.
    const qsizetype caret = start == end ? anchor : clippedPosition(end, true);
    const bool changed = m_selectionChangeForced || anchor != m_anchor || caret != m_caret;
    // Read before the ends are overwritten: a selection that goes away needs the whole viewport
    // repainted, a moved caret only its own places.
    const bool selectedBefore = m_anchor != m_caret;
    m_selectionChangeForced = false;
    m_anchor = anchor;
    m_caret = caret;
    // The open command follows the selection, so redo restores the latest one. While an undo or
    // redo is applied it is left as it was.
    if (m_openCommand && !m_applyingUndo)
        m_openCommand->setSelectionAfter(selectedRange());
    if (changed) {
        m_desiredX = -1;
        restartCaretBlink();
        if (selectedBefore || anchor != caret)
            viewport()->update();
        else
            invalidateCaret();
        spellingSelectionDidChange();
        emit selectionChanged();
    }
}

void TextView::setCaret(qsizetype caret, qsizetype anchor, bool stillSelecting)
{
    // setSelectedRange stores the lower end as the anchor and unsets m_desiredX on a change, so
    // both are put right after it. For caret 3 and anchor 8 it leaves anchor 3 and caret 8, which
    // are then swapped.
    const qreal desiredX = m_desiredX;
    setSelectedRange(TextRange::fromBounds(std::min(anchor, caret), std::max(anchor, caret)), stillSelecting);
    const TextRange selection = selectedRange();
    m_anchor = caret < anchor ? selection.end() : selection.location;
    m_caret = caret < anchor ? selection.location : selection.end();
    m_desiredX = desiredX;
}

void TextView::selectAll()
{
    setSelectedRange(TextRange{0, m_storage.length()});
}

void TextView::breakUndoCoalescing()
{
    m_breakCoalescing = true;
    if (m_openCommand)
        m_openCommand->close();
    m_openCommand = nullptr;
}

// --- Geometry ---

void TextView::setTypingAttributes(const TextAttributes& attributes)
{
    m_layoutManager->setTypingAttributes(attributes);
}

void TextView::setTextContainerInset(QSizeF inset)
{
    if (inset == m_inset)
        return;
    const qreal width = std::max<qreal>(viewport()->width() - 2 * inset.width(), 1);
    // Asked before the inset and the container width change, while the old line breaks still hold.
    const std::optional<qreal> caretTop = TextViewRewrap::caretTopBefore(*this, width);
    m_inset = inset;
    m_layoutManager->setContainerWidth(width);
    m_paintedLines.reset();
    updateScrollBars();
    if (caretTop)
        TextViewRewrap::restoreCaretTop(*this, *caretTop);
    viewport()->update();
}

QPointF TextView::textContainerOrigin() const
{
    return QPointF(m_inset.width() - horizontalScrollBar()->value(), m_inset.height() - verticalScrollBar()->value());
}

QPointF TextView::viewportToDocument(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF TextView::documentToViewport(QPointF documentPoint) const
{
    return documentPoint - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

qreal TextView::documentHeight() const
{
    return std::max(m_minimumDocumentHeight, m_layoutManager->documentHeight() + 2 * m_inset.height());
}

void TextView::setMinimumDocumentHeight(qreal height)
{
    if (height == m_minimumDocumentHeight)
        return;
    m_minimumDocumentHeight = height;
    updateScrollBars();
}

qreal TextView::visibleHeight() const
{
    return viewport()->height();
}

void TextView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

void TextView::setInsertionPointColor(const QColor& color)
{
    m_insertionPointColor = color;
    viewport()->update();
}

QPointF TextView::containerPoint(QPointF viewportPoint) const
{
    return viewportPoint - textContainerOrigin();
}

QRectF TextView::caretRect(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_storage.length());
    const QString& string = m_storage.string();
    // The empty line after a final line break has no characters of its own: in "ab\n" position 3
    // belongs there, while in "ab" position 2 belongs to the last line.
    const bool onExtraLine
        = m_layoutManager->hasExtraLineFragment()
          && (string.isEmpty() || (position == string.size() && isLineTerminator(string.back().unicode())));
    if (onExtraLine) {
        const QRectF line = m_layoutManager->extraLineFragmentRect();
        return QRectF(line.left() + m_layoutManager->lineFragmentPadding(), line.top(), 1, line.height());
    }
    const LineFragment line = m_layoutManager->lineFragment(position);
    const QPointF location = m_layoutManager->locationInLine(position);
    return QRectF(location.x(), line.rect.top(), 1, line.rect.height());
}

qsizetype TextView::positionAt(QPointF viewportPoint)
{
    return clippedPosition(m_layoutManager->insertionIndex(containerPoint(viewportPoint)), false);
}

void TextView::updateScrollBars()
{
    const qreal height = documentHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    // Rounded up so that the last fraction of a pixel can be reached: a height of 1000.2 in a
    // viewport of 400 gives 0..601. A document shorter than the viewport gives 0..0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void TextView::scrollRangeToVisible(TextRange range)
{
    QScrollBar* bar = verticalScrollBar();
    // Paragraphs not laid out yet stand at estimated heights: the lines that
    // come on screen are measured and may move the range, so the scroll is
    // checked again until it holds.
    for (int round = 0; round < 4; ++round) {
        QRectF rect = caretRect(range.location);
        if (!range.isEmpty())
            rect = rect.united(caretRect(range.end()));
        rect.translate(m_inset.width(), m_inset.height());
        updateScrollBars();
        const int top = bar->value();
        const int bottom = top + viewport()->height();
        int value = top;
        // With an inset of 8 and a view 400 high, a top at 100 above the view scrolls to 92, and a
        // bottom at 900 below it to 508.
        if (rect.top() < top)
            value = int(std::floor(rect.top())) - int(m_inset.height());
        else if (rect.bottom() > bottom)
            value = int(std::ceil(rect.bottom() - viewport()->height() + m_inset.height()));
        bar->setValue(value);
        // Unmoved means the range needs no scroll or the bar is at its limit. The cap of four
        // rounds keeps shifting estimates from looping on.
        if (bar->value() == top)
            break;
        layoutVisibleText();
    }
}

qsizetype TextView::topPosition()
{
    if (verticalScrollBar()->value() <= 0)
        return 0;
    // A pixel into the view: the top line's own edge may round either way.
    const qsizetype position = positionAt(QPointF(m_inset.width(), 1));
    const TextRange line = m_layoutManager->lineFragment(position).characters;
    // A line cut by the view's top edge would come back whole and push the
    // view's last line half out of sight (where the caret stands after
    // typing down the view): the first whole line is the top instead.
    const int lineTop = int(std::ceil(caretRect(line.location).top() + m_inset.height()));
    // A line top of 100 with the bar at 110 is cut, so the next line's start is returned; a cut
    // line with no text after it is returned itself.
    if (verticalScrollBar()->value() > lineTop && line.end() < m_storage.length())
        return line.end();
    return line.location;
}

void TextView::scrollToTop(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_storage.length());
    QScrollBar* bar = verticalScrollBar();
    for (int round = 0; round < 4; ++round) {
        updateScrollBars();
        // Position 0 scrolls to the very top, so the inset above the first line shows too.
        const int value = position == 0 ? 0 : int(std::ceil(caretRect(position).top() + m_inset.height()));
        // The first round lays out even when the bar already stands right, since the value may
        // rest on estimated heights.
        if (round > 0 && value == bar->value())
            break;
        bar->setValue(value);
        layoutVisibleText();
    }
}

void TextView::layoutVisibleText()
{
    // Bar values are document coordinates; less the inset they are container ones, so the bar at 0
    // with an inset of 8 gives -8.
    const qreal top = verticalScrollBar()->value() - m_inset.height();
    m_layoutManager->ensureLayout(QRectF(0, top, m_layoutManager->containerWidth(), viewport()->height()));
}

} // namespace Platform
