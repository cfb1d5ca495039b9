/*
 * Holds the force approximation and the layout simulation to numbers worked out by hand or by the
 * exact pairwise sum. The tree is built from a list of points, and its answer for a body is
 * compared with the direct sum over the same list. A simulation takes positions, edges, forces and
 * a starting heat; step() then moves the nodes and cools the heat until the layout counts as
 * settled, so the tests read positions, velocities and heat between calls. Random input comes from
 * fixed seeds, which makes a failure repeatable.
 */
#include "GraphTestSupport.h"

#include <Editor/Graph/BarnesHutTree.h>
#include <Editor/Graph/GraphSimulation.h>

#include <gtest/gtest.h>

#include "Support/GraphBench.h" // the benchmarks' synthetic graph

#include <cmath>
#include <random>

using namespace Editor;

namespace {

// Points fill a square of side 2 × spread around the origin, the place the simulation pulls nodes
// to.
std::vector<GraphPoint> randomPoints(int count, unsigned seed, double spread = 500)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coordinate(-spread, spread);
    std::vector<GraphPoint> points(count);
    // The braces evaluate left to right, so x is drawn before y for each point.
    for (GraphPoint& point : points)
        point = {coordinate(random), coordinate(random)};
    return points;
}

// Velocity is the move made by the last step, so this length compares directly with a travel limit
// per step.
double speed(const GraphSimulation& simulation, int index)
{
    return simulation.velocities()[index].length();
}

} // namespace

TEST(BarnesHutTree, ThetaZeroIsExactAndHalfStaysClose)
{
    const GraphForces forces;
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<GraphPoint> points = randomPoints(400, seed);
        BarnesHutTree tree(points);
        EXPECT_EQ(tree.bodyCount(), 400);
        // Each body weighs 1, so the root's mass equals the number of bodies.
        EXPECT_EQ(tree.cells()[0].mass, 400);
        double error = 0;
        double magnitude = 0;
        for (int body = 0; body < int(points.size()); ++body) {
            const GraphPoint exact
                = BarnesHutTree::exactRepulsion(points[body], points, forces.repulsion, forces.softening);
            // Theta 0 lets no cell stand in for its bodies, so only rounding may differ. The
            // tolerance is relative for large forces and does not shrink below 1e-9 when the force
            // is near zero.
            const GraphPoint opened = tree.repulsion(body, forces.repulsion, forces.softening, 0);
            EXPECT_NEAR(opened.x, exact.x, 1e-9 * (1 + exact.length())) << "seed " << seed << " body " << body;
            EXPECT_NEAR(opened.y, exact.y, 1e-9 * (1 + exact.length())) << "seed " << seed << " body " << body;
            error += (tree.repulsion(body, forces.repulsion, forces.softening, 0.5) - exact).length();
            magnitude += exact.length();
        }
        // The mean error of the approximation against the mean force.
        EXPECT_LT(error / magnitude, 0.02) << "seed " << seed;
        EXPECT_GT(error, 0) << "theta 0.5 summarises some cells";
    }
    BarnesHutTree empty;
    // A tree without bodies has no root cell, so a query has to return zero before it looks at
    // one.
    empty.rebuild({});
    EXPECT_EQ(empty.cellCount(), 0);
    EXPECT_EQ(empty.repulsion(0, 1, 1, 0.5), GraphPoint{});
    // Three bodies have the indexes 0 to 2; the queries just outside, -1 and 3, give no force.
    BarnesHutTree one(randomPoints(3, 9));
    EXPECT_EQ(one.repulsion(-1, 1, 1, 0.5), GraphPoint{});
    EXPECT_EQ(one.repulsion(3, 1, 1, 0.5), GraphPoint{});
}

TEST(BarnesHutTree, CoincidentBodiesMergeInsteadOfSplittingForever)
{
    // Bodies 0 to 49 share one point, body 50 lies 7 to the right, and body 51 is so near the pile
    // that splitting cells would take very long to part them.
    std::vector<GraphPoint> points(50, GraphPoint{3, 3});
    points.push_back({10, 3});
    points.push_back({3, 3 + 1e-9});
    BarnesHutTree tree(points);
    EXPECT_EQ(tree.cells()[0].mass, 52);
    std::vector<int> order = tree.bodyOrder(); // every body once, merged ones too
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), 52u);
    for (int body = 0; body < 52; ++body)
        EXPECT_EQ(order[body], body);
    // A chain of splits adds four cells a level to the root: 30 levels make 121, and the count
    // must stay below that.
    EXPECT_LT(tree.cellCount(), 4 * 30 + 1); // bounded by the depth limit
    // The far body feels all 51 near ones, merged or not.
    const GraphPoint far = tree.repulsion(50, 1, 120, 0.5);
    const GraphPoint exact = BarnesHutTree::exactRepulsion(points[50], points, 1, 120);
    // Only x is compared, because all bodies lie on y = 3 to within 1e-9 and the force is
    // practically horizontal.
    EXPECT_NEAR(far.x, exact.x, 1e-6 * exact.length());
    // Coincident bodies push nothing, merged or not, as in the exact law.
    const GraphPoint near = tree.repulsion(0, 1, 120, 0.5);
    const GraphPoint nearExact = BarnesHutTree::exactRepulsion(points[0], points, 1, 120);
    EXPECT_NEAR(near.x, nearExact.x, 1e-9);
    EXPECT_NEAR(near.y, nearExact.y, 1e-9);
}

TEST(GraphSimulation, CoolingRates)
{
    const GraphForces forces;
    // The rate is the factor that takes heat 1 down to 0.02 in max(3n, 240) steps. Ten nodes would
    // ask for 30, so 240 applies; 100 nodes take 300, and the 300th root of 0.02 is about 0.98704.
    EXPECT_DOUBLE_EQ(GraphSimulation::coolingRate(1, forces, 10), std::pow(0.02, 1.0 / 240));
    EXPECT_NEAR(GraphSimulation::coolingRate(1, forces, 100), 0.98704, 1e-5);
    // Heat at or below 0.02 has nothing left to cool. The factor stays 1; the plain root would
    // exceed 1 for 0.01 and heat the layout up.
    EXPECT_EQ(GraphSimulation::coolingRate(0.01, forces, 100), 1);
    EXPECT_EQ(GraphSimulation::coolingRate(0.02, forces, 100), 1);

    // 300 nodes cool from 1 to settled in max(3n, 240) = 900 steps.
    GraphSimulation simulation(GraphPositions(300, GraphPoint{}), {}, forces, 1);
    simulation.step(899);
    EXPECT_FALSE(simulation.isSettled());
    // One of these ten steps is enough: step 900 ends the cooling, the heat drops to exactly 0 and
    // the other nine are not counted.
    simulation.step(10);
    EXPECT_TRUE(simulation.isSettled());
    EXPECT_EQ(simulation.alpha(), 0);
    EXPECT_EQ(simulation.iterations(), 900);
    simulation.step(10);
    EXPECT_EQ(simulation.iterations(), 900);
    // Reheating also renews the rate, which depends on the heat it starts from.
    simulation.reheat(0.5);
    EXPECT_EQ(simulation.alpha(), 0.5);
    EXPECT_DOUBLE_EQ(simulation.coolingRate(), GraphSimulation::coolingRate(0.5, forces, 300));

    // Past 300 nodes the cooling takes no more steps.
    EXPECT_DOUBLE_EQ(GraphSimulation::coolingRate(1, forces, 3000), std::pow(0.02, 1.0 / 900));
    // Without the cap, 100,000 nodes would ask for 300,000 steps instead of 900.
    EXPECT_DOUBLE_EQ(GraphSimulation::coolingRate(1, forces, 100'000), std::pow(0.02, 1.0 / 900));
}

// A folder of 3,000 notes, linked as notes are (a few links each, some
// notes alone): the layout comes to rest within the cooling limit.
TEST(GraphSimulation, ALargeGraphRestsWithinTheCoolingLimit)
{
    const int count = 3000;
    const std::vector<GraphPoint> points = randomPoints(count, 7);
    QList<GraphEdge> edges;
    for (int node = 1; node < count; ++node) {
        // The remainder is below node, so the edge leads to an earlier node and never to itself.
        // Node 7 gets no edge at all, while 14 is still reached from 15.
        if (node % 7 != 0)
            edges.append(GraphEdge(node, (node * 7919 + 13) % node));
        if (node % 3 == 0)
            edges.append(GraphEdge(node, node - 1));
    }
    const GraphForces forces;
    GraphSimulation simulation(GraphPositions(points.begin(), points.end()), edges, forces, 1);
    // Ten steps more than allowed, so the count below shows that the layout stopped by itself.
    simulation.step(int(forces.maximumCoolingSteps) + 10);
    EXPECT_TRUE(simulation.isSettled());
    EXPECT_LE(simulation.iterations(), forces.maximumCoolingSteps);
}

TEST(GraphSimulation, SingleStepForces)
{
    const GraphForces forces;
    // One node: no repulsion, only the pull to the origin (heat 0.6, friction 0.6).
    GraphSimulation alone({{100, -50}}, {}, forces, 1);
    alone.step();
    // The pull moves x by 100 × 0.008 × 0.6 × 0.6 = 0.288 to 99.712, and y by half of that towards
    // zero.
    EXPECT_NEAR(alone.positionsView()[0].x, 100 - 100 * 0.008 * 0.6 * 0.6, 1e-12);
    EXPECT_NEAR(alone.positionsView()[0].y, -50 + 50 * 0.008 * 0.6 * 0.6, 1e-12);

    // Coincident ends of a link push apart along x; without an edge they stay.
    GraphSimulation linked({{5, 5}, {5, 5}}, {GraphEdge(0, 1)}, forces, 1);
    linked.step();
    EXPECT_LT(linked.positionsView()[0].x, linked.positionsView()[1].x);
    EXPECT_EQ(linked.positionsView()[0].y, linked.positionsView()[1].y);
    GraphSimulation stuck({{5, 5}, {5, 5}}, {}, forces, 1);
    // Both nodes feel the same pull and no push from each other, so they stay equal to the last
    // bit.
    stuck.step(20);
    EXPECT_EQ(stuck.positionsView()[0], stuck.positionsView()[1]);

    // A node linked to one far away moves at most the travel limit.
    GraphSimulation far({{0, 0}, {1e7, 0}}, {GraphEdge(0, 1)}, forces, 1);
    far.step();
    EXPECT_NEAR(speed(far, 0), forces.travelLimit, 1e-9);
    // The tolerance is wider than for the speed, since neighbouring doubles near 1e7 are about
    // 2e-9 apart.
    EXPECT_NEAR(far.positionsView()[1].x, 1e7 - forces.travelLimit, 1e-6);

    GraphSimulation empty({}, {}, forces, 1);
    empty.step();
    EXPECT_EQ(empty.alpha(), 0);
    EXPECT_EQ(empty.iterations(), 0);
}

TEST(GraphSimulation, PinsHoldAndReleasesRamp)
{
    const GraphForces forces;
    const std::vector<GraphPoint> points = randomPoints(30, 4, 100);
    QList<GraphEdge> edges;
    // A star: node 0 is linked to all 29 others, so it is pulled hard once it is released.
    for (int i = 1; i < 30; ++i)
        edges.append(GraphEdge(0, i));
    GraphSimulation simulation(GraphPositions(points.begin(), points.end()), edges, forces, 1);
    const GraphPoint held{400, -300};
    simulation.pin(0, held);
    // Indexes outside 0 to 29 are ignored. Were they kept, isPinning() would still be true after
    // node 0 is released.
    simulation.pin(-1, held);
    simulation.pin(30, held);
    EXPECT_TRUE(simulation.isPinning());
    simulation.step(40);
    EXPECT_EQ(simulation.positionsView()[0], held) << "a pin holds exactly";
    EXPECT_EQ(simulation.velocities()[0], GraphPoint{});

    simulation.unpin(5); // not pinned: no ramp
    // The progress is optional: this checks that there is none, whereas the 0.0 below is a ramp
    // that has just begun.
    EXPECT_FALSE(simulation.releaseProgress(5));
    simulation.unpin(0);
    EXPECT_FALSE(simulation.isPinning());
    EXPECT_EQ(simulation.releaseProgress(0), 0.0);
    simulation.step();
    // Ease at 1/18 times clamp(70 × 0.12, 3, 12) = 8.4.
    EXPECT_NEAR(speed(simulation, 0), 0.0749, 1e-4);
    EXPECT_NEAR(*simulation.releaseProgress(0), 1.0 / 18, 1e-12);
    // The limit follows q²(3 − 2q): 0.0089 × 8.4 = 0.0749 at step 1, 4.2 at step 9 and the full
    // 8.4 at step 18.
    for (int step = 2; step <= 18; ++step) {
        simulation.step();
        const double q = step / 18.0;
        EXPECT_LE(speed(simulation, 0), q * q * (3 - 2 * q) * 8.4 + 1e-9) << "step " << step;
    }
    // Pinning again drops the ramp; settling drops every ramp and velocity.
    simulation.pin(0, held);
    EXPECT_FALSE(simulation.releaseProgress(0));
    simulation.unpin(0);
    simulation.settle();
    EXPECT_FALSE(simulation.releaseProgress(0));
    EXPECT_TRUE(simulation.isSettled());
    EXPECT_EQ(simulation.velocities()[3], GraphPoint{});
}

TEST(GraphBench, SyntheticGraph)
{
    // Both sizes give a single node at the origin, and the ten edges asked for are dropped.
    for (int nodes : {0, 1}) {
        const KelvoBench::GraphBench::Graph graph = KelvoBench::GraphBench::synthetic(nodes, 10);
        EXPECT_EQ(graph.positions, GraphPositions({GraphPoint{}}));
        EXPECT_TRUE(graph.edges.isEmpty());
        EXPECT_EQ(graph.nodeCount, 1);
    }
    // Two nodes can form only one distinct edge, so five requested become one.
    EXPECT_EQ(KelvoBench::GraphBench::synthetic(2, 5).edges, QList<GraphEdge>({GraphEdge(0, 1)}));

    const KelvoBench::GraphBench::Graph graph = KelvoBench::GraphBench::synthetic(1000, 2000);
    const KelvoBench::GraphBench::Graph again = KelvoBench::GraphBench::synthetic(1000, 2000);
    EXPECT_EQ(graph.positions, again.positions);
    EXPECT_EQ(graph.edges, again.edges);
    ASSERT_EQ(graph.edges.size(), 2000);
    QSet<GraphEdge> distinct(graph.edges.cbegin(), graph.edges.cend());
    EXPECT_EQ(distinct.size(), 2000);
    for (const GraphEdge& edge : graph.edges) {
        // Nodes are neighbours around a ring: 3 and 990 are 987 apart by number but only 13 across
        // the wrap.
        const int apart = edge.second - edge.first;
        EXPECT_TRUE(apart <= 64 || 1000 - apart <= 64) << edge.first << "-" << edge.second;
        // With the smaller end first, a pair cannot hide in the set above as its own reverse.
        EXPECT_LT(edge.first, edge.second);
    }
    // The nodes lie in a band between radius 154.95 and 442.7, with the centre left free.
    const double outer = 14 * std::sqrt(1000.0);
    for (const GraphPoint& point : graph.positions) {
        EXPECT_GE(point.length(), 0.35 * outer - 1e-9);
        EXPECT_LE(point.length(), outer + 1e-9);
    }
    // What the timed step runs on: the layout moves the synthetic graph and
    // keeps every node at a finite place.
    const KelvoBench::GraphBench::Graph small = KelvoBench::GraphBench::synthetic(200, 400);
    GraphSimulation simulation(small.positions, small.edges, GraphForces::standard(), 1.0);
    simulation.step(2);
    const GraphPositions stepped = simulation.positions();
    EXPECT_NE(stepped, small.positions);
    for (const GraphPoint& point : stepped)
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
}
