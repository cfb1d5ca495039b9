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
    m_order.clear();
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

    // Lay the non-empty cells out for queries, each cell's children side by
    // side. An explicit stack: the tree may be 24 levels deep.
    m_summaries.reserve(m_cells.size());
    m_summaries.push_back(summary(m_cells[0]));
    m_layoutStack.clear();
    m_layoutStack.emplace_back(0, 0);
    while (!m_layoutStack.empty()) {
        const auto [cellIndex, summaryIndex] = m_layoutStack.back();
        m_layoutStack.pop_back();
        const int firstChild = m_cells[cellIndex].child;
        if (firstChild < 0) {
            if (m_cells[cellIndex].body >= 0)
                m_order.push_back(m_cells[cellIndex].body);
            continue;
        }
        const int first = int(m_summaries.size());
        int count = 0;
        for (int child = firstChild; child < firstChild + 4; ++child) {
            if (m_cells[child].mass > 0) {
                m_summaries.push_back(summary(m_cells[child]));
                m_layoutStack.emplace_back(child, first + count);
                ++count;
            }
        }
        m_summaries[summaryIndex].firstChild = first;
        m_summaries[summaryIndex].childCount = count;
    }
    // Bodies merged into another's leaf are stored in none: they come last.
    if (m_order.size() < positions.size()) {
        m_ordered.assign(positions.size(), 0);
        for (int body : m_order)
            m_ordered[body] = 1;
        for (int body = 0; body < int(positions.size()); ++body) {
            if (!m_ordered[body])
                m_order.push_back(body);
        }
    }
}

BarnesHutTree::Summary BarnesHutTree::summary(const Cell& cell) const
{
    Summary result;
    result.x = cell.sum.x / cell.mass;
    result.y = cell.sum.y / cell.mass;
    result.sizeSquared = 4 * cell.half * cell.half;
    result.mass = cell.mass;
    result.body = cell.body;
    return result;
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
    // Each cell is judged where it is met: a far cell or a leaf adds its push
    // at once, a near inner cell is opened later. A leaf holding the body
    // itself adds nothing.
    const auto visit = [&](int index) {
        const Summary& cell = summaries[index];
        const double dx = px - cell.x;
        const double dy = py - cell.y;
        const double s = softening + dx * dx + dy * dy;
        if (cell.childCount > 0 && cell.sizeSquared >= thetaSquared * s) {
            stack[top++] = index;
        } else if (cell.body != body) {
            const double factor = strength * cell.mass / (s * std::sqrt(s));
            fx += dx * factor;
            fy += dy * factor;
        }
    };
    visit(0);
    while (top > 0) {
        const Summary& cell = summaries[stack[--top]];
        for (int child = cell.firstChild; child < cell.firstChild + cell.childCount; ++child)
            visit(child);
    }
    return {fx, fy};
}

GraphPoint BarnesHutTree::exactRepulsion(GraphPoint at, std::span<const GraphPoint> from, double strength,
                                         double softening)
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
