#pragma once

#include "Editor/Graph/GraphData.h"

#include <span>
#include <vector>

namespace Editor {

// A quadtree over the layout's bodies (each of mass 1) that approximates the
// repulsion of all bodies on one in O(log n). One tree per simulation,
// rebuilt every step into the same storage: in steady state nothing is
// allocated. Not thread-safe.
class BarnesHutTree {
public:
    struct Cell {
        GraphPoint centre;
        double half = 0;
        double mass = 0;
        GraphPoint sum; // sum / mass is the centre of mass
        int child = -1; // first of four consecutive children, -1 for a leaf
        int body = -1;  // the body of a leaf, -1 when empty or inner
    };

    BarnesHutTree() = default;
    explicit BarnesHutTree(std::span<const GraphPoint> positions) { rebuild(positions); }

    void rebuild(std::span<const GraphPoint> positions);

    // The approximate repulsion on one body; (0, 0) for a body outside the
    // positions or an empty tree.
    GraphPoint repulsion(int body, double strength, double softening, double theta);
    // The same law summed over every position, for tests and benchmarks.
    static GraphPoint exactRepulsion(GraphPoint at, std::span<const GraphPoint> from, double strength,
                                     double softening);

    // Every body once, those sharing a leaf's neighbourhood side by side:
    // queries in this order find the cells they read still in the cache.
    const std::vector<int>& bodyOrder() const { return m_order; }

    qsizetype bodyCount() const { return qsizetype(m_positions.size()); }
    qsizetype cellCount() const { return qsizetype(m_cells.size()); }
    const std::vector<Cell>& cells() const { return m_cells; }

private:
    // What a query reads of a non-empty cell, packed apart from the build
    // fields: the children of a cell lie side by side and empty ones are left
    // out, so a traversal reads 48 bytes per cell and never an empty one.
    struct Summary {
        double x = 0, y = 0;    // centre of mass
        double sizeSquared = 0; // (2 * half)^2
        double mass = 0;
        int firstChild = -1;
        int childCount = 0; // 0 for a leaf
        int body = -1;
    };
    Summary summary(const Cell& cell) const;

    void insert(int body);
    static int quadrant(const Cell& cell, GraphPoint point)
    {
        return (point.x >= cell.centre.x ? 1 : 0) + (point.y >= cell.centre.y ? 2 : 0);
    }

    std::vector<Cell> m_cells;
    std::vector<Summary> m_summaries;
    std::vector<GraphPoint> m_positions;
    std::vector<int> m_stack;
    std::vector<std::pair<int, int>> m_layoutStack; // (cell, summary)
    std::vector<int> m_order;
    std::vector<char> m_ordered;
};

} // namespace Editor
