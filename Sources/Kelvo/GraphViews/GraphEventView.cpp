/*
 * Press, move and release share one gesture state. The press records the node under the pointer
 * and zeroes the travel, moves add to the travel and report a node drag or a pan, and the release
 * judges from the travel whether it was a click. Hover is looked up only while no left press is
 * held. Commands come from two handlers, Tab in `event` and Return, Enter and Escape in
 * `keyPressEvent`, and `graphKeyCommands` builds a function that applies them to a target.
 */
#include "Kelvo/GraphViews/GraphEventView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>

#include <cmath>

namespace Kelvo {

GraphEventView::GraphEventView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is down, and hover would never be seen.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool GraphEventView::event(QEvent* event)
{
    // Tab and Backtab step through the nodes: taken here, before QWidget
    // hands them to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier)) {
            m_callbacks.onKey(GraphKey::previous);
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            m_callbacks.onKey(GraphKey::next);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a change in scale, so 0.05 becomes a zoom factor of 1.05.
            m_callbacks.onZoom(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

bool GraphEventView::focusNextPrevChild(bool)
{
    return false;
}

void GraphEventView::hover(QPointF point)
{
    const std::optional<int> node = m_callbacks.hitTest(point);
    // Hover belongs to the active window, as pointer tracking does elsewhere.
    if (isActiveWindow() && node != m_hovered) {
        m_hovered = node;
        m_callbacks.onHover(node);
    }
    // The cursor follows the hit test even in an inactive window, where no hover is reported.
    setCursor(node ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void GraphEventView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) {
        drag(event->position());
        return;
    }
    hover(event->position());
}

void GraphEventView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered.reset();
        m_callbacks.onHover(std::nullopt);
    }
}

void GraphEventView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_lastPoint = event->position();
    m_travelled = 0;
    // The node is fixed at the press, so a drag keeps it even when the pointer runs ahead of it.
    m_pressedNode = m_callbacks.hitTest(m_lastPoint);
    m_isPanning = !m_pressedNode;
    m_clickCount = 1;
}

void GraphEventView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double-click, release: the double-click is
    // the second press.
    mousePressEvent(event);
    // Set after the call, because the press handler resets the count to 1.
    m_clickCount = 2;
}

void GraphEventView::drag(QPointF point)
{
    const QPointF delta = point - m_lastPoint;
    // Travel is the length of the path, not the distance from the press: 2 points out and 2 back
    // make 4, which is no longer a click.
    m_travelled += std::abs(delta.x()) + std::abs(delta.y());
    m_lastPoint = point;
    if (m_pressedNode) {
        setCursor(Qt::ClosedHandCursor);
        m_callbacks.onDrag(*m_pressedNode, point);
    } else if (m_isPanning) {
        m_callbacks.onPan(QSizeF(delta.x(), delta.y()));
    }
}

void GraphEventView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    // The gesture state is cleared before a callback runs, so one that re-enters this view finds
    // no press in progress.
    const std::optional<int> node = std::exchange(m_pressedNode, std::nullopt);
    m_pressed = false;
    m_isPanning = false;
    setCursor(Qt::ArrowCursor);
    const bool click = m_travelled < clickThreshold;
    if (!node) {
        // A double-click on empty space reports an activation of nothing at its first release and
        // a fit at its second.
        if (click && m_clickCount == 2)
            m_callbacks.onFit();
        else if (click)
            m_callbacks.onActivate(std::nullopt);
        return;
    }
    if (click)
        m_callbacks.onActivate(node);
    else
        m_callbacks.onDragEnd(*node);
}

void GraphEventView::wheelEvent(QWheelEvent* event)
{
    const QPointF point = event->position();
    // A precise device (touchpad) reports pixels; a wheel reports eighths of
    // a degree, 120 to a line step.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // The exponential lets equal scrolls up and down cancel out. One wheel step of 120 gives
        // exp(0.05), about 1.051; 160 touchpad pixels give a factor of e.
        const double exponent = precise ? delta.y() / 160 : delta.y() * 0.05;
        m_callbacks.onZoom(std::exp(exponent), point);
    } else {
        const double factor = precise ? 1 : 10;
        m_callbacks.onPan(QSizeF(delta.x() * factor, delta.y() * factor));
    }
    event->accept();
}

std::function<void(GraphKey)> graphKeyCommands(GraphKeyTarget target)
{
    // The target moves into the returned function, which may outlive the caller. Its members must
    // be callable, since calling an empty std::function throws.
    return [target = std::move(target)](GraphKey key) {
        switch (key) {
        case GraphKey::next:
            target.step(1);
            break;
        case GraphKey::previous:
            target.step(-1);
            break;
        case GraphKey::activate:
            if (const std::optional<int> focused = target.focused())
                target.activate(*focused);
            break;
        case GraphKey::cancel:
            target.clearFocus();
            break;
        }
    };
}

void GraphEventView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_callbacks.onKey(GraphKey::activate);
        return;
    case Qt::Key_Escape:
        m_callbacks.onKey(GraphKey::cancel);
        return;
    default:
        event->ignore();
        QWidget::keyPressEvent(event);
    }
}

} // namespace Kelvo
