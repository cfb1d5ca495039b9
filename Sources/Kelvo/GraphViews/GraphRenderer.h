#pragma once

#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphPaintBackend.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSizeF>

#include <mutex>
#include <optional>

namespace Kelvo {

// Draws one frame of a graph: background, edges, nodes with their rings,
// labels. A plain value made afresh for every frame; only the skip set and
// the label size cache outlive it.
struct GraphRenderer {
    struct Label {
        int node = 0;
        QPointF point; // top centre of the text, below the node
        double weight = 0;
        double alpha = 0;
        bool isLit = false;
    };

    static constexpr int segmentsPerPath = 250;

    QList<Editor::GraphNode> nodes;
    Editor::GraphPositions positions;
    Editor::GraphSlice slice;
    std::optional<QSet<int>> highlight;
    Editor::GraphStyle style;
    QHash<QString, QColor> colours;
    QString rootName;
    GraphCamera camera;
    QSizeF size;
    std::optional<int> hovered;
    std::optional<int> selected;
    std::optional<int> focused;
    std::optional<int> centre;
    QSet<int> matches;
    bool isSearching = false;
    std::optional<QSet<int>> previousHighlight;
    double highlightProgress = 1;

    void draw(GraphPaintBackend& backend) const;
    void drawEdges(GraphPaintBackend& backend) const;
    void drawNodes(GraphPaintBackend& backend) const;
    void drawLabels(GraphPaintBackend& backend) const;

    double radius(const Editor::GraphNode& node) const;
    QColor colour(const Editor::GraphNode& node) const;
    double nodeAlpha(int position, const std::optional<QSet<int>>& lit) const;
    QPointF screenPoint(int position) const { return camera.toView(positions[position], size); }

    // The pass names in KELVO_GRAPH_SKIP, read once per process.
    static const QSet<QString>& skipped();
    static QSet<QString> parseSkipped(const QString& value);
    // The title as a label shows it: direction controls written out, then cut
    // to labelMaximumLength characters with "…".
    static QString labelText(const QString& name, int maximumLength);

    // GraphStyle::radius of the node's weight and kind scale, in layout
    // units; remembered per kind and degree, since two powers per node and
    // pass cost more than the rest of the node pass.
    static double styledRadius(const Editor::GraphStyle& style, const Editor::GraphNode& node);
};

// A spatial hash of node boxes by the cell holding each box's centre.
class NodeBoxGrid {
public:
    NodeBoxGrid(const QList<QRectF>& boxes, double cell);
    // Any box whose centre lies in a cell the rectangle covers and that
    // meets the rectangle; a rectangle with a non-finite edge always hits.
    bool intersects(const QRectF& rect) const;

private:
    qint64 cellIndex(double value) const;
    static qint64 key(qint64 x, qint64 y) { return (y * 19349663) ^ (x * 73856093); }

    QHash<qint64, QList<QRectF>> m_buckets;
    double m_cell;
};

// Measured label sizes for the whole process, emptied whole at the limit.
// Any thread: the table is read and written under the lock, the measuring
// happens outside it.
class LabelMeasurements {
public:
    struct Key {
        QString text;
        double fontSize = 0;
        QSizeF room;
        friend bool operator==(const Key& a, const Key& b)
        {
            return a.text == b.text && a.fontSize == b.fontSize && a.room.width() == b.room.width()
                   && a.room.height() == b.room.height();
        }
    };

    static constexpr int defaultLimit = 4000;

    explicit LabelMeasurements(int limit = defaultLimit)
        : m_limit(limit)
    {
    }
    // Process-wide: a label's size depends on its text and style only, whichever view draws it.
    static LabelMeasurements& shared();

    QSizeF size(const QString& text, const Editor::GraphStyle& style, QSizeF room);
    qsizetype count() const;
    bool contains(const Key& key) const;
    static QFont font(const Editor::GraphStyle& style);

private:
    mutable std::mutex m_lock;
    QHash<Key, QSizeF> m_sizes;
    int m_limit;
};

size_t qHash(const LabelMeasurements::Key& key, size_t seed = 0) noexcept;

} // namespace Kelvo
