#pragma once

#include "Editor/Graph/BarnesHutTree.h"
#include "Editor/Graph/GraphData.h"
#include "Editor/Graph/GraphForces.h"

#include <optional>
#include <vector>

namespace Editor {

// The moving state of a force layout and its integration step: repulsion
// through a Barnes–Hut tree, springs along edges, a pull to the origin, and
// a temperature `alpha` that cools to `settledAlpha` in about
// coolingStepsPerNode × n steps (240 at least, maximumCoolingSteps at most).
// Used from one serial queue only (the layout runner's, or a benchmark's
// caller); readers get copies.
class GraphSimulation {
public:
    GraphSimulation(GraphPositions positions, QList<GraphEdge> edges, const GraphForces& forces, double alpha);

    // Takes up to `count` steps, none once settled.
    void step(int count = 1);
    bool isSettled() const { return m_alpha <= m_forces.settledAlpha; }
    // alpha = max(alpha, heat), with a fresh cooling schedule from there.
    void reheat(double heat);
    void pin(int index, GraphPoint point);
    // Starts the release ramp of a pinned node; a free node is left alone.
    void unpin(int index);
    bool isPinning() const { return m_pinnedCount > 0; }
    bool isPinned(int index) const { return index >= 0 && index < count() && m_pinned[index]; }
    // The ramp's progress (0 … 1) of a recently released node.
    std::optional<double> releaseProgress(int index) const;
    // alpha 0, velocities zero, ramps dropped; positions stay.
    void settle();

    GraphExtent extent() const { return GraphExtent::enclosingPoints(m_positions); }
    GraphPositions snapshot() const { return GraphPositions(m_positions.begin(), m_positions.end()); }
    GraphPositions positions() const { return snapshot(); }
    const std::vector<GraphPoint>& positionsView() const { return m_positions; }
    const std::vector<GraphPoint>& velocities() const { return m_velocities; }
    int count() const { return int(m_positions.size()); }
    const QList<GraphEdge>& edges() const { return m_edges; }
    const GraphForces& forces() const { return m_forces; }
    // Writing the forces keeps the cooling rate: reheat afterwards.
    void setForces(const GraphForces& forces) { m_forces = forces; }
    double alpha() const { return m_alpha; }
    int iterations() const { return m_iterations; }
    double coolingRate() const { return m_coolingRate; }

    // The factor per step that brings `heat` down to `settledAlpha` in
    // min(max(coolingStepsPerNode × n, 240), maximumCoolingSteps) steps.
    static double coolingRate(double heat, const GraphForces& forces, int nodeCount);

private:
    void takeStep();
    void applyRamp(int index, GraphPoint& velocity);

    std::vector<GraphPoint> m_positions;
    std::vector<GraphPoint> m_velocities;
    std::vector<char> m_pinned;
    int m_pinnedCount = 0;
    std::vector<double> m_ramps; // progress, negative for no ramp
    int m_rampCount = 0;
    QList<GraphEdge> m_edges;
    GraphForces m_forces;
    double m_alpha = 0;
    int m_iterations = 0;
    double m_coolingRate = 1;
    BarnesHutTree m_tree;
    std::vector<GraphPoint> m_forcesBuffer;
};

} // namespace Editor
