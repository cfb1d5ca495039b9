/*
 * Checks the arithmetic behind a graph's view: fitting a camera, mapping points both ways, finding
 * neighbours within a slice and colouring folders. A camera is a zoom and an offset; a layout
 * point lands at half the view size plus the offset plus the point times the zoom. The camera is
 * tested against fixed rows and then random input, the rest with small data built by hand. The
 * tests share no state.
 */
#include "Kelvo/GraphViews/GraphFixtures.h"

#include <Kelvo/GraphModels/GraphCamera.h>
#include <Kelvo/GraphModels/GraphPictureSource.h>

#include <Editor/Themes/FolderArtworkColor.h>
#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace Kelvo;
using Editor::GraphExtent;
using Editor::GraphPoint;
using GraphFixtures::style;

namespace {

// The fit adds 128 to the extent's width and height, takes the smaller ratio to the view and holds
// it between 0.06 and 5; the offset is minus the zoom times the centre. The square gives min(512 /
// 256, 256 / 256) = 1. A view side of 1 or less, a single point or an inverted extent gives zoom 1
// and no offset.
TEST(GraphCamera, FitTable)
{
    const struct {
        const char* name;
        GraphExtent extent;
        QSizeF size;
        double zoom;
        QSizeF offset;
    } rows[] = {
        {"view 1 wide", {{0, 0}, {100, 100}}, {1, 500}, 1, {0, 0}},
        {"view 1 high", {{0, 0}, {100, 100}}, {500, 0.5}, 1, {0, 0}},
        {"one point", {{7, 7}, {7, 7}}, {800, 600}, 1, {0, 0}},
        {"inverted extent", {{10, 10}, {0, 0}}, {800, 600}, 1, {0, 0}},
        // A level line counts 1 + 128 = 129 units high; the width decides here.
        {"horizontal line", {{-100, 0}, {100, 0}}, {800, 600}, 800.0 / 328, {0, 0}},
        {"flat height decides", {{0, 0}, {100, 0}}, {8000, 258}, 2, {-100, 0}},
        {"huge extent clamps to the minimum", {{0, 0}, {1e6, 1e6}}, {800, 600}, 0.06, {-0.06 * 5e5, -0.06 * 5e5}},
        {"tiny extent clamps to the maximum", {{0, 0}, {0.001, 0.001}}, {8000, 8000}, 5, {-0.0025, -0.0025}},
        {"square", {{-64, -64}, {64, 64}}, {512, 256}, 1, {0, 0}},
    };
    for (const auto& row : rows) {
        const GraphCamera camera = GraphCamera::fitted(row.extent, row.size, style());
        EXPECT_NEAR(camera.zoom, row.zoom, 1e-12) << row.name;
        EXPECT_NEAR(camera.offset.width(), row.offset.width(), 1e-9) << row.name;
        EXPECT_NEAR(camera.offset.height(), row.offset.height(), 1e-9) << row.name;
    }
}

TEST(GraphCamera, FittedExtentCentreMapsToViewCentreAndMappingInverts)
{
    QRandomGenerator random(33);
    auto uniform = [&](double low, double high) { return low + random.generateDouble() * (high - low); };
    for (int i = 0; i < 500; ++i) {
        const GraphPoint a{uniform(-5000, 5000), uniform(-5000, 5000)};
        const GraphPoint b{uniform(-5000, 5000), uniform(-5000, 5000)};
        const GraphExtent extent = GraphExtent::enclosingPoints(QList<GraphPoint>{a, b});
        // Sides start at 2 because a side of 1 gives the plain camera, which does not centre the
        // extent.
        const QSizeF size(uniform(2, 3000), uniform(2, 3000));
        const GraphCamera fitted = GraphCamera::fitted(extent, size, style());
        const QPointF middle = fitted.toView(extent.centre(), size);
        EXPECT_NEAR(middle.x(), size.width() / 2, 1e-9);
        EXPECT_NEAR(middle.y(), size.height() / 2, 1e-9);

        const GraphCamera camera{QSizeF(uniform(-1e4, 1e4), uniform(-1e4, 1e4)), uniform(0.06, 5)};
        const GraphPoint point{uniform(-1e5, 1e5), uniform(-1e5, 1e5)};
        const GraphPoint back = camera.toLayout(camera.toView(point, size), size);
        // The tolerance grows with the coordinate, 0.1 at 1e5, but stays at 1e-6 or more for
        // points near zero.
        EXPECT_NEAR(back.x, point.x, 1e-6 * std::max(1.0, std::abs(point.x)));
        EXPECT_NEAR(back.y, point.y, 1e-6 * std::max(1.0, std::abs(point.y)));
    }
}

TEST(GraphFrameBenchPicture, NeighbourSets)
{
    using namespace GraphFixtures;
    const Editor::GraphData data({note("a"), note("b"), note("c"), note("lonely"), note("outside")},
                                 {Editor::GraphEdge(0, 1), Editor::GraphEdge(1, 2), Editor::GraphEdge(2, 4)});
    // "outside" is not in the slice: its edge is ignored.
    const Editor::GraphSlice slice({0, 1, 2, 3}, data.edges);
    GraphFrameBench::Picture picture(data, slice, {});
    EXPECT_EQ(picture.neighbours(1), (QSet<int>{0, 1, 2}));
    EXPECT_EQ(picture.neighbours(2), (QSet<int>{1, 2}));
    EXPECT_EQ(picture.neighbours(3), (QSet<int>{3}));
    // A position outside the slice is answered with itself alone, and so is -1.
    EXPECT_EQ(picture.neighbours(40), (QSet<int>{40}));
    EXPECT_EQ(picture.neighbours(-1), (QSet<int>{-1}));
    EXPECT_FALSE(picture.dragPoint());
}

TEST(GraphColours, KeysByLastComponentAndRootName)
{
    Editor::KelvoTheme theme;
    theme.setColor(QStringLiteral("#808080"), QStringLiteral("mutedText"));
    // Both Projects folders share one entry and the empty path is filed under the root name, so
    // four paths give three keys.
    const auto table = GraphColours::of(
        {QString(), QStringLiteral("a/Projects"), QStringLiteral("b/Projects"), QStringLiteral("Inbox")},
        QStringLiteral("Notes"), theme);
    EXPECT_EQ(table.size(), 3);
    EXPECT_TRUE(table.contains(QStringLiteral("Notes")));
    EXPECT_TRUE(table.contains(QStringLiteral("Projects")));
    EXPECT_TRUE(table.contains(QStringLiteral("Inbox")));
    // 42 % of the way from the folder's colour toward the muted grey.
    const QColor base = Editor::FolderArtworkColor::color(QStringLiteral("Inbox"), theme);
    const QColor tinted = table.value(QStringLiteral("Inbox"));
    // A base red of 0.2 would become 0.2 + 0.42 * (0.502 - 0.2) = 0.327. The margin is wider than
    // one 8-bit colour step, 1 / 255.
    EXPECT_NEAR(tinted.redF(), base.redF() + 0.42 * (QColor(0x80, 0x80, 0x80).redF() - base.redF()), 0.01);

    Editor::KelvoTheme bare;
    const auto fallback = GraphColours::of({QStringLiteral("Inbox")}, QStringLiteral("Notes"), bare);
    ASSERT_TRUE(fallback.contains(QStringLiteral("Inbox")));
    EXPECT_TRUE(fallback.value(QStringLiteral("Inbox")).isValid());
}

} // namespace
