// The graph's reports: the extent of positions with broken points, node
// lines, and the summary and listing of an empty and of a built graph.

#include "GraphAutomationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Kelvo;
using Editor::GraphPoint;

namespace {

// Checks the text that UIDriver gives out about graphs. The extent and the node lines are tested
// on values built by hand, with no application state; the summary and the listing read a live
// state, first without nodes and then with the graph of the listing fixture. That last test sets
// the camera and a folder filter, reads the summary, and clears the filter again before it counts
// the listed nodes.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(GraphReports, ExtentSkipsBrokenPoints)
{
    struct Row {
        QList<GraphPoint> points;
        QString extent;
    };
    // Rounding comes after the smallest and largest values are found: in the third row x runs from
    // -1.4 to 3 and y from -4 to 2.6, which prints as -1,-4..3,3.
    const std::vector<Row> rows{
        {{}, "nowhere"},
        {{{1, 2}}, "1,2..1,2"},
        {{{-1.4, 2.6}, {3, -4}}, "-1,-4..3,3"},
        {{{0, 0}, {notANumber, 1}, {5, -infinity}, {5, 5}}, "0,0..5,5 2 broken"},
        {{{notANumber, 0}, {1, 1}}, "nowhere"},                   // a broken first x gives nowhere
        {{{1, infinity}, {2, 3}, {-2, 1}}, "-2,1..2,3 1 broken"}, // a first point broken in y is skipped
        {{{1, notANumber}}, "nowhere 1 broken"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extent.toStdString());
        EXPECT_EQ(UIDriver::extent(row.points), row.extent);
    }
}

TEST(GraphReports, NodeLines)
{
    Editor::GraphNode note = GraphFixtures::note("Plan", "Projects", 4);
    EXPECT_EQ(UIDriver::line(note), "note \"Plan\" folder=Projects degree=4");
    EXPECT_EQ(UIDriver::line(GraphFixtures::note("Map")), "note \"Map\" folder=- degree=0");
    EXPECT_EQ(UIDriver::line(GraphFixtures::tag("#history", 1)), "tag \"#history\" folder=- degree=1");
    EXPECT_EQ(UIDriver::line(GraphFixtures::missing("Nowhere", 2)), "missing \"Nowhere\" folder=- degree=2");
}

class GraphReportTest : public KelvoStateTest::AppStateTest { };

TEST_F(GraphReportTest, AnEmptyGraph)
{
    EXPECT_EQ(UIDriver::summary(*state), "nodes 0 edges 0 tags false missing true orphans true folder - settling false "
                                         "building false placed 0 nowhere zoom 1.0000");
    EXPECT_EQ(UIDriver::nodes(*state), "graph nodes 0 of 0 extent 0x0 positions 0 bad 0 reach 0\n");
}

class GraphListingTest : public GraphAutomationTest::GraphAutomationTest { };

TEST_F(GraphListingTest, SummaryAndListingOfABuiltGraph)
{
    const Editor::GraphLayoutModel& graph = state->graph();
    state->graphView().setCamera({QSizeF(0, 0), 0.25});
    state->graph().setFilter({false, true, true, QStringLiteral("Work")});
    const QString summary = UIDriver::summary(*state);
    // Only the start and the end are compared, so the values between settling and zoom may differ
    // from run to run. The folder filter leaves Plan alone, and one node has no edge to show.
    EXPECT_TRUE(summary.startsWith("nodes 1 edges 0 tags false missing true orphans true folder Work settling "))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(" zoom 0.2500")) << summary.toStdString();
    state->graph().setFilter({});

    const QStringList lines = UIDriver::nodes(*state).split(u'\n');
    // One header and six nodes, with no line break after the last, so node i stands at lines[1 +
    // i]. The assert ends the test before a shorter listing could be indexed past its end.
    ASSERT_EQ(lines.size(), 7);
    // The expected reach is the largest absolute x or y among the positions.
    double reach = 0;
    for (const GraphPoint& point : graph.positions())
        reach = std::max({reach, std::abs(point.x), std::abs(point.y)});
    const Editor::GraphExtent extent = graph.extent();
    EXPECT_EQ(lines[0], QString::asprintf("graph nodes 6 of 7 extent %.0fx%.0f positions 6 bad 0 reach %.0f",
                                          extent.width(), extent.height(), reach));
    const int plan = position("Plan");
    EXPECT_EQ(lines[1 + plan], "#" + QString::number(plan) + " note \"Plan\" folder=Work degree=1");
    const int nowhere = position("Nowhere");
    EXPECT_EQ(lines[1 + nowhere], "#" + QString::number(nowhere) + " missing \"Nowhere\" folder=- degree=1");
}

} // namespace
