/*
 * Turns the graph's lists of nodes and edges into look-ups, slices and search results.
 * Constructing a GraphData derives the id index and the sorted folder and tag lists once; later
 * changes to its nodes do not update them. Edges refer to nodes by their position in the list, so
 * reordering the nodes would point the edges at the wrong ones. Filtering and the neighbourhood
 * search both return a GraphSlice that still holds these whole-graph indices, and localEdges()
 * then renumbers the edges to positions within the slice.
 */
#include "Editor/Graph/GraphData.h"

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace Editor {

QString rawValue(GraphNodeKind kind)
{
    switch (kind) {
    case GraphNodeKind::note:
        return QStringLiteral("note");
    case GraphNodeKind::tag:
        return QStringLiteral("tag");
    case GraphNodeKind::missing:
        return QStringLiteral("missing");
    }
    return {};
}

QString rawValue(GraphEdgeKind kind)
{
    return kind == GraphEdgeKind::link ? QStringLiteral("link") : QStringLiteral("tag");
}

// Compares against rawValue() of each listed kind, so a new kind is recognised only once it is
// also in `allGraphNodeKinds`. Unknown text gives nullopt.
std::optional<GraphNodeKind> graphNodeKind(const QString& raw)
{
    for (GraphNodeKind kind : allGraphNodeKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::optional<GraphEdgeKind> graphEdgeKind(const QString& raw)
{
    if (raw == u"link")
        return GraphEdgeKind::link;
    if (raw == u"tag")
        return GraphEdgeKind::tag;
    return std::nullopt;
}

// MARK: - Nodes and edges

GraphNode GraphNode::note(const WorkspaceFile& file)
{
    const QString id = file.relativePath.isEmpty() ? file.url.path() : file.relativePath;
    return {id, GraphNodeKind::note, file.name, file, std::nullopt, file.folder, 0};
}

GraphNode GraphNode::tagNode(const QString& name)
{
    // The prefix keeps ids of different kinds apart: tag "x" becomes "tag:x", while a note with
    // the relative path "x" keeps "x". The title shows "#x", and `tag` holds the bare name.
    return {QStringLiteral("tag:") + name,
            GraphNodeKind::tag,
            QStringLiteral("#") + name,
            std::nullopt,
            name,
            QString(),
            0};
}

GraphNode GraphNode::missing(const QString& target)
{
    return {
        QStringLiteral("missing:") + target, GraphNodeKind::missing, target, std::nullopt, std::nullopt, QString(), 0};
}

QString GraphNode::paletteKey(const QString& rootName) const
{
    if (folder.isEmpty())
        return rootName;
    // Without a slash lastIndexOf() returns -1, so the slice starts at 0 and keeps the whole name:
    // "A" stays "A", "A/B" gives "B".
    return folder.sliced(folder.lastIndexOf(u'/') + 1);
}

size_t qHash(const GraphEdge::Pair& pair, size_t seed) noexcept
{
    // Covers the same three fields as Pair's ==, so equal pairs hash alike; a field added to one
    // belongs in the other.
    return qHashMulti(seed, pair.first, pair.second, rawValue(pair.kind));
}

// MARK: - Slices

GraphSlice::GraphSlice(QList<int> nodes, QList<GraphEdge> edges)
    : nodes(std::move(nodes))
    , edges(std::move(edges))
{
    // `this->` matters here: the parameters of the same name have already been moved from.
    membership.reserve(this->nodes.size());
    for (int index : std::as_const(this->nodes))
        membership.insert(index);
}

QList<GraphEdge> GraphSlice::localEdges() const
{
    // With nodes {4, 7, 9} the edge 7-9 becomes 1-2, and 2-7 is dropped because 2 is absent.
    // GraphEdge's constructor restores first <= second when the slice lists its nodes in another
    // order.
    QHash<int, int> positions;
    positions.reserve(nodes.size());
    for (qsizetype position = 0; position < nodes.size(); ++position)
        positions.insert(nodes[position], int(position)); // a repeated index keeps its last position
    QList<GraphEdge> local;
    local.reserve(edges.size());
    for (const GraphEdge& edge : edges) {
        const auto first = positions.constFind(edge.first);
        const auto second = positions.constFind(edge.second);
        if (first != positions.cend() && second != positions.cend())
            local.append(GraphEdge(*first, *second, edge.kind));
    }
    return local;
}

// MARK: - The graph

GraphData::GraphData(QList<GraphNode> nodes, QList<GraphEdge> edges)
    : nodes(std::move(nodes))
    , edges(std::move(edges))
{
    index.reserve(this->nodes.size());
    QSet<QString> folderSet;
    for (qsizetype position = 0; position < this->nodes.size(); ++position) {
        const GraphNode& node = this->nodes[position];
        index.insert(node.id, int(position));
        if (node.kind == GraphNodeKind::note)
            folderSet.insert(node.folder);
        else if (node.kind == GraphNodeKind::tag && node.tag)
            tags.append(*node.tag);
    }
    // A set has no fixed order, so the list is sorted below to come out the same for the same
    // folders.
    folders = QStringList(folderSet.cbegin(), folderSet.cend());
    const auto byCodePoint
        = [](const QString& a, const QString& b) { return Platform::Unicode::compareByCodePoint(a, b) < 0; };
    std::sort(folders.begin(), folders.end(), byCodePoint);
    std::sort(tags.begin(), tags.end(), byCodePoint);
}

qsizetype GraphData::count(GraphNodeKind kind) const
{
    return std::count_if(nodes.cbegin(), nodes.cend(), [kind](const GraphNode& node) { return node.kind == kind; });
}

qsizetype GraphData::orphanCount() const
{
    // Goes by the stored degree over the whole graph and counts tags and missing notes too, unlike
    // the orphan test in slice(filter), which looks at the edges kept there.
    return std::count_if(nodes.cbegin(), nodes.cend(), [](const GraphNode& node) { return node.degree == 0; });
}

std::optional<GraphNode> GraphData::node(const QString& id) const
{
    if (const auto position = this->position(id))
        return nodes[*position];
    return std::nullopt;
}

std::optional<int> GraphData::position(const QString& id) const
{
    const auto found = index.constFind(id);
    if (found == index.cend())
        return std::nullopt;
    return *found;
}

GraphSlice GraphData::slice() const
{
    QList<int> all(nodes.size());
    for (qsizetype position = 0; position < nodes.size(); ++position)
        all[position] = int(position);
    return GraphSlice(std::move(all), edges);
}

GraphSlice GraphData::slice(const GraphFilter& filter) const
{
    std::vector<char> included(nodes.size(), 0);
    for (qsizetype position = 0; position < nodes.size(); ++position) {
        // Tags pass the folder test whatever the folder. Missing notes have an empty folder, so a
        // filter on "A" hides them. A folder that is set but empty keeps top-level nodes and
        // leaves out "A/B".
        const GraphNode& node = nodes[position];
        if (node.kind == GraphNodeKind::tag && !filter.showsTags)
            continue;
        if (node.kind == GraphNodeKind::missing && !filter.showsMissing)
            continue;
        // A folder keeps itself and its subfolders: A keeps A/B, not AB.
        if (filter.folder && node.kind != GraphNodeKind::tag && node.folder != *filter.folder
            && !(node.folder.startsWith(*filter.folder) && node.folder.size() > filter.folder->size()
                 && node.folder[filter.folder->size()] == u'/'))
            continue;
        included[position] = 1;
    }
    QList<GraphEdge> kept;
    for (const GraphEdge& edge : edges) {
        if (edge.kind == GraphEdgeKind::tag && !filter.showsTags)
            continue;
        if (included[edge.first] && included[edge.second])
            kept.append(edge);
    }
    if (!filter.showsOrphans) {
        // Orphan means without an edge in this slice, not degree 0.
        std::vector<char> linked(nodes.size(), 0);
        for (const GraphEdge& edge : std::as_const(kept))
            linked[edge.first] = linked[edge.second] = 1;
        // One pass is enough: both ends of each kept edge are marked as linked, so dropping the
        // unlinked nodes cannot leave an edge without its node.
        for (qsizetype position = 0; position < nodes.size(); ++position)
            included[position] = included[position] && linked[position];
    }
    QList<int> shown;
    for (qsizetype position = 0; position < nodes.size(); ++position) {
        if (included[position])
            shown.append(int(position));
    }
    return GraphSlice(std::move(shown), std::move(kept));
}

QList<QList<int>> GraphData::adjacency() const
{
    // Edges 0-1 and 1-2 give {1}, {0, 2}, {1}. Two nodes joined by several edges appear repeatedly
    // in each other's lists, so callers that need distinct neighbours must filter them.
    QList<QList<int>> neighbours(nodes.size());
    for (const GraphEdge& edge : edges) {
        neighbours[edge.first].append(edge.second);
        neighbours[edge.second].append(edge.first);
    }
    return neighbours;
}

// Searches breadth first, one ring per step: in the chain 0-1-2-3, start 0 with depth 2 yields 0,
// 1 and 2. An index out of range or a depth below 1 gives the empty slice, not the start node
// alone.
GraphSlice GraphData::neighbourhood(int start, int depth) const
{
    if (start < 0 || start >= nodes.size() || depth < 1)
        return GraphSlice::empty();
    const QList<QList<int>> neighbours = adjacency();
    QSet<int> visited{start};
    QList<int> frontier{start};
    for (int step = 0; step < depth; ++step) {
        QList<int> next;
        // Catches a node reached from two frontier nodes in the same step, since `visited` takes
        // in the ring only after the step ends.
        QSet<int> inNext;
        for (int node : std::as_const(frontier)) {
            for (int neighbour : neighbours[node]) {
                if (!visited.contains(neighbour) && !inNext.contains(neighbour)) {
                    inNext.insert(neighbour);
                    next.append(neighbour);
                }
            }
        }
        // Stops once the connected part is exhausted, so a very large depth costs no further
        // steps.
        if (next.isEmpty())
            break;
        visited.unite(inNext);
        frontier = std::move(next);
    }
    // Every edge among the visited nodes, also those between two nodes of the
    // outermost ring.
    QList<GraphEdge> kept;
    for (const GraphEdge& edge : edges) {
        if (visited.contains(edge.first) && visited.contains(edge.second))
            kept.append(edge);
    }
    QList<int> shown(visited.cbegin(), visited.cend());
    // Set order is arbitrary, while slices compare their nodes in order and localEdges() numbers
    // by it.
    std::sort(shown.begin(), shown.end());
    return GraphSlice(std::move(shown), std::move(kept));
}

QList<int> GraphData::matches(const QString& query, int limit) const
{
    const QString needle = Platform::Unicode::lowercased(Platform::trimmedWhitespaceAndNewlines(query));
    // An empty needle would be found at 0 in every title, so a blank query returns nothing
    // instead.
    if (needle.isEmpty() || limit <= 0)
        return {};
    struct Match {
        int index;
        qsizetype score;
        int degree;
    };
    std::vector<Match> found;
    for (qsizetype position = 0; position < nodes.size(); ++position) {
        const QString title = Platform::Unicode::lowercased(nodes[position].title);
        const qsizetype at = title.indexOf(needle);
        if (at < 0)
            continue;
        // Lower is better. For "graph", "Graph" scores 5, "Graph notes" 11 and "My graph" 1008;
        // the 1000 outweighs the length of titles shorter than that.
        const qsizetype score = (at == 0 ? 0 : 1000) + Platform::graphemeCount(title);
        found.push_back({int(position), score, nodes[position].degree});
    }
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        if (a.score != b.score)
            return a.score < b.score;
        if (a.degree != b.degree)
            return a.degree > b.degree;
        return a.index < b.index;
    });
    QList<int> best;
    for (qsizetype rank = 0; rank < qsizetype(found.size()) && rank < limit; ++rank)
        best.append(found[rank].index);
    return best;
}

} // namespace Editor
