#pragma once

#include <Editor/Graph/GraphData.h>

#include <QtCore/QList>

// Timing functions of the force layout on a reproducible synthetic graph:
// one simulation step, and an exact all-pairs repulsion pass for comparison.
// Nothing here touches a workspace; equal arguments give the same graph.
namespace KelvoBench::GraphBench {

struct Graph {
    Editor::GraphPositions positions;
    QList<Editor::GraphEdge> edges; // distinct, first < second, kind link
    int nodeCount = 0;
};

// Nodes on a ring-shaped disc of outer radius 14 √n; each node in turn links
// to one of its next 64 neighbours in index order (SplitMix64 from 0x5eed).
Graph synthetic(int nodes, int edges);
// The median of `steps` single-step timings, after one untimed step.
double stepMilliseconds(int nodes, int edges, int steps);
// One exact all-pairs repulsion pass, estimated from `bodies` sample bodies.
double bruteForceMilliseconds(int nodes, int edges, int bodies);

} // namespace KelvoBench::GraphBench
