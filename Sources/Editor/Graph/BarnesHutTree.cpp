#include "Editor/Graph/BarnesHutTree.h"

#include <algorithm>
#include <cmath>

namespace Editor {

namespace {

// Bodies closer than this, or still together 24 levels down, share one leaf:
// their masses merge instead of refining without end.
constexpr double smallestHalf = 1e-6;
constexpr int deepestSplit = 23;

} // namespace

void BarnesHutTree::rebuild(std::span<const GraphPoint> positions)
{
    m_positions.assign(positions.begin(), positions.end());
    m_cells.clear();
    m_summaries.clear();
    if (positions.empty())
        return;
    GraphPoint low = positions.front();
    GraphPoint high = low;
    for (const GraphPoint& point : positions) {
        low = {std::min(low.x, point.x), std::min(low.y, point.y)};
        high = {std::max(high.x, point.x), std::max(high.y, point.y)};
    }
    const double half = std::max(std::max(high.x - low.x, high.y - low.y) / 2, smallestHalf) * 1.001;
    m_cells.reserve(3 * positions.size() + 16);
    m_cells.push_back({(low + high) * 0.5, half, 0, {}, -1, -1});
    for (int body = 0; body < int(positions.size()); ++body)
        insert(body);

    m_summaries.resize(m_cells.size());
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        const Cell& cell = m_cells[index];
        Summary& summary = m_summaries[index];
        if (cell.mass > 0) {
            summary.x = cell.sum.x / cell.mass;
            summary.y = cell.sum.y / cell.mass;
        }
        summary.sizeSquared = 4 * cell.half * cell.half;
        summary.mass = cell.mass;
        summary.child = cell.child;
        summary.body = cell.body;
    }
}

// Inserts and accumulates in one descent: every cell on the body's path gains
// its mass, so a split only has to carry the resident body's mass into the
// new child.
void BarnesHutTree::insert(int body)
{
    const GraphPoint point = m_positions[body];
    int index = 0;
    int depth = 0;
    for (;;) {
        Cell& cell = m_cells[index];
        cell.mass += 1;
        cell.sum += point;
        if (cell.child >= 0) {
            index = cell.child + quadrant(cell, point);
            ++depth;
            continue;
        }
        if (cell.body < 0) {
            cell.body = body;
            return;
        }
        if (depth > deepestSplit || !(cell.half > smallestHalf))
            return; // merged into this leaf
        const int resident = cell.body;
        const GraphPoint residentPoint = m_positions[resident];
        const double childHalf = cell.half / 2;
        const GraphPoint centre = cell.centre;
        const int first = int(m_cells.size());
        cell.child = first;
        cell.body = -1;
        // `cell` is not used past this point: the appends may move the storage.
        m_cells.push_back({{centre.x - childHalf, centre.y - childHalf}, childHalf, 0, {}, -1, -1});
        m_cells.push_back({{centre.x + childHalf, centre.y - childHalf}, childHalf, 0, {}, -1, -1});
        m_cells.push_back({{centre.x - childHalf, centre.y + childHalf}, childHalf, 0, {}, -1, -1});
        m_cells.push_back({{centre.x + childHalf, centre.y + childHalf}, childHalf, 0, {}, -1, -1});
        const int residentQuadrant = (residentPoint.x >= centre.x ? 1 : 0) + (residentPoint.y >= centre.y ? 2 : 0);
        Cell& residentCell = m_cells[first + residentQuadrant];
        residentCell.mass = 1;
        residentCell.sum = residentPoint;
        residentCell.body = resident;
        index = first + (point.x >= centre.x ? 1 : 0) + (point.y >= centre.y ? 2 : 0);
        ++depth;
    }
}

GraphPoint BarnesHutTree::repulsion(int body, double strength, double softening, double theta)
{
    if (m_summaries.empty() || body < 0 || body >= int(m_positions.size()))
        return {};
    if (m_stack.size() < m_summaries.size())
        m_stack.resize(m_summaries.size());
    const double px = m_positions[body].x;
    const double py = m_positions[body].y;
    const double thetaSquared = theta * theta;
    const Summary* summaries = m_summaries.data();
    int* stack = m_stack.data();
    int top = 0;
    double fx = 0;
    double fy = 0;
    if (summaries[0].mass > 0)
        stack[top++] = 0;
    while (top > 0) {
        const Summary& cell = summaries[stack[--top]];
        const double dx = px - cell.x;
        const double dy = py - cell.y;
        const double s = softening + dx * dx + dy * dy;
        if (cell.child >= 0 && cell.sizeSquared >= thetaSquared * s) {
            // Too near to summarise: open it; empty children are never pushed.
            for (int child = cell.child; child < cell.child + 4; ++child) {
                if (summaries[child].mass > 0)
                    stack[top++] = child;
            }
        } else if (cell.body != body) {
            const double factor = strength * cell.mass / (s * std::sqrt(s));
            fx += dx * factor;
            fy += dy * factor;
        }
    }
    return {fx, fy};
}

GraphPoint BarnesHutTree::exactRepulsion(GraphPoint at, std::span<const GraphPoint> from, double strength, double softening)
{
    GraphPoint force;
    for (const GraphPoint& other : from) {
        const GraphPoint delta = at - other;
        const double s = softening + delta.dot(delta);
        if (s > 0)
            force += delta * (strength / (s * std::sqrt(s)));
    }
    return force;
}

} // namespace Editor
