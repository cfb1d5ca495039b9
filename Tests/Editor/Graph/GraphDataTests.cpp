/*
 * Checks the graph's value types on nodes and edges made by hand, with no builder involved. A
 * GraphData derives its lookups from the node list, and neighbourhoods, searches and filters
 * answer with positions in that list, so the order in which a test lists its nodes decides the
 * numbers it expects. A slice keeps the indices of the full graph; localEdges turns them into
 * positions within the slice.
 */
#include "GraphTestSupport.h"

#include <Editor/Graph/GraphData.h>

#include <gtest/gtest.h>

using namespace Editor;
using GraphTest::note;
using GraphTest::titled;

namespace {

// Nodes 0..count-1, all notes at the top level, joined by the given link edges.
GraphData linked(int count, std::initializer_list<std::pair<int, int>> pairs)
{
    QList<GraphNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(titled(QString::number(i)));
    QList<GraphEdge> edges;
    for (const auto& [a, b] : pairs)
        edges.append(GraphEdge(a, b));
    return GraphData(nodes, edges);
}

} // namespace

TEST(GraphData, DerivesIndexFoldersAndTags)
{
    const GraphData data({GraphNode::note(note("A/one.md")), GraphNode::tagNode("t"), GraphNode::missing("m"),
                          GraphNode::note(note("top.md"))},
                         {});
    // Sorted, with the empty string for the top level: top.md is the last node, yet its folder
    // comes first.
    EXPECT_EQ(data.folders, (QStringList{QString(), QStringLiteral("A")}));
    EXPECT_EQ(data.tags, QStringList{QStringLiteral("t")});
    // Positions count nodes of every kind, so the tag between the notes is at 1.
    EXPECT_EQ(data.position("tag:t"), 1);
    EXPECT_EQ(data.node("missing:m")->title, "m");
    EXPECT_EQ(data.node("A/one.md")->folder, "A");
    EXPECT_FALSE(data.node("nothing"));
    EXPECT_EQ(data.noteCount(), 2);
    EXPECT_EQ(data.tagCount(), 1);
    EXPECT_EQ(data.missingCount(), 1);
    // Without edges each node is an orphan, the tag and the missing name included.
    EXPECT_EQ(data.orphanCount(), 4);

    // A repeated id maps to its later node.
    const GraphData twice({titled("x"), titled("x")}, {});
    EXPECT_EQ(twice.position("x.md"), 1);
}

TEST(GraphData, NodeMakersAndKeys)
{
    WorkspaceFile loose = note("loose.md");
    // Without a relative path, the id falls back to the file's absolute path.
    loose.relativePath.clear();
    EXPECT_EQ(GraphNode::note(loose).id, "/ws/loose.md");

    const GraphNode tag = GraphNode::tagNode("plan");
    EXPECT_EQ(tag.id, "tag:plan");
    EXPECT_EQ(tag.title, "#plan");
    EXPECT_EQ(tag.tag, "plan");
    EXPECT_EQ(GraphNode::missing("Later").id, "missing:Later");

    // The key is the name of the innermost folder, "b" for a/b/c.md. Nodes without a folder, tags
    // among them, take the name passed in.
    EXPECT_EQ(GraphNode::note(note("a/b/c.md")).paletteKey("Root"), "b");
    EXPECT_EQ(GraphNode::note(note("c.md")).paletteKey("Root"), "Root");
    EXPECT_EQ(tag.paletteKey("Root"), "Root");

    EXPECT_EQ(titled("w", 0).weight(), 0);
    // The weight is ln(1 + degree): 0 for a node without edges and ln 4, about 1.39, for degree 3.
    EXPECT_DOUBLE_EQ(titled("w", 3).weight(), std::log(4.0));

    EXPECT_EQ(graphNodeKind("missing"), GraphNodeKind::missing);
    // The lookup by name is case-sensitive and gives an empty result for an unknown name.
    EXPECT_FALSE(graphNodeKind("Missing"));
    EXPECT_EQ(rawValue(GraphEdgeKind::tag), "tag");

    // The constructor stores the smaller index first, so (5, 2) and (2, 5) are the same undirected
    // edge.
    const GraphEdge edge(5, 2);
    EXPECT_EQ(edge.first, 2);
    EXPECT_EQ(edge.second, 5);
    EXPECT_EQ(edge, GraphEdge(2, 5));
    // The kind takes part in equality, so a link and a tag edge between the same two nodes stay
    // distinct.
    EXPECT_NE(edge, GraphEdge(2, 5, GraphEdgeKind::tag));
}

TEST(GraphData, Neighbourhoods)
{
    const GraphData chain = linked(3, {{0, 1}, {1, 2}});
    const GraphData triangle = linked(3, {{0, 1}, {1, 2}, {0, 2}});
    const GraphData lonely = linked(2, {});
    struct Case {
        const char* name;
        // A reference, so the graphs above have to outlive the table.
        const GraphData& data;
        int index;
        int depth;
        QList<int> nodes;
        QList<GraphEdge> edges;
    };
    // An edge belongs to the result when both its ends do, so depth 1 in the triangle also keeps
    // 1–2, which does not touch the start node. An isolated node gives just itself at depth 3,
    // while depth 0 or an index outside 0 to count - 1 gives an empty slice, without even the
    // start node.
    const Case cases[] = {
        {"chain depth 1", chain, 0, 1, {0, 1}, {GraphEdge(0, 1)}},
        {"chain depth 2", chain, 0, 2, {0, 1, 2}, {GraphEdge(0, 1), GraphEdge(1, 2)}},
        {"outer ring edge kept", triangle, 0, 1, {0, 1, 2}, {GraphEdge(0, 1), GraphEdge(1, 2), GraphEdge(0, 2)}},
        {"isolated", lonely, 1, 3, {1}, {}},
        {"negative index", chain, -1, 1, {}, {}},
        {"index at count", chain, 3, 1, {}, {}},
        {"depth 0", chain, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const GraphSlice slice = c.data.neighbourhood(c.index, c.depth);
        EXPECT_EQ(slice.nodes, c.nodes) << c.name;
        EXPECT_EQ(slice.edges, c.edges) << c.name;
    }
    // Each edge appears at both its ends: node 1 of the chain lists 0 and 2.
    EXPECT_EQ(chain.adjacency(), QList<QList<int>>({{1}, {0, 2}, {1}}));
}

TEST(GraphData, MatchOrder)
{
    // The second argument of titled is the degree, which decides between matches of equal rank:
    // Halo (5) comes before Opal (2).
    QList<GraphNode> nodes{titled("Alpha"),   titled("Total"),  titled("al"),     titled("Palace", 1),
                           titled("Halo", 5), titled("Pal", 2), titled("Opal", 2)};
    const GraphData data(nodes, {});
    struct Case {
        QString query;
        int limit;
        QList<int> expected;
    };
    // The query is trimmed and matched without regard to case, and one of nothing but spaces
    // matches nothing. The limit cuts the sorted list, so a limit of 2 keeps the two best matches,
    // not the first two found.
    const Case cases[] = {
        // Prefix matches first, shorter first: al (2), Alpha (5); then inner
        // ones: Pal (1003), Halo and Opal (1004: higher degree first), Total
        // (1005), Palace (1006).
        {"  AL ", 10, {2, 0, 5, 4, 6, 1, 3}}, {"al", 2, {2, 0}}, {"al", 0, {}}, {"   ", 5, {}}, {"zz", 5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data.matches(c.query, c.limit), c.expected) << c.query.toStdString() << " limit " << c.limit;

    // Length counts user-perceived characters: "é" written with a combining
    // mark is one.
    const GraphData accents({titled("xab"), titled(QStringLiteral("xe\u0301"))}, {});
    // Both titles are three UTF-16 units long, but they have 3 and 2 characters, so the accented
    // one ranks first.
    EXPECT_EQ(accents.matches("x", 5), QList<int>({1, 0}));
}

TEST(GraphData, FilteredSlices)
{
    // 0 A/a, 1 A/B/b, 2 AB/c, 3 top, 4 missing, 5 tag t, 6 lonely (A)
    QList<GraphNode> nodes{
        GraphNode::note(note("A/a.md")),     GraphNode::note(note("A/B/b.md")), GraphNode::note(note("AB/c.md")),
        GraphNode::note(note("top.md")),     GraphNode::missing("m"),           GraphNode::tagNode("t"),
        GraphNode::note(note("A/lonely.md"))};
    QList<GraphEdge> edges{GraphEdge(0, 1), GraphEdge(2, 4), GraphEdge(3, 5, GraphEdgeKind::tag),
                           GraphEdge(0, 5, GraphEdgeKind::tag)};
    const GraphData data(nodes, edges);
    struct Case {
        const char* name;
        // Filled in the order tags, missing names, orphans, folder. No folder means the whole
        // graph, whereas an empty string means the top level alone.
        GraphFilter filter;
        QList<int> nodes;
        QList<GraphEdge> edges;
    };
    // Folders are compared by whole path components, so "A" takes in A/B but not AB. The tag 5
    // stays in folder A because A/a.md carries it, but its edge to top.md goes. The missing name 4
    // counts as top level: folder A leaves it out, and the top level keeps it without an edge,
    // since its one link starts in AB/c.md.
    const Case cases[] = {
        {"default hides tags", {}, {0, 1, 2, 3, 4, 6}, {edges[0], edges[1]}},
        {"tags shown", {true, true, true, {}}, {0, 1, 2, 3, 4, 5, 6}, edges},
        {"no missing", {false, false, true, {}}, {0, 1, 2, 3, 6}, {edges[0]}},
        // top.md's only edge goes to a hidden tag: it is an orphan here.
        {"no orphans", {false, true, false, {}}, {0, 1, 2, 4}, {edges[0], edges[1]}},
        {"folder A keeps A/B, not AB", {true, true, true, QString("A")}, {0, 1, 5, 6}, {edges[0], edges[3]}},
        {"top level folder", {false, true, true, QString("")}, {3, 4}, {}},
    };
    for (const Case& c : cases) {
        const GraphSlice slice = data.slice(c.filter);
        EXPECT_EQ(slice.nodes, c.nodes) << c.name;
        EXPECT_EQ(slice.edges, c.edges) << c.name;
        // Checks contains() on the first expected node. The -1 stands for an empty expectation,
        // which the second operand accepts.
        EXPECT_TRUE(slice.contains(c.nodes.value(0, -1)) || c.nodes.isEmpty()) << c.name;
    }
    EXPECT_TRUE(GraphFilter().isDefault());
    EXPECT_FALSE((GraphFilter{false, true, true, QString("A")}).isDefault());
    // Without a filter the slice is the whole graph, tag included; a default GraphFilter would
    // leave six nodes.
    EXPECT_EQ(data.slice().count(), 7);
    EXPECT_EQ(data.slice().edges, edges);
}

TEST(GraphData, LocalEdgesAndExtents)
{
    const GraphSlice slice({2, 5, 9}, {GraphEdge(2, 9), GraphEdge(5, 7)});
    // 2 and 9 sit at positions 0 and 2. The edge 5–7 is dropped because 7 is not in the slice.
    EXPECT_EQ(slice.localEdges(), QList<GraphEdge>({GraphEdge(0, 2)}));
    // A repeated index maps to its last position; the kind is kept.
    const GraphSlice repeated({4, 3, 4}, {GraphEdge(3, 4, GraphEdgeKind::tag)});
    // Index 4 sits at 0 and 2 and index 3 at 1, so the edge becomes 1–2.
    EXPECT_EQ(repeated.localEdges(), QList<GraphEdge>({GraphEdge(1, 2, GraphEdgeKind::tag)}));

    const GraphExtent row = GraphExtent::enclosing({{0, 0}, {4, 0}});
    EXPECT_EQ(row.width(), 4);
    EXPECT_EQ(row.height(), 0);
    // An extent with no height but some width is not empty.
    EXPECT_FALSE(row.isEmpty());
    EXPECT_EQ(row.centre(), (GraphPoint{2, 0}));
    EXPECT_EQ(GraphExtent::enclosing({}), GraphExtent::zero());
    EXPECT_TRUE(GraphExtent::zero().isEmpty());
    // The corners combine the smallest and largest value of each axis, here from different points:
    // x -2 and y -1, then x 3 and y 5.
    const GraphExtent box = GraphExtent::enclosing({{3, -1}, {-2, 5}, {0, 0}});
    EXPECT_EQ(box, (GraphExtent{{-2, -1}, {3, 5}}));
}
