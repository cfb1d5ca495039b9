/*
 * Chooses which node titles appear on the graph, where each goes and how strongly it shows, then
 * hands the texts to a paint back end. drawLabels gathers candidates from the current slice, sorts
 * and cuts them, and tries up to four positions for each. A position must lie inside the view and
 * keep clear of the labels already placed and of the node boxes looked up through NodeBoxGrid.
 * Text sizes come from LabelMeasurements, one shared cache guarded by a lock.
 */
#include "Kelvo/GraphViews/GraphRenderer.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace Kelvo {

using Editor::GraphNode;
using Editor::GraphNodeKind;

namespace {

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.left()) && std::isfinite(rect.right()) && std::isfinite(rect.top())
           && std::isfinite(rect.bottom());
}

} // namespace

QString GraphRenderer::labelText(const QString& name, int maximumLength)
{
    // Characters are user-perceived ones only as far as UTF-16 goes: a
    // surrogate pair is kept whole at the cut.
    const QString title = Platform::DisplayNames::shown(name);
    // A maximum below 1 means no limit, so the title comes back uncut.
    if (title.size() <= maximumLength || maximumLength < 1)
        return title;
    // One unit is reserved for the ellipsis: a title of 12 units with a maximum of 10 keeps 9
    // units and ends up 10 long.
    qsizetype cut = maximumLength - 1;
    if (cut > 0 && title[cut - 1].isHighSurrogate())
        --cut;
    return title.left(cut) + QChar(0x2026);
}

void GraphRenderer::drawLabels(GraphPaintBackend& backend) const
{
    const double zoom = camera.zoom;
    // The two lists may differ in length, and the shorter one bounds every index used below.
    const qsizetype count = std::min(slice.nodes.size(), positions.size());
    auto nodeAt = [&](int i) -> const GraphNode* {
        const int index = slice.nodes[i];
        return index >= 0 && index < nodes.size() ? &nodes[index] : nullptr;
    };

    // Unset means every node may have a label. When set, it holds positions in the slice, not
    // indices into nodes.
    std::optional<QSet<int>> allowed;
    if (style.labelOnlyCentreNeighbours && centre && *centre >= 0 && *centre < slice.nodes.size()) {
        const int centreIndex = slice.nodes[*centre];
        QSet<int> set{*centre};
        // Edges name their ends by node index, so the far end is translated back to its slice
        // position; an end outside the slice is dropped.
        for (const Editor::GraphEdge& edge : slice.edges) {
            int other = -1;
            if (edge.first == centreIndex)
                other = edge.second;
            else if (edge.second == centreIndex)
                other = edge.first;
            if (other < 0)
                continue;
            if (const qsizetype at = slice.nodes.indexOf(other); at >= 0)
                set.insert(int(at));
        }
        allowed = set;
    }

    QList<QRectF> boxes;
    boxes.reserve(count);
    std::vector<Label> candidates;
    // Anchors up to 80 points beside the view or 24 above and below it still count, since another
    // position of the same label may fall inside.
    const QRectF anchorArea(-80, -24, size.width() + 160, size.height() + 48);
    const double t = std::clamp(highlightProgress, 0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const GraphNode* node = nodeAt(i);
        if (!node)
            continue;
        const QPointF c = screenPoint(i);
        const double styled = styledRadius(style, *node);
        // Boxes are collected for nodes that get no label too, because labels are tested against
        // those as well.
        const double half = style.nodeStrokeWidth + zoom * styled;
        boxes.append(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
    }
    for (int i = 0; i < count; ++i) {
        const GraphNode* node = nodeAt(i);
        if (!node)
            continue;
        if (allowed && !allowed->contains(i))
            continue;
        const bool isHovered = hovered && *hovered == i;
        if (node->kind == GraphNodeKind::missing && !isHovered)
            continue;
        const bool isCentre = centre && *centre == i;
        const double visibility = style.labelVisibility(zoom, node->weight());
        // The centre, the hovered node and the matches ignore the fading of labels by zoom and
        // weight.
        const double base = isCentre || isHovered || matches.contains(i) ? 1 : visibility;
        double alpha;
        bool lit = false;
        if (isSearching && matches.contains(i)) {
            alpha = style.matchOpacity;
            lit = true;
        } else {
            // The opacity one highlight set gives this node: the base without a set, full inside
            // it, dimmed outside it.
            auto under = [&](const std::optional<QSet<int>>& set) {
                if (!set)
                    return base;
                return set->contains(i) ? 1.0 : base * style.labelDimmedOpacity;
            };
            const double current = under(highlight);
            lit = highlight && highlight->contains(i);
            // Fades from the previous highlight to the current one: from 1.0 to 0.2 at t = 0.25
            // gives 0.8. While searching, the current value applies at once.
            alpha = isSearching ? current : under(previousHighlight) + t * (current - under(previousHighlight));
        }
        // Nearly invisible labels leave here, so they take neither a candidate's slot nor room
        // from others.
        if (alpha <= 0.03)
            continue;
        const QPointF c = screenPoint(i);
        const QPointF anchor(c.x(), c.y() + zoom * styledRadius(style, *node) + style.labelGap);
        if (!anchorArea.contains(anchor))
            continue;
        candidates.push_back({i, anchor, node->weight() + (isCentre ? 100 : 0), alpha, lit});
    }
    // Lit labels come first, then heavier ones. The stable sort keeps slice order among equals, so
    // ties do not swap places between frames with the same slice.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Label& a, const Label& b) {
        if (a.isLit != b.isLit)
            return a.isLit;
        return a.weight > b.weight;
    });
    // Bounds the measuring and placing work: with a limit of 30, at most 120 candidates are tried.
    if (candidates.size() > size_t(4 * style.labelLimit))
        candidates.resize(size_t(4 * std::max(style.labelLimit, 0)));

    const NodeBoxGrid grid(boxes, 80);
    const QRectF inside
        = QRectF(QPointF(0, 0), size)
              .adjusted(style.labelSpacing, style.labelSpacing, -style.labelSpacing, -style.labelSpacing);
    // A font size of 11 and a maximum of 20 characters give a room of 220 by 22.
    const QSizeF room(style.labelFontSize * style.labelMaximumLength, 2 * style.labelFontSize);
    const QFont font = LabelMeasurements::font(style);
    std::vector<QRectF> placed;
    struct Placed {
        QString text;
        QRectF rect;
        double alpha;
    };
    std::vector<Placed> texts;
    for (const Label& label : candidates) {
        // The limit counts placed labels, so a candidate that found no position does not use it
        // up.
        if (int(texts.size()) >= style.labelLimit)
            break;
        // Never null here, since nodes that failed this lookup did not become candidates.
        const GraphNode& node = *nodeAt(label.node);
        const QString text = labelText(node.title, style.labelMaximumLength);
        const QSizeF measured = LabelMeasurements::shared().size(text, style, room);
        const double w = measured.width();
        const double h = measured.height();
        const QPointF c = screenPoint(label.node);
        const double r = radius(node);
        // Below, above, right, left, in order of preference. Each point is the top centre of the
        // text: with c.x() 100, radius 6, gap 4 and width 40, the right-hand point is at 130 and
        // the text spans 110 to 150.
        const QPointF anchors[] = {
            label.point,
            {c.x(), c.y() - r - style.labelGap - h},
            {c.x() + r + style.labelGap + w / 2, c.y() - h / 2},
            {c.x() - r - style.labelGap - w / 2, c.y() - h / 2},
        };
        // The first position that passes every test wins; a label with none is left out of this
        // frame.
        for (const QPointF& p : anchors) {
            const QRectF rect(p.x() - w / 2, p.y(), w, h);
            // Tests use the grown rectangle, and the grown one is stored too, so two texts end up
            // at least twice the spacing apart. Drawing uses the ungrown one.
            const QRectF grown
                = rect.adjusted(-style.labelSpacing, -style.labelSpacing, style.labelSpacing, style.labelSpacing);
            if (!isFinite(grown) || !inside.contains(grown))
                continue;
            if (std::any_of(placed.begin(), placed.end(), [&](const QRectF& other) { return other.intersects(grown); }))
                continue;
            if (grid.intersects(grown))
                continue;
            placed.push_back(grown);
            texts.push_back({text, rect, label.alpha});
            break;
        }
    }
    for (const Placed& placedText : texts)
        backend.drawText(placedText.text, placedText.rect, font, style.palette.secondaryText, placedText.alpha);
}

// Files each finite box once, under the cell that holds its centre.
NodeBoxGrid::NodeBoxGrid(const QList<QRectF>& boxes, double cell)
    : m_cell(cell)
{
    for (const QRectF& box : boxes) {
        if (!isFinite(box))
            continue;
        const QPointF middle = box.center();
        m_buckets[key(cellIndex(middle.x()), cellIndex(middle.y()))].append(box);
    }
}

qint64 NodeBoxGrid::cellIndex(double value) const
{
    // Rounding down gives negative positions cells of their own: with 80-point cells, -10 falls in
    // cell -1, where truncation would say 0. The clamp keeps the conversion to an integer in
    // range.
    return qint64(std::floor(std::clamp(value / m_cell, -100000.0, 100000.0)));
}

bool NodeBoxGrid::intersects(const QRectF& rect) const
{
    // A rectangle that cannot be located counts as blocked, so the caller does not place a label
    // there.
    if (!isFinite(rect))
        return true;
    const qint64 x0 = cellIndex(rect.left());
    const qint64 x1 = cellIndex(rect.right());
    const qint64 y0 = cellIndex(rect.top());
    const qint64 y1 = cellIndex(rect.bottom());
    for (qint64 x = x0; x <= x1; ++x)
        for (qint64 y = y0; y <= y1; ++y) {
            const auto found = m_buckets.constFind(key(x, y));
            if (found == m_buckets.constEnd())
                continue;
            for (const QRectF& box : *found)
                if (box.intersects(rect))
                    return true;
        }
    return false;
}

LabelMeasurements& LabelMeasurements::shared()
{
    static LabelMeasurements measurements;
    return measurements;
}

QFont LabelMeasurements::font(const Editor::GraphStyle& style)
{
    return MarkdownEngine::MarkdownFont::font(MarkdownEngine::MarkdownFont::Design::system, style.labelFontSize,
                                              style.labelWeight);
}

// Looks the size up under the lock, measures without it, then locks again to store. Two threads
// may therefore measure the same text at once; the second check keeps the first result.
QSizeF LabelMeasurements::size(const QString& text, const Editor::GraphStyle& style, QSizeF room)
{
    Key key{text, style.labelFontSize, room};
    {
        std::lock_guard guard(m_lock);
        if (const auto found = m_sizes.constFind(key); found != m_sizes.constEnd())
            return *found;
    }
    const QFontMetricsF metrics(font(style));
    const QSizeF measured
        = metrics.boundingRect(QRectF(QPointF(0, 0), room), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text)
              .size()
              .boundedTo(room);
    std::lock_guard guard(m_lock);
    if (!m_sizes.contains(key)) {
        // A full cache is emptied as a whole and refills as texts are measured again.
        if (m_sizes.size() >= m_limit)
            m_sizes.clear();
        m_sizes.insert(std::move(key), measured);
    }
    return measured;
}

qsizetype LabelMeasurements::count() const
{
    std::lock_guard guard(m_lock);
    return m_sizes.size();
}

bool LabelMeasurements::contains(const Key& key) const
{
    std::lock_guard guard(m_lock);
    return m_sizes.contains(key);
}

size_t qHash(const LabelMeasurements::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.fontSize, key.room.width(), key.room.height());
}

} // namespace Kelvo
