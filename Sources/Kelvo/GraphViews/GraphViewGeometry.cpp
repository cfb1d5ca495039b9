/*
 * Turns pointer points and a camera into answers for the graph views: which node is hit, the
 * camera after a zoom, the next focused position and the place of a hover card. A position here
 * indexes the slice, and the slice gives the index into the node list, so both indexes are
 * bounds-checked before a weight is read. Hit testing and card placement map nodes into the view
 * with toView, while zooming maps the anchor back with toLayout. Nothing is kept between calls.
 */
#include "Kelvo/GraphViews/GraphViewGeometry.h"

#include "Kelvo/GraphModels/GraphPictureSource.h"

#include <QtCore/QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace Kelvo::GraphViewGeometry {

std::optional<int> nodeAt(const GraphPictureSource& source, QPointF point, QSizeF size, const GraphCamera& camera,
                          const Editor::GraphStyle& style)
{
    const Editor::GraphPositions& positions = source.positions();
    const Editor::GraphSlice& slice = source.graphSlice();
    const QList<Editor::GraphNode>& nodes = source.graphNodes();
    const qsizetype count = std::min(positions.size(), slice.count());
    std::optional<int> best;
    double bestDistance = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int index = slice.nodes[i];
        if (index < 0 || index >= nodes.size())
            continue;
        const QPointF view = camera.toView(positions[i], size);
        const double distance = std::hypot(view.x() - point.x(), view.y() - point.y());
        // Only the radius scales with the zoom. With a radius of 4, a minimum of 2 and a slop of
        // 6, the reach is 14 at zoom 2 and 8 at zoom 0.5, so small nodes stay easy to hit.
        const double reach
            = camera.zoom * std::max(style.radius(nodes[index].weight(), 1), style.minimumRadius) + style.hitSlop;
        if (distance <= reach && (!best || distance < bestDistance)) {
            // The result is the position in the slice, not the index into the node list.
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

GraphCamera zoomed(const GraphCamera& camera, double factor, QPointF anchor, QSizeF size,
                   const Editor::GraphStyle& style)
{
    const double zoom = std::clamp(factor * camera.zoom, style.minimumZoom, style.maximumZoom);
    // At a limit the camera stays exactly as it is: recomputing the offset
    // would move it by a rounding error and count as a change.
    if (zoom == camera.zoom)
        return camera;
    const Editor::GraphPoint under = camera.toLayout(anchor, size);
    // Solves view = size / 2 + offset + layout * zoom for the offset. Width 400, anchor x 300,
    // offset 0 and zoom 1 put layout x 100 under the anchor; at zoom 2 the offset becomes 300 -
    // 200 - 200 = -100.
    return {QSizeF(anchor.x() - size.width() / 2 - under.x * zoom, anchor.y() - size.height() / 2 - under.y * zoom),
            zoom};
}

std::optional<int> stepped(std::optional<int> focused, int delta, int count)
{
    if (count <= 0)
        return std::nullopt;
    // With nothing focused, a forward step lands on the first position and a backward step on the
    // last.
    const int start = focused ? *focused + delta : (delta > 0 ? 0 : count - 1);
    // The remainder of a negative number is negative in C++, hence the added count: from 0 back by
    // one among 5 gives -1, then 4.
    return ((start % count) + count) % count;
}

QPointF cardPosition(const GraphPictureSource& source, QPointF anchor, int hovered, double height, QSizeF size,
                     const GraphCamera& camera, const Editor::GraphStyle& style)
{
    const double halfW = style.cardWidth / 2;
    const double halfH = height / 2;
    const QList<Editor::GraphNode>& nodes = source.graphNodes();
    const Editor::GraphSlice& slice = source.graphSlice();
    double radius = 0;
    // An out-of-range hover leaves the radius at 0, so the card keeps just the style's gap.
    if (hovered >= 0 && hovered < slice.count() && slice.nodes[hovered] >= 0 && slice.nodes[hovered] < nodes.size())
        radius = camera.zoom * style.radius(nodes[slice.nodes[hovered]].weight(), 1);
    const double gap = style.cardGap + radius;
    const std::array<QPointF, 6> candidates{
        QPointF(anchor.x() + halfW + gap, anchor.y()),
        QPointF(anchor.x() - halfW - gap, anchor.y()),
        QPointF(anchor.x(), anchor.y() - halfH - gap),
        QPointF(anchor.x(), anchor.y() + halfH + gap),
        QPointF(anchor.x() + halfW + gap, anchor.y() - halfH - gap),
        QPointF(anchor.x() - halfW - gap, anchor.y() - halfH - gap),
    };
    // Room for the search bar above and the zoom controls below.
    const QPointF low(halfW + 12, halfH + 56);
    const QPointF high(size.width() - halfW - 12, size.height() - halfH - 56);
    const QSet<int> neighbours = source.neighbours(hovered);

    // Each node's view point once; the six rectangles then test them all.
    const Editor::GraphPositions& positions = source.positions();
    std::array<QRectF, 6> rects;
    std::array<double, 6> costs{};
    for (size_t k = 0; k < candidates.size(); ++k) {
        // A view smaller than the card puts high below low, which std::clamp does not allow. With
        // halfW 110 and width 200, low is 122 and high is 78, and the spot settles at 122.
        const QPointF spot(std::min(std::max(candidates[k].x(), low.x()), std::max(low.x(), high.x())),
                           std::min(std::max(candidates[k].y(), low.y()), std::max(low.y(), high.y())));
        rects[k] = QRectF(spot.x() - halfW, spot.y() - halfH, style.cardWidth, height).adjusted(-12, -12, 12, 12);
    }
    for (qsizetype j = 0; j < positions.size(); ++j) {
        const QPointF view = camera.toView(positions[j], size);
        // The label box: 30 either side, 12 above, 30 below.
        const QRectF label(view.x() - 30, view.y() - 12, 60, 42);
        // The weights rank the overlaps: covering the hovered node costs more than covering 33
        // neighbours, which together cost 990.
        const double cost = j == hovered ? 1000 : neighbours.contains(int(j)) ? 30 : 1;
        for (size_t k = 0; k < rects.size(); ++k)
            if (rects[k].intersects(label))
                costs[k] += cost;
    }
    size_t best = 0;
    for (size_t k = 1; k < costs.size(); ++k)
        if (costs[k] < costs[best])
            best = k;
    return rects[best].adjusted(12, 12, -12, -12).center();
}

} // namespace Kelvo::GraphViewGeometry
