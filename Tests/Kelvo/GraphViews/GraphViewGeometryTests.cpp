// The arithmetic both graph views share: zooming about a point, stepping the
// focus, the hit test over a slice whose positions lag behind it, and the
// hover card's spot; and the filter panel's and node card's texts.
#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphFilterPanel.h>
#include <Kelvo/GraphViews/GraphNodeCard.h>
#include <Kelvo/GraphModels/GraphPictureSource.h>
#include <Kelvo/GraphViews/GraphViewGeometry.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kelvo;
using Editor::GraphPoint;
using GraphFixtures::note;
using GraphFixtures::style;

namespace {

TEST(GraphViewGeometry, ZoomTable)
{
    const QSizeF view(1000, 800);
    const struct {
        const char* name;
        GraphCamera camera;
        double factor;
        QPointF anchor;
        GraphCamera expected;
    } rows[] = {
        {"at the centre", {}, 2, {500, 400}, {QSizeF(0, 0), 2}},
        {"right of the centre", {}, 2, {600, 400}, {QSizeF(-100, 0), 2}},
        {"below the centre, zooming out", {}, 0.5, {500, 600}, {QSizeF(0, 100), 0.5}},
        {"clamped at the maximum", {QSizeF(0, 0), 4}, 2, {500, 400}, {QSizeF(0, 0), 5}},
        {"at the maximum stays", {QSizeF(30, -20), 5}, 1.3, {700, 100}, {QSizeF(30, -20), 5}},
        {"clamped at the minimum", {QSizeF(0, 0), 0.07}, 0.5, {500, 400}, {QSizeF(0, 0), 0.06}},
    };
    for (const auto& row : rows) {
        const GraphCamera camera = GraphViewGeometry::zoomed(row.camera, row.factor, row.anchor, view, style());
        EXPECT_NEAR(camera.zoom, row.expected.zoom, 1e-12) << row.name;
        EXPECT_NEAR(camera.offset.width(), row.expected.offset.width(), 1e-9) << row.name;
        EXPECT_NEAR(camera.offset.height(), row.expected.offset.height(), 1e-9) << row.name;
    }
    // At a limit the camera comes back exactly equal (so the screen takes nothing over).
    const GraphCamera atMaximum{QSizeF(30, -20), 5};
    EXPECT_EQ(GraphViewGeometry::zoomed(atMaximum, 1.3, {700, 100}, view, style()), atMaximum);
    GraphCamera out;
    for (int i = 0; i < 100; ++i)
        out = GraphViewGeometry::zoomed(out, 1 / 1.3, {123, 456}, view, style());
    EXPECT_DOUBLE_EQ(out.zoom, 0.06);
}

// Whatever the camera, factor and anchor, the layout point under the anchor
// is still under it afterwards.
TEST(GraphViewGeometry, ZoomKeepsThePointUnderThePointer)
{
    QRandomGenerator random(45);
    auto uniform = [&](double low, double high) { return low + random.generateDouble() * (high - low); };
    for (int i = 0; i < 2000; ++i) {
        const QSizeF view(uniform(2, 3000), uniform(2, 2000));
        const GraphCamera camera{QSizeF(uniform(-5000, 5000), uniform(-5000, 5000)), uniform(0.06, 5)};
        const QPointF anchor(uniform(0, view.width()), uniform(0, view.height()));
        const double factor = std::exp(uniform(-3, 3));
        const GraphPoint before = camera.toLayout(anchor, view);
        const GraphCamera next = GraphViewGeometry::zoomed(camera, factor, anchor, view, style());
        ASSERT_GE(next.zoom, 0.06);
        ASSERT_LE(next.zoom, 5);
        const QPointF after = next.toView(before, view);
        ASSERT_NEAR(after.x(), anchor.x(), 1e-6 * std::max(1.0, std::abs(anchor.x())));
        ASSERT_NEAR(after.y(), anchor.y(), 1e-6 * std::max(1.0, std::abs(anchor.y())));
    }
}

TEST(GraphViewGeometry, StepWrapsBothWays)
{
    const struct {
        std::optional<int> focused;
        int delta;
        int count;
        std::optional<int> expected;
    } rows[] = {
        {std::nullopt, 1, 5, 0},
        {std::nullopt, -1, 5, 4},
        {4, 1, 5, 0},
        {0, -1, 5, 4},
        {2, 1, 5, 3},
        {std::nullopt, 1, 0, std::nullopt},
        {7, 1, 3, 2}, // a focus past a shrunk slice
    };
    for (const auto& row : rows)
        EXPECT_EQ(GraphViewGeometry::stepped(row.focused, row.delta, row.count), row.expected)
            << row.focused.value_or(-1) << " " << row.delta << " " << row.count;
}

// Ten nodes in the slice, three laid out (the first frame has not come): a
// pointer over any of the ten must not read past the positions.
TEST(GraphViewGeometry, HitTestVisitsOnlyLaidOutPositions)
{
    QList<Editor::GraphNode> nodes;
    for (int i = 0; i < 10; ++i)
        nodes << note(QStringLiteral("N%1").arg(i));
    const Editor::GraphData data(nodes, {});
    const QSizeF view(400, 400);
    Editor::GraphPositions all;
    for (int i = 0; i < 10; ++i)
        all << GraphPoint{-150.0 + 30 * i, 0};
    GraphFrameBench::Picture picture(data, data.slice(), all.mid(0, 3));
    const GraphCamera camera;
    for (int i = 0; i < 10; ++i) {
        const std::optional<int> hit
            = GraphViewGeometry::nodeAt(picture, camera.toView(all[i], view), view, camera, style());
        EXPECT_EQ(hit, i < 3 ? std::optional(i) : std::nullopt) << i;
    }
    // More positions than slice nodes (a filter just shrank the slice): the same.
    Editor::GraphPositions longer = all;
    longer << GraphPoint{200, 0};
    GraphFrameBench::Picture shrunk(data, Editor::GraphSlice({0, 1}, {}), longer);
    EXPECT_EQ(GraphViewGeometry::nodeAt(shrunk, camera.toView(all[2], view), view, camera, style()), std::nullopt);
    EXPECT_EQ(GraphViewGeometry::nodeAt(shrunk, camera.toView(all[1], view), view, camera, style()), 1);
}

TEST(GraphViewGeometry, HitTestReachNearestAndTies)
{
    const Editor::GraphData data({note("A"), note("B"), note("C")}, {});
    const QSizeF view(400, 400);
    const GraphCamera camera;
    // A note of weight 0 at the centre: drawn radius 2.4, reach 7.4 at zoom 1.
    GraphFrameBench::Picture single(data, Editor::GraphSlice({0}, {}), {GraphPoint{0, 0}});
    EXPECT_EQ(GraphViewGeometry::nodeAt(single, {207.399, 200}, view, camera, style()), 0);
    EXPECT_EQ(GraphViewGeometry::nodeAt(single, {207.5, 200}, view, camera, style()), std::nullopt);
    // At zoom 0.1 the reach is 0.24 + 5.
    const GraphCamera far{QSizeF(0, 0), 0.1};
    EXPECT_EQ(GraphViewGeometry::nodeAt(single, {205.23, 200}, view, far, style()), 0);
    EXPECT_EQ(GraphViewGeometry::nodeAt(single, {205.25, 200}, view, far, style()), std::nullopt);

    // Overlapping: the nearer centre wins; at equal distance the lower position.
    GraphFrameBench::Picture three(data, data.slice(), {GraphPoint{0, 0}, GraphPoint{4, 0}, GraphPoint{-4, 0}});
    EXPECT_EQ(GraphViewGeometry::nodeAt(three, {203, 200}, view, camera, style()), 1);
    EXPECT_EQ(GraphViewGeometry::nodeAt(three, {197, 200}, view, camera, style()), 2);
    EXPECT_EQ(GraphViewGeometry::nodeAt(three, {202, 200}, view, camera, style()), 0); // 2 from 0 and 1
    GraphFrameBench::Picture pair(data, Editor::GraphSlice({0, 1}, {}), {GraphPoint{-3, 0}, GraphPoint{3, 0}});
    EXPECT_EQ(GraphViewGeometry::nodeAt(pair, {200, 200}, view, camera, style()), 0);
    GraphFrameBench::Picture none(data, data.slice(), {});
    EXPECT_EQ(GraphViewGeometry::nodeAt(none, {200, 200}, view, camera, style()), std::nullopt);
}

// The card beside a lone node. Its keep-out, grown by 12, comes within 14.4
// points of the node left and right and below, inside the node's own label
// box (30 either side, 30 below): those spots cost 1000, so a lone node's
// card sits above it unless clamping moves the right spot clear of the node;
// never closer than 56 points to the top or bottom edge or 12 to the sides.
TEST(GraphViewGeometry, HoverCardSpots)
{
    const QSizeF view(1000, 800);
    const GraphCamera camera;
    const double height = GraphViewGeometry::cardPlacementHeight(style());
    EXPECT_DOUBLE_EQ(height, 79);
    const double halfW = style().cardWidth / 2;
    const double gap = style().cardGap + style().radius(0, 1);
    const Editor::GraphData data({note("A")}, {});
    auto spot = [&](GraphPoint at) {
        GraphFrameBench::Picture picture(data, data.slice(), {at});
        return GraphViewGeometry::cardPosition(picture, camera.toView(at, view), 0, height, view, camera, style());
    };
    const double above = 400 - height / 2 - gap;
    const double top = 56 + height / 2, bottom = 800 - 56 - height / 2;
    const double left = 12 + halfW, right = 1000 - 12 - halfW;
    const struct {
        const char* name;
        GraphPoint node;
        QPointF expected;
    } rows[] = {
        {"open space", {0, 0}, {500, above}},
        // Clamped away from the node vertically, the right spot meets nothing.
        {"near the top edge: clamped down", {0, -390}, {500 + halfW + gap, top}},
        {"near the bottom edge: clamped up", {0, 390}, {500 + halfW + gap, bottom}},
        {"near the right edge", {480, 0}, {right, above}},
        {"near the left edge", {-480, 0}, {left, above}},
        {"bottom right corner", {480, 390}, {right, bottom}},
    };
    for (const auto& row : rows) {
        const QPointF centre = spot(row.node);
        EXPECT_NEAR(centre.x(), row.expected.x(), 1e-9) << row.name;
        EXPECT_NEAR(centre.y(), row.expected.y(), 1e-9) << row.name;
        EXPECT_GE(centre.y() - height / 2, 56 - 1e-9) << row.name;
        EXPECT_LE(centre.y() + height / 2, 800 - 56 + 1e-9) << row.name;
        EXPECT_GE(centre.x() - halfW, 12 - 1e-9) << row.name;
        EXPECT_LE(centre.x() + halfW, 1000 - 12 + 1e-9) << row.name;
    }
    // A view smaller than the card: the low bound wins.
    GraphFrameBench::Picture picture(data, data.slice(), {GraphPoint{0, 0}});
    const QPointF tiny
        = GraphViewGeometry::cardPosition(picture, {50, 50}, 0, height, QSizeF(100, 100), camera, style());
    EXPECT_DOUBLE_EQ(tiny.x(), halfW + 12);
    EXPECT_DOUBLE_EQ(tiny.y(), height / 2 + 56);
}

// Neighbours above and to the left (30 each) push the card to the upper
// right, the first spot that meets nobody's label.
TEST(GraphViewGeometry, HoverCardAvoidsNeighbours)
{
    QList<Editor::GraphNode> nodes{note("Hub")};
    QList<Editor::GraphEdge> edges;
    Editor::GraphPositions positions{GraphPoint{0, 0}};
    for (int i = 1; i <= 4; ++i) {
        nodes << note(QStringLiteral("N%1").arg(i));
        edges << Editor::GraphEdge(0, i);
        positions << GraphPoint{-200.0 + 20 * (i - 1), -60};
    }
    const Editor::GraphData data(nodes, edges);
    GraphFrameBench::Picture picture(data, data.slice(), positions);
    const QSizeF view(1000, 800);
    const GraphCamera camera;
    const double height = GraphViewGeometry::cardPlacementHeight(style());
    const double gap = style().cardGap + style().radius(data.nodes[0].weight(), 1);
    const QPointF centre
        = GraphViewGeometry::cardPosition(picture, camera.toView({0, 0}, view), 0, height, view, camera, style());
    EXPECT_NEAR(centre.x(), 500 + style().cardWidth / 2 + gap, 1e-9);
    EXPECT_NEAR(centre.y(), 400 - height / 2 - gap, 1e-9);
}

TEST(GraphFilterPanel, ValueTexts)
{
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {3200, "3200"},    {70, "70.0"}, {0.008, "0.008"}, {99.96, "100.0"},   {100, "100"},
        {0.9996, "1.000"}, {1, "1.0"},   {-2, "-2.000"},   {-150, "-150.000"}, {0, "0.000"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GraphFilterPanel::formatted(row.value), QString::fromUtf8(row.text)) << row.value;
    EXPECT_EQ(GraphFilterPanel::formatted(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("nan"));
}

TEST(GraphFilterPanel, SliderStepsCoverEachRange)
{
    using Parameter = Editor::GraphForces::Parameter;
    for (Parameter parameter : Editor::GraphForces::allParameters()) {
        const auto [low, high] = Editor::GraphForces::range(parameter);
        EXPECT_DOUBLE_EQ(GraphFilterPanel::sliderValue(parameter, 0), low);
        EXPECT_DOUBLE_EQ(GraphFilterPanel::sliderValue(parameter, GraphFilterPanel::sliderSteps), high);
        // The standard value survives the round trip within one fine step.
        const double standard = Editor::GraphForces::value(parameter, Editor::GraphForces::standard());
        const double back
            = GraphFilterPanel::sliderValue(parameter, GraphFilterPanel::sliderPosition(parameter, standard));
        EXPECT_NEAR(back, standard, (high - low) / GraphFilterPanel::sliderSteps);
    }
}

TEST(GraphNodeCard, Subtitles)
{
    auto tag = GraphFixtures::tag("work");
    tag.tag.reset();
    const struct {
        const char* name;
        Editor::GraphNode node;
        QStringList tags;
        QString subtitle;
    } rows[] = {
        {"root note with tags", note("Plan"), {"work", "ideas"}, QString::fromUtf8("Workspace Root · #work #ideas")},
        {"five tags show three",
         note("Plan", "Projects/2024"),
         {"a", "b", "c", "d", "e"},
         QString::fromUtf8("Projects/2024 · #a #b #c")},
        {"no tags", note("Plan", "Work"), {}, "Work"},
        {"tag", tag, {"ignored"}, "Tag"},
        {"missing", GraphFixtures::missing("Later"), {"ignored"}, "Note not written yet"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GraphNodeCard::subtitle(row.node, row.tags), row.subtitle) << row.name;
    EXPECT_EQ(GraphNodeCard::linksText(note("Lone")), QStringLiteral("0 links"));
    EXPECT_EQ(GraphNodeCard::accessibilityText(note("Plan", "Work", 2), {}), QStringLiteral("Plan, Work, 2 links"));
}

} // namespace
