#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace Kelvo {

// The graph's keyboard commands.
enum class GraphKey { next, previous, activate, cancel };

// What the keyboard commands act on in a graph view.
struct GraphKeyTarget {
    std::function<std::optional<int>()> focused;
    std::function<void(int delta)> step;
    std::function<void(int position)> activate;
    std::function<void()> clearFocus;
};

// The keyboard commands as every graph view reads them: next and previous
// step the focus, activate opens the focused node (nothing without one),
// cancel drops the focus.
std::function<void(GraphKey)> graphKeyCommands(GraphKeyTarget target);

// The transparent layer over a graph canvas that turns mouse, wheel, pinch
// and key events into graph callbacks: hover, activate, drag a node, end a
// drag, pan, zoom about a point, a key command, fit. It knows nothing of
// nodes or cameras; it asks `hitTest` for the node under a point and reports
// view coordinates. Draws nothing.
class GraphEventView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<std::optional<int>(QPointF)> hitTest = [](QPointF) { return std::optional<int>(); };
        std::function<void(std::optional<int>)> onHover = [](std::optional<int>) {};
        std::function<void(std::optional<int>)> onActivate = [](std::optional<int>) {};
        std::function<void(int, QPointF)> onDrag = [](int, QPointF) {};
        std::function<void(int)> onDragEnd = [](int) {};
        std::function<void(QSizeF)> onPan = [](QSizeF) {};
        std::function<void(double, QPointF)> onZoom = [](double, QPointF) {};
        std::function<void(GraphKey)> onKey = [](GraphKey) {};
        std::function<void()> onFit = [] {};
    };

    // Points of pointer travel below which a release is a click.
    static constexpr double clickThreshold = 3;

    explicit GraphEventView(QWidget* parent = nullptr);

    // Replaces the callbacks; a press, drag or hover in progress survives.
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    std::optional<int> hovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void hover(QPointF point);
    void drag(QPointF point);

    Callbacks m_callbacks;
    std::optional<int> m_pressedNode;
    bool m_pressed = false;
    QPointF m_lastPoint;
    double m_travelled = 0;
    bool m_isPanning = false;
    int m_clickCount = 0;
    std::optional<int> m_hovered;
};

} // namespace Kelvo
