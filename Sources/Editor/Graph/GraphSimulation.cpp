/*
 * Advances a force layout one step at a time. takeStep() sums repulsion, springs and centering
 * into a buffer, turns the sums into velocities scaled by alpha, moves the nodes that are not
 * pinned and cools alpha until settle() ends the motion. The per-node vectors are parallel,
 * indexed by node, and keep the size given at construction. pin(), unpin() and applyRamp() change
 * the pinned flags and ramps, and the two counters have to change with them.
 */
#include "Editor/Graph/GraphSimulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Editor {

namespace {

constexpr double rampStep = 1.0 / 18; // a released node reaches full speed in 18 steps

// Expects t in 0 … 1, which both callers ensure by clamping; the slope is zero at both ends, so
// nothing starts or stops abruptly.
double smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

} // namespace

GraphSimulation::GraphSimulation(GraphPositions positions, QList<GraphEdge> edges, const GraphForces& forces,
                                 double alpha)
    : m_positions(positions.begin(), positions.end())
    , m_velocities(m_positions.size())
    , m_pinned(m_positions.size(), 0)
    , m_ramps(m_positions.size(), -1)
    , m_edges(std::move(edges))
    , m_forces(forces)
    , m_alpha(alpha)
    , m_coolingRate(coolingRate(alpha, forces, int(m_positions.size())))
{
}

double GraphSimulation::coolingRate(double heat, const GraphForces& forces, int nodeCount)
{
    // A maximum below 240 counts as 240. With 2 steps per node, 100 nodes ask for 200 steps and
    // get 240.
    const double steps = std::min(std::max(forces.coolingStepsPerNode * std::max(nodeCount, 1), 240.0),
                                  std::max(forces.maximumCoolingSteps, 240.0));
    // The steps-th root of the ratio, so that this many multiplications lead from heat to
    // settledAlpha: from 1 to 0.001 in 240 steps gives about 0.9716. The 1e-6 floors keep the
    // division and the root defined.
    const double rate = std::pow(std::max(forces.settledAlpha, 1e-6) / std::max(heat, 1e-6), 1 / steps);
    // The upper bound keeps alpha from growing when heat is already below settledAlpha.
    return std::clamp(rate, 1e-9, 1.0);
}

void GraphSimulation::step(int count)
{
    for (int taken = 0; taken < count && !isSettled(); ++taken)
        takeStep();
}

void GraphSimulation::reheat(double heat)
{
    m_alpha = std::max(m_alpha, heat);
    m_coolingRate = coolingRate(m_alpha, m_forces, count());
}

void GraphSimulation::pin(int index, GraphPoint point)
{
    if (index < 0 || index >= count())
        return;
    m_positions[index] = point;
    m_velocities[index] = {};
    // Pinning a pinned node again only moves it; counting it twice would leave isPinning() true
    // after its release.
    if (!m_pinned[index]) {
        m_pinned[index] = 1;
        ++m_pinnedCount;
    }
    if (m_ramps[index] >= 0) {
        m_ramps[index] = -1;
        --m_rampCount;
    }
}

void GraphSimulation::unpin(int index)
{
    if (!isPinned(index))
        return;
    m_pinned[index] = 0;
    --m_pinnedCount;
    // 0 is a running ramp, a negative value none. Alpha is not raised here, so in a settled layout
    // the node stays put until reheat().
    m_ramps[index] = 0;
    ++m_rampCount;
}

std::optional<double> GraphSimulation::releaseProgress(int index) const
{
    if (index < 0 || index >= count() || m_ramps[index] < 0)
        return std::nullopt;
    return m_ramps[index];
}

void GraphSimulation::settle()
{
    m_alpha = 0;
    std::fill(m_ramps.begin(), m_ramps.end(), -1);
    m_rampCount = 0;
    std::fill(m_velocities.begin(), m_velocities.end(), GraphPoint{});
}

void GraphSimulation::takeStep()
{
    const int n = count();
    if (n == 0) {
        m_alpha = 0;
        return;
    }
    if (int(m_forcesBuffer.size()) != n)
        m_forcesBuffer.assign(n, {});
    else
        std::fill(m_forcesBuffer.begin(), m_forcesBuffer.end(), GraphPoint{});
    GraphPoint* force = m_forcesBuffer.data();
    // Positions change only in the last loop, so all forces of a step see the same layout.
    const GraphPoint* position = m_positions.data();

    if (n > 1) {
        m_tree.rebuild(m_positions);
        for (int i : m_tree.bodyOrder())
            force[i] += m_tree.repulsion(i, m_forces.repulsion, m_forces.softening, m_forces.theta);
    }

    // The indices are not checked here: both ends must lie in 0 … n - 1.
    for (const GraphEdge& edge : std::as_const(m_edges)) {
        const GraphPoint delta = position[edge.second] - position[edge.first];
        const double distance = delta.length();
        // Nodes on the same spot have no direction between them; the x axis is taken, so that the
        // spring can still part them.
        const GraphPoint direction
            = distance > std::numeric_limits<double>::epsilon() ? delta * (1 / distance) : GraphPoint{1, 0};
        const double rest = edge.kind == GraphEdgeKind::tag ? m_forces.tagDistance : m_forces.linkDistance;
        // Positive when stretched: distance 50, rest 30 and strength 0.1 pull each end by 2
        // towards the other.
        const GraphPoint pull = direction * ((distance - rest) * m_forces.linkStrength);
        force[edge.first] += pull;
        force[edge.second] -= pull;
    }

    if (m_forces.centering > 0) {
        for (int i = 0; i < n; ++i)
            force[i] -= position[i] * m_forces.centering;
    }

    // Fades the forces out smoothly as alpha comes down to settledAlpha.
    const double t
        = std::clamp((m_alpha - m_forces.settledAlpha) / std::max(4 * m_forces.settledAlpha, 1e-6), 0.0, 1.0);
    // t reaches 1 at five times settledAlpha: with settledAlpha 0.01, an alpha of 0.03 gives t 0.5
    // and half the heat, 0.05 the whole.
    const double heat = m_alpha * m_forces.velocityScale * smoothstep(t);
    for (int i = 0; i < n; ++i) {
        // A pinned node still pushes and pulls the others; only its own motion is left out.
        if (m_pinned[i])
            continue;
        GraphPoint velocity = (m_velocities[i] + force[i] * heat) * m_forces.friction;
        const double speed = velocity.length();
        // One non-finite velocity would spoil the position and, through the tree, the other nodes
        // in the next step.
        if (!std::isfinite(speed))
            velocity = {};
        else if (speed > m_forces.travelLimit)
            velocity = velocity * (m_forces.travelLimit / speed);
        if (m_rampCount > 0 && m_ramps[i] >= 0)
            applyRamp(i, velocity);
        m_velocities[i] = velocity;
        m_positions[i] += velocity;
    }

    m_alpha *= m_coolingRate;
    if (m_alpha <= m_forces.settledAlpha)
        settle();
    // Matters for a settledAlpha below 1e-6, which multiplication alone may take very long to
    // reach.
    if (m_alpha < 1e-6)
        m_alpha = 0;
    ++m_iterations;
}

void GraphSimulation::applyRamp(int index, GraphPoint& velocity)
{
    const double progress = std::min(m_ramps[index] + rampStep, 1.0);
    // A link distance of 50 gives a full limit of 6, and half of the ramp allows 3.
    const double limit = smoothstep(progress) * std::clamp(m_forces.linkDistance * 0.12, 3.0, 12.0);
    const double speed = velocity.length();
    // A node still faster than the limit keeps its ramp even at full progress; the ramp ends once
    // the speed fits under the full limit, so the cap never drops away with a jump.
    if (limit < speed) {
        m_ramps[index] = progress;
        velocity = velocity * (limit / speed);
    } else if (progress >= 1) {
        m_ramps[index] = -1;
        --m_rampCount;
    } else {
        m_ramps[index] = progress;
    }
}

} // namespace Editor
