/*
 * Builds a repeatable random graph and times two ways of computing forces on it. Both timing
 * functions start from synthetic, so equal node and edge counts give them identical graphs.
 * Building the graph stays outside the measured spans, which a steady clock takes in milliseconds.
 */
#include "Support/GraphBench.h"

#include <Editor/Graph/BarnesHutTree.h>
#include <Editor/Graph/GraphForces.h>
#include <Editor/Graph/GraphSimulation.h>

#include <QtCore/QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace KelvoBench::GraphBench {

using namespace Editor;

namespace {

// The seed is fixed, so each new instance repeats the same sequence; changing the order or number
// of draws in synthetic changes its graphs.
class SplitMix64 {
public:
    quint64 next()
    {
        m_state += 0x9e3779b97f4a7c15ULL;
        quint64 z = m_state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) / 9007199254740992.0; }

private:
    quint64 m_state = 0x5eed;
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

Graph synthetic(int nodes, int edges)
{
    // Zero and negative counts also end here, which keeps the modulo below from dividing by zero.
    if (nodes < 2)
        return {{GraphPoint{}}, {}, 1};
    SplitMix64 random;
    Graph graph;
    graph.nodeCount = nodes;
    graph.positions.reserve(nodes);
    for (int i = 0; i < nodes; ++i) {
        const double angle = 2 * std::numbers::pi * i / nodes;
        // Between 35% and 100% of the outer radius: 100 nodes lie 49 to 140 from the centre.
        const double radius = 14 * std::sqrt(double(nodes)) * (0.35 + 0.65 * random.uniform());
        graph.positions.append({radius * std::cos(angle), radius * std::sin(angle)});
    }
    if (edges <= 0)
        return graph;
    graph.edges.reserve(edges);
    QSet<GraphEdge::Pair> seen;
    // Offsets run from 1 to window - 1: 10 nodes give 1 to 9, so b never wraps round to a.
    const int window = std::min(nodes, 65);
    // A small graph may lack room for the edges asked for: 3 nodes have 3 pairs, so a request for
    // 10 gives up after 400 attempts.
    const qint64 attempts = 40 * qint64(edges);
    for (qint64 attempt = 0; attempt < attempts && graph.edges.size() < edges; ++attempt) {
        const int offset = int(std::floor(random.uniform() * (window - 1))) + 1;
        const int a = int(attempt % nodes);
        const int b = (a + offset) % nodes;
        if (a == b)
            continue;
        const GraphEdge edge(a, b);
        if (!seen.contains(edge.pair())) {
            seen.insert(edge.pair());
            graph.edges.append(edge);
        }
    }
    return graph;
}

double stepMilliseconds(int nodes, int edges, int steps)
{
    const Graph graph = synthetic(nodes, edges);
    GraphSimulation simulation(graph.positions, graph.edges, GraphForces::standard(), 1.0);
    simulation.step(1);
    std::vector<double> samples;
    samples.reserve(std::max(steps, 1));
    for (int sample = 0; sample < steps; ++sample) {
        const auto start = Clock::now();
        simulation.step(1);
        samples.push_back(millisecondsSince(start));
    }
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // For an even count this is the upper middle sample, the third smallest of four.
    return samples[samples.size() / 2];
}

double bruteForceMilliseconds(int nodes, int edges, int bodies)
{
    const Graph graph = synthetic(nodes, edges);
    const int count = int(graph.positions.size());
    // At least one body, so the division at the end is never by zero.
    const int sampled = std::min(count, std::max(bodies, 1));
    const GraphForces forces = GraphForces::standard();
    const std::vector<GraphPoint> positions(graph.positions.begin(), graph.positions.end());
    GraphPoint total;
    const auto start = Clock::now();
    for (int body = 0; body < sampled; ++body) {
        // The list without the body itself, copied as the exact form would.
        std::vector<GraphPoint> others;
        others.reserve(count - 1);
        others.insert(others.end(), positions.begin(), positions.begin() + body);
        others.insert(others.end(), positions.begin() + body + 1, positions.end());
        total += BarnesHutTree::exactRepulsion(positions[body], others, forces.repulsion, forces.softening);
    }
    const double elapsed = millisecondsSince(start);
    // Reading the sum keeps the compiler from dropping the timed calls as unused.
    if (!std::isfinite(total.x))
        return 0;
    // 50 bodies of 1000 taking 10 ms give 200 ms, list copying included.
    return elapsed / sampled * count;
}

} // namespace KelvoBench::GraphBench
