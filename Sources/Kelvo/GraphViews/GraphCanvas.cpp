/*
 * Draws a graph picture source into a widget and animates its camera, its first appearance and its
 * highlight fade. Setters and source changes store input and ask for a repaint; those that begin
 * an animation also start the display clock. Each tick advances the running animations by the
 * elapsed time, requests a repaint and stops the clock once none is left. Painting goes through
 * renderFrame into an image of the widget's pixel size, and drawFrame puts the background, then
 * the graph, on whichever backend it is given.
 */
#include "Kelvo/GraphViews/GraphCanvas.h"

#include "Kelvo/GraphViews/GraphRasterBackend.h"
#include "Kelvo/GraphViews/GraphRenderer.h"
#include "Kelvo/GraphViews/GraphTrace.h"

#include <QtGui/QPainter>

#include <cmath>
#include <numbers>

namespace Kelvo {

// Eases out along a cubic Bézier curve: finds the parameter t whose x equals the progress, then
// returns y at that t. Progress 0.3425 gives t = 0.5 and so returns 0.5: a third of the time
// covers half the way. Progress outside 0 to 1 is clamped.
double graphEaseOut(double progress)
{
    const double x = std::clamp(progress, 0.0, 1.0);
    // x(t) = 3(1−t)t²·0.58 + t³ (first control point at the origin), solved by bisection.
    auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // x rises steadily with t, so halving the interval closes in on the one solution; 40 halvings
    // leave a width of 2^-40.
    double low = 0, high = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (low + high) / 2;
        if (bezier(t, 0, 0.58) < x)
            low = t;
        else
            high = t;
    }
    return bezier(t, 0, 1);
}

GraphCanvas::GraphCanvas(GraphPictureSource* source, Platform::DisplayClockFactory clocks, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_clock(clocks())
{
    // Qt no longer erases the widget before a paint, so drawFrame must fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (source) {
        m_hadPositions = !source->positions().isEmpty();
        connect(source, &GraphPictureSource::changed, this, &GraphCanvas::sourceChanged);
    }
}

GraphCanvas::~GraphCanvas()
{
    // The clock's callback captures this canvas, so it must not run on past the destructor.
    if (m_clock)
        m_clock->stop();
}

void GraphCanvas::inputChanged()
{
    refreshHighlight();
    update();
}

void GraphCanvas::setStyle(const Editor::GraphStyle& style)
{
    m_style = style;
    update();
}

void GraphCanvas::setColours(const QHash<QString, QColor>& colours)
{
    m_colours = colours;
    update();
}

void GraphCanvas::setRootName(const QString& rootName)
{
    m_rootName = rootName;
    update();
}

void GraphCanvas::setCamera(const GraphCamera& camera)
{
    m_camera = camera;
    m_shownCamera = camera;
    // A spring left running would overwrite the shown camera at its next tick.
    m_cameraSpringing = false;
    update();
}

void GraphCanvas::animateCamera(const GraphCamera& camera, double response, double damping)
{
    m_camera = camera;
    if (m_reduceMotion || response <= 0) {
        setCamera(camera);
        return;
    }
    // A spring already in motion keeps its value and velocity and only gets a new target, so a
    // change of course in mid-flight does not jerk. From rest it starts at the camera now shown.
    if (!m_cameraSpringing) {
        m_springX = {m_shownCamera.offset.width(), 0, 0};
        m_springY = {m_shownCamera.offset.height(), 0, 0};
        m_springZoom = {m_shownCamera.zoom, 0, 0};
    }
    m_springX.target = camera.offset.width();
    m_springY.target = camera.offset.height();
    m_springZoom.target = camera.zoom;
    // Spring constants for unit mass: response is the undamped period in seconds and damping the
    // ratio, 1 being critical. Response 0.5 with damping 1 gives omega 12.57, stiffness 157.9 and
    // damping 25.1.
    const double omega = 2 * std::numbers::pi / response;
    m_stiffness = omega * omega;
    m_damping = 2 * damping * omega;
    m_cameraSpringing = true;
    startClock();
}

void GraphCanvas::setHovered(std::optional<int> position)
{
    m_hovered = position;
    inputChanged();
}

void GraphCanvas::setSelected(std::optional<int> position)
{
    m_selected = position;
    inputChanged();
}

void GraphCanvas::setFocused(std::optional<int> position)
{
    m_focused = position;
    inputChanged();
}

void GraphCanvas::setCentre(std::optional<int> position)
{
    m_centre = position;
    inputChanged();
}

void GraphCanvas::setMatches(const QSet<int>& matches)
{
    m_matches = matches;
    inputChanged();
}

void GraphCanvas::setIsSearching(bool searching)
{
    m_isSearching = searching;
    inputChanged();
}

void GraphCanvas::setAnimatesAppearance(bool animates)
{
    m_animatesAppearance = animates;
    update();
}

void GraphCanvas::setPresentation(std::shared_ptr<GraphCameraPresentation> presentation)
{
    m_presentation = std::move(presentation);
    update();
}

void GraphCanvas::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    update();
}

std::optional<QSet<int>> GraphCanvas::highlight() const
{
    // Search matches take precedence over the highlight; a search without matches leaves it in
    // place.
    if (!m_source || (m_isSearching && !m_matches.isEmpty()))
        return std::nullopt;
    // The hovered node wins over the focused one.
    const std::optional<int> node = m_hovered ? m_hovered : m_focused;
    if (!node)
        return std::nullopt;
    return m_source->neighbours(*node);
}

void GraphCanvas::sourceChanged()
{
    const bool hasPositions = m_source && !m_source->positions().isEmpty();
    // Only a change between no positions and some can begin the reveal, so ordinary layout frames
    // skip this.
    if (hasPositions != m_hadPositions) {
        m_hadPositions = hasPositions;
        showIfReady();
    }
    refreshHighlight();
    update();
}

void GraphCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showIfReady();
}

void GraphCanvas::showIfReady()
{
    // A reveal that is running or has moved off 0 is not started again, so hiding and showing the
    // widget does not replay it.
    if (!m_source || m_source->positions().isEmpty() || m_reveal != 0 || m_revealTween.running)
        return;
    m_revealTween = {0, 1, m_reduceMotion ? 0.18 : m_style.appearanceDuration, 0, true};
    startClock();
}

// The fade restarts whenever the highlighted set changes: the frame first
// shows the old set unfaded (blend 0), then eases toward the new one, so a
// move from node A to node B never shows B's neighbourhood at full strength
// at once.
void GraphCanvas::refreshHighlight()
{
    const std::optional<QSet<int>> current = highlight();
    if (current == m_lastHighlight)
        return;
    m_previousHighlight = m_lastHighlight;
    m_lastHighlight = current;
    m_blend = 0;
    m_blendTween = {0, 1, m_style.hoverAnimation, 0, true};
    startClock();
}

bool GraphCanvas::isAnimating() const
{
    return m_revealTween.running || m_blendTween.running || m_cameraSpringing;
}

void GraphCanvas::startClock()
{
    // A running clock picks up a newly started animation at its next tick.
    if (!m_clock || m_clock->isRunning())
        return;
    // The time spent idle must not count as the first step.
    m_lastTick.reset();
    m_clock->start([this](const Platform::DisplayClock::Frame& frame) { tick(frame); });
}

void GraphCanvas::tick(const Platform::DisplayClock::Frame& frame)
{
    // The first tick has no predecessor to measure from, so it uses the frame's own span up to its
    // target time.
    const auto step = m_lastTick ? frame.timestamp - *m_lastTick : frame.targetTimestamp - frame.timestamp;
    m_lastTick = frame.timestamp;
    advance(std::chrono::duration<double>(step).count());
    update();
    // Checked after the advance and the update, so the final values still get their repaint.
    if (!isAnimating()) {
        m_clock->stop();
        m_lastTick.reset();
    }
}

void GraphCanvas::advance(double seconds)
{
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0))
        return;
    auto run = [seconds](Tween& tween, double& value) {
        if (!tween.running)
            return;
        tween.elapsed += seconds;
        // A tween without a duration is finished at its first step.
        const double progress = tween.duration > 0 ? tween.elapsed / tween.duration : 1;
        // The tolerance absorbs rounding in the summed steps, and the end value is assigned
        // exactly.
        if (progress >= 1 - 1e-9) {
            value = tween.to;
            tween.running = false;
        } else {
            value = tween.from + (tween.to - tween.from) * graphEaseOut(progress);
        }
    };
    run(m_revealTween, m_reveal);
    run(m_blendTween, m_blend);
    if (m_cameraSpringing) {
        // Semi-implicit Euler in small steps keeps the stiff spring stable.
        const int steps = std::max(1, int(std::ceil(seconds / 0.002)));
        const double dt = seconds / steps;
        bool resting = true;
        for (Spring* spring : {&m_springX, &m_springY, &m_springZoom}) {
            for (int i = 0; i < steps; ++i) {
                const double force = -m_stiffness * (spring->value - spring->target) - m_damping * spring->velocity;
                spring->velocity += force * dt;
                // Uses the velocity just updated; this order is what makes the method
                // semi-implicit.
                spring->value += spring->velocity * dt;
            }
            // Zoom is a factor, in which 0.01 would be a visible error, so its limit is finer than
            // that of the offsets in view points.
            const double scale = spring == &m_springZoom ? 1e-4 : 0.01;
            if (std::abs(spring->value - spring->target) > scale || std::abs(spring->velocity) > scale)
                resting = false;
        }
        m_shownCamera = {QSizeF(m_springX.value, m_springY.value), m_springZoom.value};
        if (resting) {
            // The small remainder is dropped, so the shown camera equals the requested one
            // exactly; cameras are compared without tolerance.
            m_shownCamera = m_camera;
            m_cameraSpringing = false;
        }
    }
}

// Puts the dragged node at its drag point for drawing, since a layout frame may still have it
// elsewhere. The source's own positions stay as they are, and a drag index outside them changes
// nothing.
Editor::GraphPositions GraphCanvas::underThePointer(const Editor::GraphPositions& positions,
                                                    const std::optional<Editor::GraphDragPoint>& dragPoint)
{
    if (!dragPoint || dragPoint->index < 0 || dragPoint->index >= positions.size()
        || positions[dragPoint->index] == dragPoint->point)
        return positions;
    Editor::GraphPositions moved = positions;
    moved[dragPoint->index] = dragPoint->point;
    return moved;
}

void GraphCanvas::drawFrame(GraphPaintBackend& backend, QSizeF size)
{
    // Repeated here because a frame can be rendered without a preceding setter or source signal,
    // and the renderer is given the stored highlight.
    refreshHighlight();
    const bool interacting = m_presentation && m_presentation->isInteracting;
    // While the user is moving the camera the graph is drawn fully revealed, with neither fade nor
    // growth.
    const double reveal = m_animatesAppearance && !interacting ? m_reveal : 1;
    const bool expands = !m_reduceMotion && !interacting;
    GraphCamera frameCamera = m_shownCamera;
    // The graph grows as it appears: reveal 0 draws at 0.12 of the zoom, 0.5 at 0.56 and 1 at the
    // full zoom. With reduced motion only the opacity changes.
    if (expands)
        frameCamera.zoom *= 0.12 + 0.88 * reveal;
    if (m_presentation)
        m_presentation->camera = frameCamera;

    FrameProbe::shared().count();
    GraphTrace::shared().beginFrame();
    backend.setOpacity(1);
    backend.fillRect(QRectF(QPointF(0, 0), size), m_style.palette.background);
    // Set after the background fill, so the graph fades in over a background already at full
    // opacity.
    backend.setOpacity(reveal);
    const std::optional<Editor::GraphDragPoint> dragPoint = m_source ? m_source->dragPoint() : std::nullopt;
    if (m_source) {
        GraphRenderer renderer{m_source->graphNodes(),
                               underThePointer(m_source->positions(), dragPoint),
                               m_source->graphSlice(),
                               m_lastHighlight,
                               m_style,
                               m_colours,
                               m_rootName,
                               frameCamera,
                               size,
                               m_hovered,
                               m_selected,
                               m_focused,
                               m_centre,
                               m_matches,
                               m_isSearching,
                               m_previousHighlight,
                               m_blend};
        renderer.draw(backend);
    }
    backend.finish();
    // The trace receives the camera without the appearance growth and the positions without the
    // drag overlay.
    GraphTrace::shared().endFrame(m_shownCamera, dragPoint,
                                  m_source ? m_source->positions() : Editor::GraphPositions());
}

void GraphCanvas::renderFrame(QImage& image, Rendering rendering)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawing is laid out in view points: an image of 800 × 600 pixels at ratio 2 is a view of 400
    // × 300.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    if (rendering == Rendering::raster) {
        GraphRasterBackend backend(image);
        drawFrame(backend, size);
    } else {
        QPainter painter(&image);
        GraphPainterBackend backend(painter);
        drawFrame(backend, size);
    }
}

void GraphCanvas::paintEvent(QPaintEvent*)
{
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The image is kept between paints and made anew when the pixel size or the ratio changes, as
    // when the window moves to another screen.
    if (m_image.size() != pixels || m_image.devicePixelRatio() != ratio) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
    }
    renderFrame(m_image);
    QPainter painter(this);
    // The image carries its device pixel ratio, so it is drawn at the widget's logical size
    // without being scaled up.
    painter.drawImage(QPointF(0, 0), m_image);
}

} // namespace Kelvo
