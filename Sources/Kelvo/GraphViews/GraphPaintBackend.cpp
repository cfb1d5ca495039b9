/*
 * Draws the graph with plain QPainter calls and defines the geometry, pens and fill order that go
 * with them. GraphPainterBackend gathers the segments, shapes or ellipses of one call into one
 * path and paints it in one go. addNodeShape stands apart from the class because
 * GraphRasterBackend builds its masks from the same outlines.
 */
#include "Kelvo/GraphViews/GraphPaintBackend.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <numbers>

namespace Kelvo {

bool operator<(const GraphFillKey& a, const GraphFillKey& b)
{
    if (a.kind != b.kind)
        return Editor::rawValue(a.kind) < Editor::rawValue(b.kind);
    if (a.colour != b.colour)
        return a.colour < b.colour;
    return a.alpha < b.alpha;
}

void addNodeShape(QPainterPath& path, const GraphNodeShape& shape, double tagCornerFraction)
{
    const double r = shape.radius;
    const QRectF rect(shape.centre.x() - r, shape.centre.y() - r, 2 * r, 2 * r);
    switch (shape.kind) {
    case Editor::GraphNodeKind::note:
        path.addEllipse(rect);
        break;
    case Editor::GraphNodeKind::missing:
        // The inset leaves 0.76 of the radius: a node of radius 10 gets a disc of radius 7.6.
        path.addEllipse(rect.adjusted(0.24 * r, 0.24 * r, -0.24 * r, -0.24 * r));
        break;
    case Editor::GraphNodeKind::tag: {
        QPainterPath square;
        const double corner = r * tagCornerFraction;
        // For radius 10 and a corner fraction of 0.5, the square has sides of 16.8 and corners of
        // radius 5.
        square.addRoundedRect(rect.adjusted(0.16 * r, 0.16 * r, -0.16 * r, -0.16 * r), corner, corner);
        QTransform turn;
        // QTransform applies the last call first: the square moves to the origin, turns there, and
        // moves back. Without the translations it would swing around the view's origin.
        turn.translate(shape.centre.x(), shape.centre.y());
        turn.rotateRadians(std::numbers::pi / 4);
        turn.translate(-shape.centre.x(), -shape.centre.y());
        path.addPath(turn.map(square));
        break;
    }
    }
}

QPen graphPen(const GraphStroke& stroke)
{
    QColor colour = stroke.colour;
    // The colour's own alpha and the stroke's opacity multiply, so 0.5 and 0.5 give 0.25.
    colour.setAlphaF(float(std::clamp(colour.alphaF() * stroke.opacity, 0.0, 1.0)));
    QPen pen(colour, stroke.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dashes of 4 and 3 at width 2 become 2 and 1.5. A width of zero skips the division and leaves
    // the line solid.
    if (!stroke.dash.isEmpty() && stroke.width > 0) {
        QList<qreal> pattern;
        for (qreal length : stroke.dash)
            pattern.append(length / stroke.width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

void GraphPainterBackend::setOpacity(double opacity)
{
    // Kept beside the painter's own value because drawText needs it to work out a product.
    m_opacity = opacity;
    m_painter.setOpacity(opacity);
}

void GraphPainterBackend::fillRect(const QRectF& rect, const QColor& colour)
{
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRect(rect);
    m_painter.fillPath(path, colour);
}

void GraphPainterBackend::strokeSegments(GraphEdgeBucket, const GraphStroke& stroke, std::span<const QLineF> segments)
{
    QPainterPath path;
    for (const QLineF& segment : segments) {
        path.moveTo(segment.p1());
        path.lineTo(segment.p2());
    }
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.strokePath(path, graphPen(stroke));
}

void GraphPainterBackend::fillNodes(const GraphFillKey&, const QColor& colour, double opacity,
                                    std::span<const GraphNodeShape> shapes)
{
    QPainterPath path;
    // With the default odd-even rule, places where two shapes overlap would become holes.
    path.setFillRule(Qt::WindingFill);
    for (const GraphNodeShape& shape : shapes)
        addNodeShape(path, shape, m_tagCornerFraction);
    QColor fill = colour;
    fill.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.fillPath(path, fill);
}

void GraphPainterBackend::strokeEllipses(GraphRing, const GraphStroke& stroke, std::span<const QRectF> ellipses)
{
    QPainterPath path;
    for (const QRectF& rect : ellipses)
        path.addEllipse(rect);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.strokePath(path, graphPen(stroke));
}

void GraphPainterBackend::drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& colour,
                                   double opacity)
{
    m_painter.save();
    // QPainter::setOpacity replaces the old value, so the frame's opacity has to be multiplied in.
    // The save and restore confine this, the font and the pen to one text.
    m_painter.setOpacity(m_opacity * opacity);
    m_painter.setFont(font);
    m_painter.setPen(colour);
    m_painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    m_painter.restore();
}

} // namespace Kelvo
