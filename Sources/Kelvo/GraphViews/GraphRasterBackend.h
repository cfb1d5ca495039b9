#pragma once

#include "Kelvo/GraphViews/GraphPaintBackend.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdint>
#include <optional>

namespace Kelvo {

// The graph's own raster back end, drawing into a premultiplied ARGB image
// at the image's pixel ratio. QPainter batching is far too slow for
// thousands of nodes and edges (a path per fill key costs most of a second
// at 20,000 nodes), so:
// - node fills are stamped from coverage masks that QPainter drew once with
//   the exact shape, cached by kind, radius (1/8 pixel) and sub-pixel phase
//   (1/4 pixel), and blended in the fill's colour;
// - each edge segment is rasterised by a tuned coverage loop and
//   blended straight into the image (box-filtered thin lines, dashes
//   restarted per segment, crossings darkened as QPainter's stroke darkens
//   them);
// - the background, rings and labels stay with QPainter.
class GraphRasterBackend final : public GraphPaintBackend {
public:
    // The image must be Format_ARGB32_Premultiplied; it is painted until `finish()`.
    explicit GraphRasterBackend(QImage& image);
    ~GraphRasterBackend() override;

    void setOpacity(double opacity) override;
    void setTagCornerFraction(double fraction) override;
    void fillRect(const QRectF& rect, const QColor& colour) override;
    void strokeSegments(GraphEdgeBucket bucket, const GraphStroke& stroke, std::span<const QLineF> segments) override;
    void fillNodes(const GraphFillKey& key, const QColor& colour, double opacity,
                   std::span<const GraphNodeShape> shapes) override;
    void strokeEllipses(GraphRing ring, const GraphStroke& stroke, std::span<const QRectF> ellipses) override;
    void drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& colour,
                  double opacity) override;
    void finish() override;

    // Masks made since the process started (tests see the cache at work).
    static std::uint64_t masksMade();

private:
    void rasterise(double x1, double y1, double x2, double y2);
    void flushEdges(); // ends the current stroke style
    void stamp(const GraphNodeShape& shape, std::uint32_t colour);
    std::uint32_t premultiplied(const QColor& colour, double opacity) const;

    QImage& m_image;
    std::uint32_t* m_bits = nullptr;
    qsizetype m_stride = 0; // pixels per line
    int m_width = 0;
    int m_height = 0;
    double m_ratio = 1;
    double m_opacity = 1;
    double m_tagCornerFraction = 0.5;
    QPainter m_painter;
    GraphPainterBackend m_plain;

    // The stroke style of the segments being drawn.
    std::optional<std::pair<GraphEdgeBucket, GraphStroke>> m_pending;
    double m_halfWidth = 0;                    // device pixels
    double m_layerAlpha = 0;                   // the stroke's opacity, 0–255
    std::uint32_t m_strokeColour = 0;          // opaque
    std::optional<std::uint32_t> m_filledWith; // the whole picture holds only this pixel
    double m_dashOn = 0;                       // device pixels; 0: solid
    double m_dashPeriod = 0;
};

} // namespace Kelvo
