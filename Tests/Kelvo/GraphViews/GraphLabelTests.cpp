/*
 * Checks which nodes get a label, in what order and on which side, and tests the box grid and the
 * measurement cache on their own. The label tests build a renderer with labelled(), change its
 * fields, and pass it to labels(), which draws into a fresh recording back end and returns the
 * texts in drawing order. Random layouts use fixed seeds, so a failure can be repeated.
 */
#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphRenderer.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelvo;
using namespace GraphFixtures;

namespace {

// Labels of notes at the given layout points, zoom 2 (every label visible),
// in a 600 × 400 view centred on the layout origin.
GraphRenderer labelled(QList<Editor::GraphNode> nodes, Editor::GraphPositions positions,
                       QList<Editor::GraphEdge> edges = {})
{
    // Nodes and slice are both taken from this one object, so they agree with each other. The
    // positions must be given in the same order as the nodes.
    const Editor::GraphData data(nodes, edges);
    GraphRenderer r;
    r.nodes = data.nodes;
    r.slice = data.slice();
    r.positions = std::move(positions);
    r.style = Editor::GraphStyle::standard();
    r.camera.zoom = 2;
    r.size = QSizeF(600, 400);
    return r;
}

std::vector<RecordingBackend::Text> labels(const GraphRenderer& r)
{
    RecordingBackend backend;
    r.drawLabels(backend);
    return backend.texts;
}

QStringList texts(const std::vector<RecordingBackend::Text>& drawn)
{
    QStringList result;
    for (const auto& text : drawn)
        result << text.text;
    return result;
}

TEST(GraphLabels, Truncation)
{
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    EXPECT_EQ(GraphRenderer::labelText(twenty, 20), twenty);
    EXPECT_EQ(GraphRenderer::labelText(twenty + QLatin1Char('u'), 20), QStringLiteral("abcdefghijklmnopqrs…"));
    EXPECT_EQ(GraphRenderer::labelText(QString(), 20), QString());
    // An override is shown as its code, before the cut, so it can reorder nothing.
    EXPECT_EQ(GraphRenderer::labelText(QStringLiteral("evil\u202Egpj"), 20), QStringLiteral("evil<U+202E>gpj"));
    EXPECT_EQ(GraphRenderer::labelText(QStringLiteral("abcdefghijklmn\u202Eop"), 20),
              QStringLiteral("abcdefghijklmn<U+20…"));
}

// A layout point is doubled by the zoom and added to the view's centre. In the 600 × 400 view (0,
// 95) lands at (300, 390), close to the bottom edge; in the 600 × 50 view (-140, 0) lands at (20,
// 25) and (140, 0) at (580, 25).
TEST(GraphLabels, AnchorsBelowThenAboveThenRightThenLeft)
{
    // Layout y = 190 puts the node 20 points above the view's bottom edge: no room below.
    // At the right edge, with no room below or above either, the label goes left.
    const struct {
        const char* name;
        Editor::GraphPoint point;
        QString side;
    } rows[] = {
        {"room below", {0, 0}, QStringLiteral("below")},
        {"at the bottom", {0, 95}, QStringLiteral("above")},
        {"in a low, flat view: right", {-140, 0}, QStringLiteral("right")},
        {"right edge of a low, flat view: left", {140, 0}, QStringLiteral("left")},
    };
    for (const auto& row : rows) {
        GraphRenderer r = labelled({note(QStringLiteral("Label"))}, {row.point});
        // The row's name chooses the view size, so a renamed row must keep or leave out the word
        // "flat" accordingly.
        if (QLatin1String(row.name).contains(QLatin1String("flat")))
            r.size = QSizeF(600, 50); // too low for a label above or below the node
        const auto drawn = labels(r);
        ASSERT_EQ(drawn.size(), 1u) << row.name;
        // Read after the size is settled, because the view's centre, and with it the node's place
        // on screen, depends on the size.
        const QPointF c = r.screenPoint(0);
        const QRectF rect = drawn[0].rect;
        QString side;
        // Screen y grows downwards. Only a label whose height spans the node's centre counts as
        // beside it, and then its left edge decides between right and left.
        if (rect.top() > c.y())
            side = QStringLiteral("below");
        else if (rect.bottom() < c.y())
            side = QStringLiteral("above");
        else
            side = rect.left() > c.x() ? QStringLiteral("right") : QStringLiteral("left");
        EXPECT_EQ(side, row.side) << row.name;
    }
}

TEST(GraphLabels, LimitPriorityAndWhoIsLabelled)
{
    QList<Editor::GraphNode> nodes;
    Editor::GraphPositions positions;
    // Nodes alternate between two rows 120 screen points apart, and neighbours within a row are 2
    // × 52 = 104 points apart. That leaves room for all ten short labels, so the limit and the
    // priorities decide the result and not collisions.
    for (int i = 0; i < 10; ++i) {
        nodes << note(QStringLiteral("n%1").arg(i), {}, i); // heavier further along
        positions << Editor::GraphPoint{-120 + 26.0 * i, double(i % 2) * 60 - 30};
    }
    // Becomes index 10, which the hover step further down relies on.
    nodes << missing(QStringLiteral("gone"));
    positions << Editor::GraphPoint{0, 80};

    GraphRenderer r = labelled(nodes, positions);
    r.style.labelLimit = 3;
    EXPECT_EQ(texts(labels(r)), (QStringList{QStringLiteral("n9"), QStringLiteral("n8"), QStringLiteral("n7")}));

    r.centre = 1; // the centre outranks heavier unlit nodes
    EXPECT_EQ(texts(labels(r)).first(), QStringLiteral("n1"));

    r.highlight = QSet<int>{2}; // a lit label goes before the centre's
    // The same set in both fields means the node is lit without a transition under way.
    r.previousHighlight = r.highlight;
    EXPECT_EQ(texts(labels(r)).mid(0, 2), (QStringList{QStringLiteral("n2"), QStringLiteral("n1")}));

    // Above the eleven nodes here, so a label that is absent now is absent because of the rule and
    // not the limit.
    r.style.labelLimit = 36;
    r.highlight.reset();
    r.previousHighlight.reset();
    EXPECT_FALSE(texts(labels(r)).contains(QStringLiteral("gone"))) << "a missing note is labelled only when hovered";
    r.hovered = 10;
    EXPECT_TRUE(texts(labels(r)).contains(QStringLiteral("gone")));

    // The renderer carries its state from step to step. Without this reset the missing note would
    // still be labelled and the count below would be 11 instead of 10.
    r.hovered.reset();
    r.style.labelOnlyCentreNeighbours = true;
    r.centre.reset();
    EXPECT_EQ(labels(r).size(), 10u) << "no centre: everyone may be labelled";
}

// The links form a chain a–b–c–d with b as the centre, so d is two links away and stays
// unlabelled. The result is sorted because drawing order follows priority, which is not the
// subject here.
TEST(GraphLabels, OnlyCentreNeighbours)
{
    GraphRenderer r = labelled({note("a"), note("b"), note("c"), note("d")}, {{-150, 0}, {-50, 0}, {50, 0}, {150, 0}},
                               {Editor::GraphEdge(0, 1), Editor::GraphEdge(1, 2), Editor::GraphEdge(2, 3)});
    r.style.labelOnlyCentreNeighbours = true;
    r.centre = 1;
    QStringList drawn = texts(labels(r));
    drawn.sort();
    EXPECT_EQ(drawn, (QStringList{"a", "b", "c"}));
}

TEST(GraphLabels, LabelsAvoidNodeBoxesAndEachOther)
{
    // A crowd: labels stay 10 points apart and off their own nodes.
    QList<Editor::GraphNode> nodes;
    Editor::GraphPositions positions;
    QRandomGenerator random(7);
    for (int i = 0; i < 120; ++i) {
        // The number in the title is the node's index; the loop below reads it back from the drawn
        // text to find the label's own node.
        nodes << note(QStringLiteral("Note %1").arg(i), {}, int(random.bounded(40)));
        positions << Editor::GraphPoint{random.bounded(280.0) - 140, random.bounded(180.0) - 90};
    }
    GraphRenderer r = labelled(nodes, positions);
    const auto drawn = labels(r);
    // The lower bound keeps the pair checks below from passing merely because hardly anything was
    // drawn.
    EXPECT_GT(drawn.size(), 5u);
    EXPECT_LE(drawn.size(), 36u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        // Each rectangle grows by 5 on every side, so two labels 8 points apart would overlap by 2
        // and fail, while a gap over 10 passes.
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].rect.adjusted(-5, -5, 5, 5).intersects(drawn[j].rect.adjusted(-5, -5, 5, 5)));
        // Its own node's box is always in a cell the label covers, so it is always avoided.
        const int n = drawn[i].text.section(QLatin1Char(' '), 1).toInt();
        const QPointF c = r.screenPoint(n);
        // The node's box reaches 0.65 points beyond its radius on each side.
        const double half = 0.65 + r.radius(r.nodes[n]);
        EXPECT_FALSE(
            drawn[i].rect.adjusted(-5, -5, 5, 5).intersects(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half)))
            << drawn[i].text.toStdString();
    }
}

// The grid files a box under the cell of its centre alone, and a query looks only at the cells it
// covers. A box from x = 75 to 95 has its centre at 85, in cell 1; a query ending at x = 78 stays
// in cell 0 and misses it despite the overlap. The expected value repeats this rule, not plain
// intersection.
TEST(NodeBoxGrid, AnswersAsTheBruteForceRuleDoes)
{
    QRandomGenerator random(11);
    // Rounding down keeps cells equally wide across zero: -10 falls in cell -1, where truncation
    // would put it in cell 0 with +10.
    auto cell = [](double v) { return std::floor(std::clamp(v / 80, -100000.0, 100000.0)); };
    for (int round = 0; round < 50; ++round) {
        QList<QRectF> boxes;
        for (int i = 0; i < 60; ++i)
            boxes << QRectF(random.bounded(800.0) - 100, random.bounded(600.0) - 100, random.bounded(30.0),
                            random.bounded(30.0));
        const NodeBoxGrid grid(boxes, 80);
        for (int q = 0; q < 40; ++q) {
            const QRectF rect(random.bounded(800.0) - 100, random.bounded(600.0) - 100, random.bounded(200.0),
                              random.bounded(60.0));
            bool expected = false;
            for (const QRectF& box : boxes) {
                const double cx = cell(box.center().x()), cy = cell(box.center().y());
                const bool seen = cx >= cell(rect.left()) && cx <= cell(rect.right()) && cy >= cell(rect.top())
                                  && cy <= cell(rect.bottom());
                expected = expected || (seen && box.intersects(rect));
            }
            EXPECT_EQ(grid.intersects(rect), expected);
        }
    }
}

// The second box would overlap the first query if it were kept, so the false answer shows that it
// was dropped. A query that is not finite reports a hit, which callers must read as "occupied".
TEST(NodeBoxGrid, NonFiniteBoxesAreLeftOutAndNonFiniteQueriesAlwaysHit)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    const NodeBoxGrid grid({QRectF(nan, 0, 10, 10), QRectF(0, 0, infinity, 10)}, 80);
    EXPECT_FALSE(grid.intersects(QRectF(0, 0, 50, 50)));
    EXPECT_TRUE(grid.intersects(QRectF(nan, 0, 1, 1)));
    EXPECT_TRUE(grid.intersects(QRectF(0, 0, infinity, 1)));
}

TEST(LabelMeasurements, CachesAndEmptiesWholeAtTheLimit)
{
    LabelMeasurements measurements;
    const Editor::GraphStyle& style = Editor::GraphStyle::standard();
    const QSizeF room(210, 21);
    const QSizeF first = measurements.size(QStringLiteral("first"), style, room);
    EXPECT_GT(first.width(), 0);
    EXPECT_LE(first.width(), 210);
    EXPECT_EQ(measurements.size(QStringLiteral("first"), style, room), first);
    // Adds 3999 new texts to "first", which fills the cache to exactly 4000 entries without going
    // over.
    for (int i = 1; i < LabelMeasurements::defaultLimit; ++i)
        measurements.size(QString::number(i), style, room);
    EXPECT_EQ(measurements.count(), 4000);
    measurements.size(QStringLiteral("first"), style, room); // known: nothing changes
    EXPECT_EQ(measurements.count(), 4000);
    // A new key in a full cache drops all 4000 entries and then stores itself, hence the count of
    // 1.
    measurements.size(QStringLiteral("one more"), style, room);
    EXPECT_EQ(measurements.count(), 1);
    EXPECT_TRUE(measurements.contains({QStringLiteral("one more"), style.labelFontSize, room}));
    // The room is part of the key.
    measurements.size(QStringLiteral("one more"), style, QSizeF(20, 21));
    EXPECT_EQ(measurements.count(), 2);
}

} // namespace
