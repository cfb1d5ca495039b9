/*
 * Checks which strokes, fills and rings the renderer asks for in each state of highlight, hover,
 * focus, selection and search. Most checks are rows of a table: make() builds a renderer, the
 * shared test body draws it into a fresh recording back end, and check() compares the recorded
 * calls with expected numbers and with the renderer's own palette. No clock runs, so a transition
 * stands still at whatever highlightProgress a case sets. The tests after the table cover empty
 * input, parsing of the skip list and the rounding of alpha.
 */
#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphRenderer.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Kelvo;
using namespace GraphFixtures;
using Editor::GraphEdge;
using Editor::GraphEdgeKind;
using Editor::GraphNodeKind;
using Editor::GraphPoint;

namespace {

// A renderer over the whole graph at the identity camera in a 400 × 300
// view: layout (0, 0) is the view's centre (200, 150).
GraphRenderer renderer(QList<Editor::GraphNode> nodes, QList<GraphEdge> edges, Editor::GraphPositions positions)
{
    // The slice covers the whole graph, so a node's index in the given list is also its slice
    // position. The cases rely on this when they set hovered, selected or centre by number.
    const Editor::GraphData data(nodes, edges);
    GraphRenderer r;
    r.nodes = data.nodes;
    r.slice = data.slice();
    r.positions = std::move(positions);
    r.style = Editor::GraphStyle::standard();
    r.size = QSizeF(400, 300);
    return r;
}

// Three notes in a triangle and a fourth joined to C.
GraphRenderer triangle()
{
    // On screen A is at (150, 150), B at (250, 150), C at (200, 200) and D at (200, 250). Only C–D
    // lies outside the triangle, so highlighting nodes 0 to 2 leaves exactly one plain edge.
    return renderer({note("A"), note("B"), note("C"), note("D")},
                    {GraphEdge(0, 1), GraphEdge(1, 2), GraphEdge(0, 2), GraphEdge(2, 3)},
                    {{-50, 0}, {50, 0}, {0, 50}, {0, 100}});
}

// Both steps are functions, so a renderer is built only when its case runs and no two cases share
// one.
struct Case {
    const char* name;
    std::function<GraphRenderer()> make;
    std::function<void(const GraphRenderer&, const RecordingBackend&)> check;
};

const Case cases[] = {
    {"600 visible link edges stroke as paths of 250, 250 and 100 segments",
     [] {
         QList<Editor::GraphNode> nodes{note("hub")};
         QList<GraphEdge> edges;
         Editor::GraphPositions positions{{0, 0}};
         // x runs from -50 to 49 and y from -30 to 30, so all the nodes lie inside the view and no
         // edge is culled. The count of 600 then splits into two full paths of 250 and a rest of
         // 100.
         for (int i = 1; i <= 600; ++i) {
             nodes << note(QString::number(i));
             edges << GraphEdge(0, i);
             positions << GraphPoint{double(i % 100) - 50, double(i / 100) * 10 - 30};
         }
         return renderer(nodes, edges, positions);
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         const auto links = backend.bucket(GraphEdgeBucket::link);
         ASSERT_EQ(links.size(), 3u);
         EXPECT_EQ(links[0]->segments.size(), 250u);
         EXPECT_EQ(links[1]->segments.size(), 250u);
         EXPECT_EQ(links[2]->segments.size(), 100u);
         // These are the values of an edge at rest, 0.13 and 0.55, from which the highlight cases
         // below start.
         EXPECT_DOUBLE_EQ(links[0]->stroke.opacity, 0.13);
         EXPECT_DOUBLE_EQ(links[0]->stroke.width, 0.55);
     }},
    {"halfway into a highlight a plain edge has 0.11 and a newly lit one 0.325, width w + 0.25",
     [] {
         GraphRenderer r = triangle();
         r.hovered = 0;
         r.highlight = QSet<int>{0, 1, 2};
         r.highlightProgress = 0.5;
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         const auto links = backend.bucket(GraphEdgeBucket::link);
         const auto lit = backend.bucket(GraphEdgeBucket::newlyLit);
         ASSERT_EQ(links.size(), 1u);
         ASSERT_EQ(lit.size(), 1u);
         EXPECT_EQ(links[0]->segments.size(), 1u);
         // Halfway from 0.13 at rest to 0.09 when dimmed is 0.11. A lit edge goes from 0.13 to
         // 0.52, so it is at 0.13 + 0.5 × 0.39 = 0.325, and half of its extra width of 0.5 has
         // been added.
         EXPECT_NEAR(links[0]->stroke.opacity, 0.11, 1e-12);
         EXPECT_EQ(lit[0]->segments.size(), 3u) << "edges between two neighbours are lit too";
         EXPECT_NEAR(lit[0]->stroke.opacity, 0.325, 1e-12);
         EXPECT_NEAR(lit[0]->stroke.width, 0.55 + 0.25, 1e-12);
     }},
    {"a highlight fading out puts its edges in the fading bucket in the accent colour",
     [] {
         GraphRenderer r = triangle();
         // Only the previous set is filled, so the three edges are on their way out with no new
         // highlight replacing them.
         r.previousHighlight = QSet<int>{0, 1, 2};
         r.highlightProgress = 0.25;
         return r;
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         const auto fading = backend.bucket(GraphEdgeBucket::fading);
         ASSERT_EQ(fading.size(), 1u);
         EXPECT_EQ(fading[0]->segments.size(), 3u);
         EXPECT_EQ(fading[0]->stroke.colour, r.style.palette.accent);
         // A quarter of the way back from 0.52 to 0.13 gives 0.4225. Three quarters of the extra
         // width remain, which gives 0.925.
         EXPECT_NEAR(fading[0]->stroke.opacity, 0.52 + 0.25 * (0.13 - 0.52), 1e-12);
         EXPECT_NEAR(fading[0]->stroke.width, 0.55 + 0.75 * 0.5, 1e-12);
     }},
    {"culling: a crossing edge is kept, one beyond the 40-point margin, one leaving the slice or without a "
     "position are not",
     [] {
         GraphRenderer r = renderer({note("a"), note("b"), note("c"), note("d"), note("e"), note("f")},
                                    {GraphEdge(0, 1), GraphEdge(2, 3), GraphEdge(0, 4), GraphEdge(0, 5)}, {});
         // e is left out of the slice; f is in it at slice position 4 but has no position yet.
         r.slice = Editor::GraphSlice({0, 1, 2, 3, 5}, r.slice.edges);
         // a and b cross the view; c and d lie more than 40 points beyond its right edge.
         r.positions = {{-1000, -100}, {1000, 100}, {241, 0}, {300, 10}};
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         // c is at screen x 200 + 241 = 441, one point past the limit of 400 + 40, so c–d is
         // dropped. Both ends of a–b are outside the view too, yet the line passes through it, so
         // a test of the end points alone would lose it. The kept segment is passed on at full
         // length, not clipped to the view.
         const auto links = backend.bucket(GraphEdgeBucket::link);
         ASSERT_EQ(links.size(), 1u);
         ASSERT_EQ(links[0]->segments.size(), 1u);
         EXPECT_EQ(links[0]->segments[0], QLineF(-800, 50, 1200, 250));
     }},
    {"tag edges are dashed in the tag colour at their own opacity",
     [] {
         return renderer({note("a"), tag("t")}, {GraphEdge(0, 1, GraphEdgeKind::tag)}, {{0, 0}, {30, 30}});
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         // One call carries one stroke for all its segments, so edges that differ in colour, dash
         // or opacity need a bucket of their own.
         const auto tags = backend.bucket(GraphEdgeBucket::tag);
         ASSERT_EQ(tags.size(), 1u);
         EXPECT_EQ(tags[0]->stroke.colour, r.style.palette.tag);
         EXPECT_DOUBLE_EQ(tags[0]->stroke.opacity, 0.075);
         EXPECT_EQ(tags[0]->stroke.dash, (QList<qreal>{3.5, 3.5}));
     }},
    {"fills go by kind, colour key and alpha level: fainter fills of a folder first, tags over notes",
     [] {
         GraphRenderer r = renderer({tag("t"), note("a", "work"), note("b", "work"), missing("m")}, {GraphEdge(0, 1)},
                                    {{0, 0}, {20, 0}, {40, 0}, {60, 0}});
         // t and a are lit and stay at full alpha, while b and m fade towards 0.09.
         r.highlight = QSet<int>{0, 1};
         r.previousHighlight = std::nullopt;
         r.highlightProgress = 0.5495; // b: 1 → 0.09 gives 0.5 alpha, level 32
         r.colours.insert(QStringLiteral("work"), QColor(10, 20, 30));
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         ASSERT_EQ(backend.fills.size(), 4u);
         // The recorded order is the painting order: the missing note first, then the notes of the
         // folder from faint to strong, and the tag last and so on top.
         EXPECT_EQ(backend.fills[0].key, (GraphFillKey{GraphNodeKind::missing, QStringLiteral("missing"), 32}));
         EXPECT_EQ(backend.fills[1].key, (GraphFillKey{GraphNodeKind::note, QStringLiteral("work"), 32}));
         EXPECT_EQ(backend.fills[2].key, (GraphFillKey{GraphNodeKind::note, QStringLiteral("work"), 64}));
         EXPECT_EQ(backend.fills[3].key.kind, GraphNodeKind::tag);
         EXPECT_EQ(backend.fills[1].colour, QColor(10, 20, 30));
         // The raw alpha is 1 - 0.5495 × 0.91 = 0.499955. It becomes level 32, and the fill uses
         // 32 / 64 = 0.5 exactly, so nodes that share a key also share one opacity.
         EXPECT_DOUBLE_EQ(backend.fills[1].opacity, 0.5);
         EXPECT_NEAR(backend.fills[0].opacity, 0.5 * 0.035, 1e-12) << "missing notes are filled faintly";
         const auto* ring = backend.ring(GraphRing::missing);
         ASSERT_NE(ring, nullptr);
         // The ring uses the rounded alpha as well; the raw value would miss this tolerance.
         EXPECT_NEAR(ring->stroke.opacity, 0.27 * 0.5, 1e-12);
         EXPECT_EQ(ring->stroke.dash, (QList<qreal>{2.6, 2.4}));
     }},
    {"a selected missing note is filled in the accent at 0.035 of its alpha and keeps its dashed ring",
     [] {
         GraphRenderer r = renderer({missing("m"), note("a")}, {}, {{0, 0}, {30, 0}});
         r.selected = 0;
         return r;
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         ASSERT_EQ(backend.fills.size(), 2u);
         // Selection changes the colour key but not the kind, so the rules for missing notes, the
         // faint fill and the dashed ring, still apply.
         EXPECT_EQ(backend.fills[0].key, (GraphFillKey{GraphNodeKind::missing, QStringLiteral("__current"), 64}));
         EXPECT_EQ(backend.fills[0].colour, r.style.palette.accent);
         EXPECT_NEAR(backend.fills[0].opacity, 0.035, 1e-12);
         ASSERT_NE(backend.ring(GraphRing::missing), nullptr);
         EXPECT_EQ(backend.ring(GraphRing::missing)->stroke.colour, r.style.palette.missing);
     }},
    {"hovered and focused shows only the hover ring",
     [] {
         GraphRenderer r = triangle();
         r.hovered = 1;
         r.focused = 1;
         r.centre = 1;
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         // Node 1 is also the centre, so a single recorded ring shows that hovering suppresses
         // both the focus ring and the current ring.
         ASSERT_EQ(backend.rings.size(), 1u);
         EXPECT_EQ(backend.rings[0].ring, GraphRing::hover);
         // B is at (250, 150) on screen. Its radius of 2.4 plus a gap of 4 gives a ring radius of
         // 6.4, so the rectangle starts at (243.6, 143.6) and is 12.8 wide.
         EXPECT_EQ(backend.rings[0].ellipses[0], QRectF(250 - 2.4 - 4, 150 - 2.4 - 4, 2 * 6.4, 2 * 6.4));
     }},
    {"a focused centre node shows the focus ring and the current ring (glow, then ring)",
     [] {
         GraphRenderer r = triangle();
         r.focused = 2;
         r.centre = 2;
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         // The current marker takes two strokes, and the wide glow has to come before the ring or
         // it would cover it.
         ASSERT_EQ(backend.rings.size(), 3u);
         EXPECT_EQ(backend.rings[0].ring, GraphRing::focus);
         EXPECT_EQ(backend.rings[1].ring, GraphRing::currentGlow);
         EXPECT_DOUBLE_EQ(backend.rings[1].stroke.width, 5);
         EXPECT_EQ(backend.rings[2].ring, GraphRing::current);
     }},
    {"selected and centre apart: both accent-filled, only the later one ringed",
     [] {
         GraphRenderer r = triangle();
         r.selected = 2;
         r.centre = 0;
         return r;
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         const auto current = std::find_if(backend.fills.begin(), backend.fills.end(), [](const auto& fill) {
             return fill.key.colour == QLatin1String("__current");
         });
         ASSERT_NE(current, backend.fills.end());
         // Both nodes have the same kind, colour key and level, so they arrive as two shapes of
         // one fill call.
         EXPECT_EQ(current->shapes.size(), 2u);
         EXPECT_EQ(current->colour, r.style.palette.accent);
         const auto* ring = backend.ring(GraphRing::current);
         ASSERT_NE(ring, nullptr);
         // This is C, the selected node at position 2; the centre node A would be at (150, 150).
         EXPECT_EQ(ring->ellipses[0].center(), QPointF(200, 200));
     }},
    {"searching: matches opaque, others at 0.16, match rings, nothing lit",
     [] {
         GraphRenderer r = triangle();
         r.isSearching = true;
         r.matches = {3};
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) {
         ASSERT_EQ(backend.fills.size(), 2u);
         EXPECT_EQ(backend.fills[0].key.alpha, 10) << "0.16 × 64 rounds to 10";
         // A, B and C share the faint level and come as one fill. D, the only match, follows at
         // full alpha.
         EXPECT_EQ(backend.fills[0].shapes.size(), 3u);
         EXPECT_EQ(backend.fills[1].key.alpha, 64);
         EXPECT_TRUE(backend.bucket(GraphEdgeBucket::steadyLit).empty());
         EXPECT_TRUE(backend.bucket(GraphEdgeBucket::newlyLit).empty());
         ASSERT_NE(backend.ring(GraphRing::match), nullptr);
     }},
    {"a folder missing from the table fills with the link colour; its lit edges take the text colour",
     [] {
         GraphRenderer r
             = renderer({note("a", "elsewhere"), note("b", "elsewhere")}, {GraphEdge(0, 1)}, {{0, 0}, {40, 0}});
         // The colour table is left empty, so the folder "elsewhere" has no entry. With the same
         // set in both highlight fields the edge counts as steadily lit, not newly lit, and has
         // the whole extra width of 0.5.
         r.hovered = 0;
         r.highlight = QSet<int>{0, 1};
         r.previousHighlight = QSet<int>{0, 1};
         return r;
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         ASSERT_EQ(backend.fills.size(), 1u);
         EXPECT_EQ(backend.fills[0].colour, r.style.palette.link);
         const auto lit = backend.bucket(GraphEdgeBucket::steadyLit);
         ASSERT_EQ(lit.size(), 1u);
         EXPECT_EQ(lit[0]->stroke.colour, r.style.palette.text);
         EXPECT_DOUBLE_EQ(lit[0]->stroke.width, 0.55 + 0.5);
     }},
    {"a hovered position outside the slice lights edges in the accent colour",
     [] {
         GraphRenderer r = triangle();
         // The triangle has positions 0 to 3, so there is no node at 9 to take a colour from, and
         // the accent is used instead. The renderer must not index its nodes with this value
         // unchecked.
         r.hovered = 9;
         r.highlight = QSet<int>{0, 1, 2};
         r.previousHighlight = r.highlight;
         return r;
     },
     [](const GraphRenderer& r, const RecordingBackend& backend) {
         const auto lit = backend.bucket(GraphEdgeBucket::steadyLit);
         ASSERT_EQ(lit.size(), 1u);
         EXPECT_EQ(lit[0]->stroke.colour, r.style.palette.accent);
     }},
    {"tiny and faint nodes are not drawn",
     [] {
         GraphRenderer r = triangle();
         r.camera.zoom = 0.16; // 2.4 × 0.16 = 0.384 ≤ 0.4
         return r;
     },
     [](const GraphRenderer&, const RecordingBackend& backend) { EXPECT_TRUE(backend.fills.empty()); }},
};

class RendererCases : public testing::TestWithParam<Case> { };

TEST_P(RendererCases, Draws)
{
    const Case& row = GetParam();
    const GraphRenderer r = row.make();
    RecordingBackend backend;
    r.draw(backend);
    // A failed ASSERT inside check leaves only that function and not this test, so nothing that
    // depends on its success may follow here.
    row.check(r, backend);
}

// GoogleTest accepts only letters, digits and underscores in these names, so the index is used and
// not the description. Inserting a case renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(GraphRenderer, RendererCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& row) { return "case" + std::to_string(row.index); });

TEST(GraphRenderer, DrawsNothingWithoutPositionsSliceOrWidth)
{
    // Each round breaks one condition of an otherwise drawable graph: no positions, an empty
    // slice, or a view 1 point wide. The rectangles are checked too, so not even a plain fillRect
    // call may be made.
    for (int variant = 0; variant < 3; ++variant) {
        GraphRenderer r = triangle();
        if (variant == 0)
            r.positions.clear();
        if (variant == 1)
            r.slice = Editor::GraphSlice::empty();
        if (variant == 2)
            r.size = QSizeF(1, 300);
        RecordingBackend backend;
        r.draw(backend);
        EXPECT_TRUE(backend.rects.empty() && backend.strokes.empty() && backend.fills.empty()) << variant;
    }
}

// Entries are split at commas and stripped of surrounding spaces and tabs, and empty ones are
// dropped: ",,edges" gives one entry. Case is kept, so "Edges" does not match "edges".
TEST(GraphRenderer, SkipVariableParsing)
{
    const struct {
        QString value;
        QSet<QString> expected;
    } rows[] = {
        {QString(), {}},
        {QStringLiteral(" nodes , labels "), {QStringLiteral("nodes"), QStringLiteral("labels")}},
        {QStringLiteral(",,edges"), {QStringLiteral("edges")}},
        {QStringLiteral("\tedges\t,"), {QStringLiteral("edges")}},
        {QStringLiteral("Edges"), {QStringLiteral("Edges")}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GraphRenderer::parseSkipped(row.value), row.expected) << row.value.toStdString();
    EXPECT_FALSE(GraphRenderer::parseSkipped(QStringLiteral("Edges")).contains(QStringLiteral("edges")));
}

TEST(GraphRenderer, AlphaLevelsRoundHalvesAwayFromZero)
{
    // Two notes of one folder at alphas 0.5 and 1: levels 32 and 64, fainter first.
    GraphRenderer r = triangle();
    // Node 0 is in both sets and stays at 1, node 1 is only in the previous one and fades, and
    // nodes 2 and 3 are in neither and stay at 0.09. That makes three levels and so three fills,
    // with nodes 2 and 3 sharing the first.
    r.highlight = QSet<int>{0};
    r.previousHighlight = QSet<int>{0, 1};
    r.highlightProgress = (1 - 0.5) / (1 - 0.09); // node 1 fades from 1 to 0.09 and is at 0.5
    RecordingBackend backend;
    // Draws the nodes alone, without the edges and labels of a full draw.
    r.drawNodes(backend);
    ASSERT_EQ(backend.fills.size(), 3u);
    EXPECT_EQ(backend.fills[0].key.alpha, 6) << "0.09 × 64 = 5.76";
    EXPECT_EQ(backend.fills[1].key.alpha, 32);
    EXPECT_EQ(backend.fills[2].key.alpha, 64);
}

} // namespace
