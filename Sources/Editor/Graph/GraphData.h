#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cmath>
#include <optional>

// The values of the relationship graph: nodes (notes, tags, missing notes),
// edges, the built graph with its index, filters, slices and extents. Plain
// values: they pass between the builder's task, the layout queue and the
// main thread by copy.
namespace Editor {

// A layout position in layout units. Compared exactly (QPointF's equality is
// fuzzy, which the drag hand-back and the tests cannot use).
struct GraphPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
    GraphPoint operator+(GraphPoint other) const { return {x + other.x, y + other.y}; }
    GraphPoint operator-(GraphPoint other) const { return {x - other.x, y - other.y}; }
    GraphPoint operator*(double factor) const { return {x * factor, y * factor}; }
    GraphPoint& operator+=(GraphPoint other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    GraphPoint& operator-=(GraphPoint other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    double dot(GraphPoint other) const { return x * other.x + y * other.y; }
    double length() const { return std::sqrt(x * x + y * y); }
};

// One point per node of a slice, in slice order.
using GraphPositions = QList<GraphPoint>;

enum class GraphNodeKind { note, tag, missing };
enum class GraphEdgeKind { link, tag };

QString rawValue(GraphNodeKind kind);
QString rawValue(GraphEdgeKind kind);
std::optional<GraphNodeKind> graphNodeKind(const QString& rawValue);
std::optional<GraphEdgeKind> graphEdgeKind(const QString& rawValue);
inline constexpr GraphNodeKind allGraphNodeKinds[] = {GraphNodeKind::note, GraphNodeKind::tag, GraphNodeKind::missing};

struct GraphNode {
    QString id; // relative path, "tag:" + name or "missing:" + target
    GraphNodeKind kind = GraphNodeKind::note;
    QString title;
    std::optional<WorkspaceFile> file;
    std::optional<QString> tag;
    QString folder;
    int degree = 0; // set by the builder

    static GraphNode note(const WorkspaceFile& file);
    static GraphNode tagNode(const QString& name);
    static GraphNode missing(const QString& target);

    // log(1 + degree), exact near 0.
    double weight() const { return std::log1p(double(degree)); }
    // The last folder component, or the workspace's root name when the node
    // has no folder (top-level notes, tags, missing notes).
    QString paletteKey(const QString& rootName) const;

    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

// Undirected, in normal form: first <= second. In a graph or slice the ends
// are indices into `GraphData::nodes`; after `localEdges()` positions in the
// slice.
struct GraphEdge {
    struct Pair {
        int first = 0;
        int second = 0;
        GraphEdgeKind kind = GraphEdgeKind::link;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    int first = 0;
    int second = 0;
    GraphEdgeKind kind = GraphEdgeKind::link;

    GraphEdge() = default;
    GraphEdge(int a, int b, GraphEdgeKind kind = GraphEdgeKind::link)
        : first(std::min(a, b))
        , second(std::max(a, b))
        , kind(kind)
    {
    }
    Pair pair() const { return {first, second, kind}; }
    friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

size_t qHash(const GraphEdge::Pair& pair, size_t seed = 0) noexcept;
inline size_t qHash(const GraphEdge& edge, size_t seed = 0) noexcept
{
    return qHash(edge.pair(), seed);
}

struct GraphFilter {
    bool showsTags = false;
    bool showsMissing = true;
    bool showsOrphans = true;
    std::optional<QString> folder; // none: all folders

    static GraphFilter defaultFilter() { return {}; }
    bool isDefault() const { return *this == GraphFilter(); }
    friend bool operator==(const GraphFilter&, const GraphFilter&) = default;
};

struct GraphSlice {
    QList<int> nodes; // indices into GraphData::nodes
    QList<GraphEdge> edges;
    QSet<int> membership;

    GraphSlice() = default;
    GraphSlice(QList<int> nodes, QList<GraphEdge> edges);
    static GraphSlice empty() { return {}; }

    bool isEmpty() const { return nodes.isEmpty(); }
    qsizetype count() const { return nodes.size(); }
    bool contains(int index) const { return membership.contains(index); }
    // The edges renumbered to positions in `nodes`; edges leaving the slice
    // are dropped.
    QList<GraphEdge> localEdges() const;

    friend bool operator==(const GraphSlice& a, const GraphSlice& b)
    {
        return a.nodes == b.nodes && a.edges == b.edges;
    }
};

struct GraphData {
    QList<GraphNode> nodes;
    QList<GraphEdge> edges;
    QHash<QString, int> index; // id to position; a repeated id maps to its last node
    QStringList folders;       // distinct note folders, ascending ("" for top-level notes)
    QStringList tags;          // tag names of the tag nodes, ascending

    GraphData() = default;
    GraphData(QList<GraphNode> nodes, QList<GraphEdge> edges);
    static GraphData empty() { return {}; }

    bool isEmpty() const { return nodes.isEmpty(); }
    qsizetype noteCount() const { return count(GraphNodeKind::note); }
    qsizetype missingCount() const { return count(GraphNodeKind::missing); }
    qsizetype tagCount() const { return count(GraphNodeKind::tag); }
    qsizetype orphanCount() const;

    std::optional<GraphNode> node(const QString& id) const;
    std::optional<int> position(const QString& id) const;

    // The whole graph, and the part a filter shows.
    GraphSlice slice() const;
    GraphSlice slice(const GraphFilter& filter) const;

    // Neighbour indices per node, in edge order, link and tag edges alike.
    QList<QList<int>> adjacency() const;
    // The nodes within `depth` steps of the node, with every edge among them.
    GraphSlice neighbourhood(int index, int depth) const;
    // Node indices whose titles contain the query, best first: prefix matches
    // before inner ones, then shorter titles, higher degree, lower index.
    QList<int> matches(const QString& query, int limit) const;

    friend bool operator==(const GraphData& a, const GraphData& b) { return a.nodes == b.nodes && a.edges == b.edges; }

private:
    qsizetype count(GraphNodeKind kind) const;
};

struct GraphDragPoint {
    int index = 0; // slice position
    GraphPoint point;
    friend bool operator==(const GraphDragPoint&, const GraphDragPoint&) = default;
};

struct GraphExtent {
    GraphPoint minimum;
    GraphPoint maximum;

    static GraphExtent zero() { return {}; }
    GraphPoint centre() const { return (minimum + maximum) * 0.5; }
    double width() const { return maximum.x - minimum.x; }
    double height() const { return maximum.y - minimum.y; }
    // Empty only when flat in both directions: a row of points is not empty.
    bool isEmpty() const { return width() <= 0 && height() <= 0; }
    static GraphExtent enclosing(const GraphPositions& points);
    template <typename Points> static GraphExtent enclosingPoints(const Points& points);

    friend bool operator==(const GraphExtent&, const GraphExtent&) = default;
};

template <typename Points> GraphExtent GraphExtent::enclosingPoints(const Points& points)
{
    if (points.empty())
        return zero();
    GraphExtent extent{*points.begin(), *points.begin()};
    for (const GraphPoint& point : points) {
        extent.minimum = {std::min(extent.minimum.x, point.x), std::min(extent.minimum.y, point.y)};
        extent.maximum = {std::max(extent.maximum.x, point.x), std::max(extent.maximum.y, point.y)};
    }
    return extent;
}

inline GraphExtent GraphExtent::enclosing(const GraphPositions& points)
{
    return enclosingPoints(points);
}

} // namespace Editor
