/*
 * Selects text with the left mouse button by character, word or paragraph, and shows the context
 * menu. A press counts clicks and goes to mouseDown, which fixes m_dragGranularity and
 * m_dragOrigin; mouse moves and autoScroll then extend the selection from that origin through
 * extendDrag until the release clears m_dragging. m_lastDragPoint lets autoScroll repeat the last
 * move while the pointer rests outside the viewport.
 */
#include "Platform/TextView/TextView.h"

#include "Platform/Core/Strings.h"

#include <QtCore/QMimeData>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtGui/QUndoStack>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <memory>

namespace Platform {

// --- Mouse ---

TextRange TextView::rangeForGranularity(qsizetype position, Granularity granularity) const
{
    const QString& string = m_storage.string();
    switch (granularity) {
    case Granularity::character:
        return TextRange{position, 0};
    case Granularity::paragraph:
        return lineRange(string, position);
    case Granularity::word: {
        if (string.isEmpty())
            return TextRange{0, 0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
        // A position at the end of the text is moved onto the last character: in "ab cd", position
        // 5 becomes 4 and the word found is 3 to 5.
        qsizetype at = std::min(position, string.size() - 1);
        finder.setPosition(at);
        // A position already on a boundary is kept, since toPreviousBoundary would step back into
        // the segment before it.
        qsizetype start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary, so the range then runs to the end
        // of the text on that side.
        if (start < 0)
            start = 0;
        if (end < 0)
            end = string.size();
        return TextRange::fromBounds(start, end);
    }
    }
    return TextRange{position, 0};
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const qint64 timestamp = qint64(event->timestamp());
    const qint64 sinceLast = timestamp - m_lastClickTimestamp;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool near = (point - m_lastClickPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    // Quick presses in one place count 1, 2, 3 and then 1 again. A negative m_lastClickTimestamp
    // means there is no earlier click to compare with.
    if (event->type() == QEvent::MouseButtonDblClick)
        m_clickCount = 2; // the window system has judged it the second click
    else if (m_lastClickTimestamp >= 0 && sinceLast >= 0 && sinceLast < interval && near)
        m_clickCount = m_clickCount >= 3 ? 1 : m_clickCount + 1;
    else
        m_clickCount = 1;
    // Stored only after the comparisons above, which need the values of the previous press.
    m_lastClickTimestamp = timestamp;
    m_lastClickPoint = point;
    mouseDown(event, m_clickCount);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click here; counting happens in one place.
    mousePressEvent(event);
}

void TextView::mouseDown(QMouseEvent* event, int clickCount)
{
    // Comes before the click sets the selection, because committing moves the caret to the end of
    // the composed text.
    if (hasMarkedText()) {
        unmarkText();
        QGuiApplication::inputMethod()->commit();
    }
    breakUndoCoalescing();
    setFocus(Qt::MouseFocusReason);
    const qsizetype position = positionAt(event->position());
    m_dragGranularity = clickCount >= 3   ? Granularity::paragraph
                        : clickCount == 2 ? Granularity::word
                                          : Granularity::character;
    // A Shift click keeps the anchor and makes it the drag origin, so later moves extend from
    // there. With two or more clicks Shift is disregarded and a new word or paragraph is selected.
    if ((event->modifiers() & Qt::ShiftModifier) && clickCount == 1) {
        m_dragOrigin = TextRange{m_anchor, 0};
        setCaret(position, m_anchor, true);
    } else {
        m_dragOrigin = rangeForGranularity(position, m_dragGranularity);
        setSelectedRange(m_dragOrigin, true);
    }
    m_dragging = true;
    m_lastDragPoint = event->position();
    viewport()->update();
    event->accept();
}

void TextView::extendDrag(QPointF viewportPoint)
{
    const qsizetype position = positionAt(viewportPoint);
    const TextRange here = rangeForGranularity(position, m_dragGranularity);
    // The selection covers the origin and the unit under the pointer, with the caret on the
    // pointer's side. From an origin of 4 to 7, a word at 12 to 15 gives anchor 4 and caret 15; a
    // word at 0 to 3 gives anchor 7 and caret 0.
    const qsizetype start = std::min(here.location, m_dragOrigin.location);
    const qsizetype end = std::max(here.end(), m_dragOrigin.end());
    if (here.location < m_dragOrigin.location)
        setCaret(start, end, true);
    else
        setCaret(end, start, true);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastDragPoint = event->position();
    extendDrag(m_lastDragPoint);
    // A resting pointer sends no moves, so the timer takes over outside the viewport. It is
    // started only when idle, as a restart on each move would keep putting off its next tick.
    if (viewport()->rect().contains(m_lastDragPoint.toPoint()))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    event->accept();
}

void TextView::autoScroll()
{
    if (!m_dragging) {
        m_autoScrollTimer.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The step grows with the distance: 30 pixels outside scrolls by 30, and 2 pixels by the
    // minimum of 4.
    if (m_lastDragPoint.y() < 0)
        bar->setValue(bar->value() - std::max(4, int(-m_lastDragPoint.y())));
    else if (m_lastDragPoint.y() > viewport()->height())
        bar->setValue(bar->value() + std::max(4, int(m_lastDragPoint.y() - viewport()->height())));
    // After scrolling, the same viewport point lies over other text, so the selection has to be
    // extended again.
    extendDrag(m_lastDragPoint);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScrollTimer.stop();
        // Sets the same caret and anchor again, now with false as the last argument, where the
        // press and the drag pass true.
        setCaret(m_caret, m_anchor, false);
    }
    // The press was ours (a subclass may have consumed it as a click).
    if (event->button() == Qt::LeftButton)
        return event->accept();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// --- Context menu ---

void TextView::fillContextMenu(QMenu* menu)
{
    const bool hasSelection = !selectedRange().isEmpty();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    auto add = [&](const QString& title, QKeySequence::StandardKey key, bool enabled, void (TextView::*action)()) {
        QAction* item = menu->addAction(title, this, action);
        item->setShortcut(key);
        item->setEnabled(enabled);
    };
    // Actions that change the text need an editable view; Copy and Select All also work in a
    // read-only one.
    add(tr("Undo"), QKeySequence::Undo, m_undoStack->canUndo() && m_editable, &TextView::undo);
    add(tr("Redo"), QKeySequence::Redo, m_undoStack->canRedo() && m_editable, &TextView::redo);
    menu->addSeparator();
    add(tr("Cut"), QKeySequence::Cut, hasSelection && m_editable, &TextView::cut);
    add(tr("Copy"), QKeySequence::Copy, hasSelection, &TextView::copy);
    add(tr("Paste"), QKeySequence::Paste, m_editable && clipboard && !clipboard->formats().isEmpty(), &TextView::paste);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_storage.length() > 0, &TextView::selectAll);
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard has no character under the pointer, which -1 tells
    // contextMenu.
    const qsizetype character = event->reason() == QContextMenuEvent::Mouse
                                    ? m_layoutManager->characterIndex(containerPoint(event->pos()))
                                    : -1;
    // The menu is owned here, and exec blocks until it closes, so it is deleted only after use.
    const std::unique_ptr<QMenu> menu(contextMenu(character));
    menu->exec(event->globalPos());
}

} // namespace Platform
