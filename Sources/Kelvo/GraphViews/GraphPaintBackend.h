#pragma once

#include <Editor/Graph/GraphData.h>

#include <QtCore/QLineF>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <span>

class QPainter;

namespace Kelvo {

// The five stroke styles of the edge pass, in the order they are stroked.
enum class GraphEdgeBucket { link, tag, steadyLit, newlyLit, fading };

// The rings of the node pass: dashed rings of missing notes, then the
// single rings in the order they are stroked.
enum class GraphRing { missing, hover, match, focus, currentGlow, current };

struct GraphStroke {
    QColor colour;
    double opacity = 1;
    double width = 1;  // view points
    QList<qreal> dash; // view points, on and off; empty: solid

    friend bool operator==(const GraphStroke&, const GraphStroke&) = default;
};

// One node to fill: the renderer's shape rule lives in `addNodeShape`.
struct GraphNodeShape {
    Editor::GraphNodeKind kind = Editor::GraphNodeKind::note;
    QPointF centre;
    double radius = 0; // view points
};

// Fill keys order the node fills: kind's raw value, then colour key, then
// alpha level (1/64 steps), so tags paint over notes and stronger fills of a
// colour over fainter ones.
struct GraphFillKey {
    Editor::GraphNodeKind kind = Editor::GraphNodeKind::note;
    QString colour;
    int alpha = 64;

    friend bool operator==(const GraphFillKey&, const GraphFillKey&) = default;
    friend bool operator<(const GraphFillKey& a, const GraphFillKey& b);
};

// A note's disc, a tag's diamond (a rounded square turned by 45°), a
// missing note's small disc, appended to the path in view points.
void addNodeShape(QPainterPath& path, const GraphNodeShape& shape, double tagCornerFraction);

// Where the renderer's drawing goes. The renderer decides everything the
// picture shows (culling, buckets, fill keys, opacities, order); a back end
// only puts it into pixels. All coordinates are view points.
class GraphPaintBackend {
public:
    virtual ~GraphPaintBackend() = default;

    // The whole picture's opacity (the canvas's appearance fade).
    virtual void setOpacity(double) { }
    virtual void setTagCornerFraction(double) { }
    virtual void fillRect(const QRectF&, const QColor&) { }
    // One stroke path of at most 250 segments, each segment its own subpath.
    virtual void strokeSegments(GraphEdgeBucket, const GraphStroke&, std::span<const QLineF>) { }
    // One fill of every shape of a key, in the key's colour and opacity.
    virtual void fillNodes(const GraphFillKey&, const QColor&, double /*opacity*/, std::span<const GraphNodeShape>) { }
    virtual void strokeEllipses(GraphRing, const GraphStroke&, std::span<const QRectF>) { }
    // The text with its top centre at the middle of the rectangle's top edge.
    virtual void drawText(const QString&, const QRectF&, const QFont&, const QColor&, double /*opacity*/) { }
    // Called after the last drawing of a frame.
    virtual void finish() { }
};

// Plain QPainter: a path per stroke and per fill key, as the drawing rules
// word it. The reference picture that the raster back end is compared with,
// and the benchmark's peer.
class GraphPainterBackend final : public GraphPaintBackend {
public:
    explicit GraphPainterBackend(QPainter& painter)
        : m_painter(painter)
    {
    }

    void setOpacity(double opacity) override;
    void fillRect(const QRectF& rect, const QColor& colour) override;
    void strokeSegments(GraphEdgeBucket, const GraphStroke& stroke, std::span<const QLineF> segments) override;
    void fillNodes(const GraphFillKey&, const QColor& colour, double opacity,
                   std::span<const GraphNodeShape> shapes) override;
    void strokeEllipses(GraphRing, const GraphStroke& stroke, std::span<const QRectF> ellipses) override;
    void drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& colour,
                  double opacity) override;

    void setTagCornerFraction(double fraction) override { m_tagCornerFraction = fraction; }

private:
    QPainter& m_painter;
    double m_opacity = 1;
    double m_tagCornerFraction = 0.5;
};

// QPen for a stroke: QPainter measures dashes in pen widths, the graph in points.
QPen graphPen(const GraphStroke& stroke);

} // namespace Kelvo
