/*
 * Turns one frame's graph state into calls on a paint backend: the background first, then edges,
 * nodes and labels, so that each pass paints over the one before. The passes work with two kinds
 * of number, an index into `nodes` and a position in `slice`; highlight, matches, hover and focus
 * hold slice positions, and mixing the two lights the wrong node. The edge and node passes first
 * sort what is visible into batches that share one style, then send each batch with one opacity.
 * Opacities blend from the previous highlight to the present one by `highlightProgress`. Radii
 * come from a table kept per thread, which outlives the frame.
 */
#include "Kelvo/GraphViews/GraphRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace Kelvo {

using Editor::GraphNode;
using Editor::GraphNodeKind;

namespace {

// An absent set contains nothing here, whereas `nodeAlpha` reads an absent highlight as everything
// lit; the two cases are not interchangeable.
bool contains(const std::optional<QSet<int>>& set, int value)
{
    return set && set->contains(value);
}

// Rounds halves away from zero, as the alpha levels are defined.
int alphaLevel(double alpha)
{
    // Sixty-four steps let nodes of nearly equal opacity share one fill: 0.35 gives 22.4 and so
    // level 22. `drawNodes` divides by 64 again when it paints.
    return int(std::lround(alpha * 64));
}

} // namespace

// Trims spaces and tabs around each name, so "edges, labels" gives "edges" and "labels". Case is
// kept, and `draw` compares the names exactly.
QSet<QString> GraphRenderer::parseSkipped(const QString& value)
{
    QSet<QString> result;
    for (const QString& piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(piece[start]))
            ++start;
        while (end > start && blank(piece[end - 1]))
            --end;
        result.insert(piece.mid(start, end - start));
    }
    return result;
}

const QSet<QString>& GraphRenderer::skipped()
{
    static const QSet<QString> set = parseSkipped(qEnvironmentVariable("KELVO_GRAPH_SKIP"));
    return set;
}

// The table is indexed by degree within a kind, so it holds good only while a node's weight
// follows from its degree and kind. If the weight came to depend on anything else, nodes of equal
// degree would wrongly share a radius.
double GraphRenderer::styledRadius(const Editor::GraphStyle& style, const GraphNode& node)
{
    double scale = 1;
    int kind = 0;
    if (node.kind == GraphNodeKind::missing)
        scale = style.missingRadiusScale, kind = 1;
    else if (node.kind == GraphNodeKind::tag)
        scale = style.tagRadiusScale, kind = 2;
    constexpr int remembered = 4096;
    // A degree the table has no place for is computed directly, which also keeps a negative one
    // from becoming a huge array index.
    if (node.degree < 0 || node.degree >= remembered)
        return style.radius(node.weight(), scale);
    struct Table {
        std::array<double, 6> key{};
        std::vector<double> radii[3];
    };
    // One table per thread needs no lock. Drawing two differing styles in turn on one thread
    // empties it at each switch.
    thread_local Table table;
    const std::array<double, 6> key{style.minimumRadius,      style.maximumRadius,  style.radiusExponent,
                                    style.missingRadiusScale, style.tagRadiusScale, 1};
    // A changed style value drops the radii of all three kinds. Any further style value the radius
    // comes to depend on must join the key, or old radii would survive a style change.
    if (table.key != key) {
        table = Table{key, {}};
    }
    std::vector<double>& radii = table.radii[kind];
    // Each kind's list is allocated on first use, and -1 marks a degree not yet computed.
    if (radii.empty())
        radii.assign(remembered, -1);
    double& radius = radii[size_t(node.degree)];
    if (radius < 0)
        radius = style.radius(node.weight(), scale);
    return radius;
}

double GraphRenderer::radius(const GraphNode& node) const
{
    return camera.zoom * styledRadius(style, node);
}

QColor GraphRenderer::colour(const GraphNode& node) const
{
    switch (node.kind) {
    case GraphNodeKind::tag:
        return style.palette.tag;
    case GraphNodeKind::missing:
        return style.palette.missing;
    case GraphNodeKind::note:
        break;
    }
    return colours.value(node.paletteKey(rootName), style.palette.text);
}

// Search outranks the highlight: a match comes first, then a lit neighbour, then the dimmed rest.
// A search with no matches falls through to the highlight rule, so a query that finds nothing does
// not dim the whole graph. With no highlight each node is fully opaque.
double GraphRenderer::nodeAlpha(int position, const std::optional<QSet<int>>& lit) const
{
    if (isSearching && !matches.isEmpty()) {
        if (matches.contains(position))
            return style.matchOpacity;
        if (contains(lit, position))
            return style.neighbourOpacity;
        return style.searchDimmedOpacity;
    }
    if (!lit || lit->contains(position))
        return 1;
    return style.dimmedOpacity;
}

void GraphRenderer::draw(GraphPaintBackend& backend) const
{
    // Nothing is painted in these cases, not even the background.
    if (positions.isEmpty() || slice.isEmpty() || size.width() <= 1)
        return;
    // The fraction is backend state that outlasts this call, so it has to be set before the node
    // pass sends tag shapes.
    backend.setTagCornerFraction(style.tagCornerFraction);
    backend.fillRect(QRectF(QPointF(0, 0), size), style.palette.background);
    const QSet<QString>& skip = skipped();
    if (!skip.contains(QStringLiteral("edges")))
        drawEdges(backend);
    if (!skip.contains(QStringLiteral("nodes")))
        drawNodes(backend);
    if (!skip.contains(QStringLiteral("labels")))
        drawLabels(backend);
}

// Sorts the visible edges into five buckets by highlight state and kind, works out one stroke per
// bucket, then sends the segments bucket by bucket.
void GraphRenderer::drawEdges(GraphPaintBackend& backend) const
{
    // Graph node index to slice position, a later duplicate winning; a flat
    // table is cheaper per frame than a hash of the slice's size.
    std::vector<int> positionOf(size_t(nodes.size()), -1);
    for (int i = 0; i < slice.nodes.size(); ++i) {
        const int index = slice.nodes[i];
        if (index >= 0 && index < nodes.size())
            positionOf[size_t(index)] = i;
    }
    // Grown by 40 on each side so that an edge running just outside the view still shows the part
    // of its width that reaches in.
    const QRectF view(-40, -40, size.width() + 80, size.height() + 80);
    const auto count = positions.size();
    // Indexed by the bucket's enum value, so `strokes` below must list its entries in the same
    // order.
    std::array<std::vector<QLineF>, 5> buckets;
    buckets[size_t(GraphEdgeBucket::link)].reserve(size_t(slice.edges.size()));
    const double zoom = camera.zoom;
    // Layout origin lands at the middle of the view plus the pan. At zoom 2, pan 10 and width 400,
    // a node at x 50 is drawn at 100 + 10 + 200 = 310.
    const double offsetX = camera.offset.width() + size.width() / 2;
    const double offsetY = camera.offset.height() + size.height() / 2;

    for (const Editor::GraphEdge& edge : slice.edges) {
        if (edge.first < 0 || edge.first >= nodes.size() || edge.second < 0 || edge.second >= nodes.size())
            continue;
        const int a = positionOf[size_t(edge.first)];
        const int b = positionOf[size_t(edge.second)];
        // An end outside the slice has position -1, and positions can be fewer than the slice's
        // nodes; either way the edge has no place to be drawn.
        if (a < 0 || b < 0 || a >= count || b >= count)
            continue;
        const QPointF p1(zoom * positions[a].x + offsetX, zoom * positions[a].y + offsetY);
        const QPointF p2(zoom * positions[b].x + offsetX, zoom * positions[b].y + offsetY);
        // The spanned rectangle against the grown view (QRectF::intersects
        // refuses an empty rectangle, which a level edge is).
        if (std::max(p1.x(), p2.x()) < view.left() || std::min(p1.x(), p2.x()) > view.right()
            || std::max(p1.y(), p2.y()) < view.top() || std::min(p1.y(), p2.y()) > view.bottom())
            continue;
        // Both ends must be in the set: an edge from a lit node to an unlit one stays plain.
        const bool lit = highlight && highlight->contains(a) && highlight->contains(b);
        const bool wasLit = previousHighlight && previousHighlight->contains(a) && previousHighlight->contains(b);
        GraphEdgeBucket bucket;
        // Compares the old and new highlight to choose between steady, appearing and fading. Once
        // progress reaches 1 a formerly lit edge returns to its plain bucket, where a tag edge
        // gets its dashes back.
        if (lit && wasLit)
            bucket = GraphEdgeBucket::steadyLit;
        else if (lit)
            bucket = GraphEdgeBucket::newlyLit;
        else if (wasLit && highlightProgress < 1)
            bucket = GraphEdgeBucket::fading;
        else
            bucket = edge.kind == Editor::GraphEdgeKind::tag ? GraphEdgeBucket::tag : GraphEdgeBucket::link;
        buckets[size_t(bucket)].emplace_back(p1, p2);
    }

    // Lines thicken with zoom only between 0.6 and 2.4: at zoom 0.2 a width of 1 is drawn as 0.6,
    // and at zoom 5 as 2.4.
    const double w = style.edgeWidth * std::clamp(zoom, 0.6, 2.4);
    const double t = std::clamp(highlightProgress, 0.0, 1.0);
    // Gives the start and end opacity of a plain edge. Going from no highlight to one with plain
    // 0.5 and dimmed 0.1 yields 0.5 to 0.1, so 0.3 halfway; between two highlights it stays at
    // 0.1.
    auto faded = [&](double plain) {
        const double from = previousHighlight ? style.dimmedOpacity : plain;
        const double to = highlight ? style.dimmedOpacity : plain;
        return std::pair{from, to};
    };
    QColor litColour = style.palette.accent;
    // Hover wins over focus. The value is a slice position and must go through `slice.nodes` to
    // reach the node whose colour the lit edges take.
    const std::optional<int> litNode = hovered ? hovered : focused;
    if (litNode && *litNode >= 0 && *litNode < slice.nodes.size()) {
        const int index = slice.nodes[*litNode];
        if (index >= 0 && index < nodes.size())
            litColour = colour(nodes[index]);
    }
    const auto [linkFrom, linkTo] = faded(style.edgeOpacity);
    const auto [tagFrom, tagTo] = faded(style.tagEdgeOpacity);
    const QList<qreal> tagDash(style.tagEdgeDash.begin(), style.tagEdgeDash.end());
    // In bucket order: link, tag, steadily lit, newly lit, fading. Newly lit edges start at the
    // plain link's look and fading ones end there, so neither jumps when it changes bucket. With
    // link opacity 0.4 and lit opacity 0.9, a newly lit edge halfway through has 0.65.
    const std::array<GraphStroke, 5> strokes{
        GraphStroke{style.palette.link, linkFrom + t * (linkTo - linkFrom), w, {}},
        GraphStroke{style.palette.tag, tagFrom + t * (tagTo - tagFrom), w, tagDash},
        GraphStroke{litColour, style.litEdgeOpacity, w + style.litEdgeWidthBonus, {}},
        GraphStroke{litColour,
                    linkFrom + t * (style.litEdgeOpacity - linkFrom),
                    w + highlightProgress * style.litEdgeWidthBonus,
                    {}},
        GraphStroke{style.palette.accent,
                    style.litEdgeOpacity + t * (linkTo - style.litEdgeOpacity),
                    w + (1 - highlightProgress) * style.litEdgeWidthBonus,
                    {}},
    };
    for (size_t b = 0; b < buckets.size(); ++b) {
        const std::vector<QLineF>& segments = buckets[b];
        // Sends at most 250 segments a call, so 600 go as 250, 250 and 100. The span borrows the
        // bucket's storage, which is gone when this method returns.
        for (size_t start = 0; start < segments.size(); start += segmentsPerPath) {
            const size_t length = std::min<size_t>(segmentsPerPath, segments.size() - start);
            backend.strokeSegments(GraphEdgeBucket(b), strokes[b],
                                   std::span<const QLineF>(segments.data() + start, length));
        }
    }
}

// Gathers nodes into fills that share kind, colour key and alpha level, collects ring rectangles
// on the way, then paints the fills and after them the rings, so that no node covers a ring.
void GraphRenderer::drawNodes(GraphPaintBackend& backend) const
{
    struct Fill {
        GraphFillKey key;
        std::vector<GraphNodeShape> shapes;
    };
    // Fills found by (kind, colour key, level) without building a key string
    // per node: colour keys are interned per folder once a frame.
    std::vector<Fill> fills;
    // Holds indices into `fills`, not pointers, because appending can move the vector's elements.
    QHash<qint64, int> fillIndex;
    QHash<QString, int> folderKey;
    // Numbers 0, 1 and 2 are reserved for these keys; folder keys are appended from 3 on.
    QStringList colourKeys{QStringLiteral("__current"), QStringLiteral("tag"), QStringLiteral("missing")};
    std::map<int, std::vector<QRectF>> missingRings;
    std::vector<QRectF> matchRings;
    std::optional<QRectF> hoverRing, focusRing, currentRing;

    const QRectF view(-20, -20, size.width() + 40, size.height() + 40);
    const double t = std::clamp(highlightProgress, 0.0, 1.0);
    const qsizetype count = std::min(slice.nodes.size(), positions.size());
    for (int i = 0; i < count; ++i) {
        const int index = slice.nodes[i];
        if (index < 0 || index >= nodes.size())
            continue;
        const GraphNode& node = nodes[index];
        const double r = camera.zoom * styledRadius(style, node);
        // A node this small is left out altogether, rings included.
        if (r <= 0.4)
            continue;
        const QPointF c = screenPoint(i);
        const QRectF rect(c.x() - r, c.y() - r, 2 * r, 2 * r);
        const QRectF grown = rect.adjusted(-style.hitSlop, -style.hitSlop, style.hitSlop, style.hitSlop);
        if (!grown.intersects(view))
            continue;
        const double a0 = nodeAlpha(i, previousHighlight);
        const double a1 = nodeAlpha(i, highlight);
        // Blends between the node's opacity under the old and new highlight: from 1 to 0.2,
        // halfway gives 0.6.
        const double alpha = a0 + t * (a1 - a0);
        if (alpha <= 0.02)
            continue;
        const bool current = (selected && *selected == i) || (centre && *centre == i);
        int keyNumber;
        if (current)
            keyNumber = 0;
        else if (node.kind == GraphNodeKind::tag)
            keyNumber = 1;
        else if (node.kind == GraphNodeKind::missing)
            keyNumber = 2;
        else {
            // The key is worked out once per folder, which relies on notes of one folder sharing a
            // palette key.
            auto found = folderKey.constFind(node.folder);
            if (found == folderKey.constEnd()) {
                const QString key = node.paletteKey(rootName);
                // The search starts at 3 so that a folder whose key is "tag" gets a number of its
                // own instead of the reserved one.
                qsizetype existing = colourKeys.indexOf(key, 3);
                if (existing < 0) {
                    existing = colourKeys.size();
                    colourKeys.append(key);
                }
                found = folderKey.insert(node.folder, int(existing));
            }
            keyNumber = *found;
        }
        const int level = alphaLevel(alpha);
        // Level takes the low 8 bits, the key number starts at bit 8 and the kind at bit 48. Key
        // number 3 at level 32 gives 3 * 256 + 32 = 800 in the low part.
        const qint64 packed = (qint64(int(node.kind)) << 48) | (qint64(keyNumber) << 8) | qint64(level & 0xff);
        auto slot = fillIndex.constFind(packed);
        if (slot == fillIndex.constEnd()) {
            slot = fillIndex.insert(packed, int(fills.size()));
            fills.push_back({GraphFillKey{node.kind, colourKeys[keyNumber], level}, {}});
        }
        fills[size_t(*slot)].shapes.push_back({node.kind, c, r});
        if (node.kind == GraphNodeKind::missing)
            missingRings[level].push_back(rect);

        auto ringAround = [&](double extra) { return rect.adjusted(-extra, -extra, extra, extra); };
        const bool isHovered = hovered && *hovered == i;
        if (isHovered)
            hoverRing = ringAround(style.hoverRingExtra);
        if (isSearching && matches.contains(i))
            matchRings.push_back(ringAround(style.matchRingExtra));
        // The hover ring replaces the focus and current rings on the same node, while a match ring
        // is drawn as well as any of them.
        if (!isHovered) {
            if (focused && *focused == i)
                focusRing = ringAround(style.focusRingExtra);
            if (current)
                currentRing = ringAround(style.centreRingExtra);
        }
    }

    // Sorting by key makes the paint order independent of which node was met first. It also
    // invalidates the indices in `fillIndex`, so no lookup may follow.
    std::sort(fills.begin(), fills.end(), [](const Fill& a, const Fill& b) { return a.key < b.key; });
    for (const Fill& fill : fills) {
        const double opacity = fill.key.alpha / 64.0;
        QColor colour;
        double fillOpacity = opacity;
        // What remains after notes and tags is a missing node: it takes the accent when current,
        // but keeps its fainter fill.
        if (fill.key.colour == QLatin1String("__current") && fill.key.kind != GraphNodeKind::note
            && fill.key.kind != GraphNodeKind::tag) {
            colour = style.palette.accent;
            fillOpacity = opacity * style.missingFillOpacity;
        } else if (fill.key.colour == QLatin1String("__current")) {
            colour = style.palette.accent;
        } else if (fill.key.kind == GraphNodeKind::note) {
            colour = colours.value(fill.key.colour, style.palette.link);
        } else if (fill.key.kind == GraphNodeKind::tag) {
            colour = style.palette.tag;
        } else {
            colour = style.palette.missing;
            fillOpacity = opacity * style.missingFillOpacity;
        }
        backend.fillNodes(fill.key, colour, fillOpacity, fill.shapes);
    }

    const QList<qreal> missingDash(style.missingDash.begin(), style.missingDash.end());
    // One call carries one opacity, so the rings go out level by level: level 32 with a ring
    // opacity of 0.8 is stroked at 0.4.
    for (const auto& [level, rings] : missingRings)
        backend.strokeEllipses(
            GraphRing::missing,
            {style.palette.missing, style.missingRingOpacity * level / 64.0, style.missingRingWidth, missingDash},
            rings);
    const QColor accent = style.palette.accent;
    if (hoverRing)
        backend.strokeEllipses(GraphRing::hover, {accent, 0.9, style.hoverRingWidth, {}}, std::span(&*hoverRing, 1));
    if (!matchRings.empty())
        backend.strokeEllipses(GraphRing::match, {accent, 0.95, style.matchRingWidth, {}}, matchRings);
    if (focusRing)
        backend.strokeEllipses(GraphRing::focus, {accent, 1, style.focusRingWidth, {}}, std::span(&*focusRing, 1));
    if (currentRing) {
        // The wide, faint glow goes first so that the sharp ring lies on top of it.
        backend.strokeEllipses(GraphRing::currentGlow, {accent, 0.1, 5, {}}, std::span(&*currentRing, 1));
        backend.strokeEllipses(GraphRing::current, {accent, 0.85, style.centreRingWidth, {}},
                               std::span(&*currentRing, 1));
    }
}

} // namespace Kelvo
