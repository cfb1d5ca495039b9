#pragma once

#include "Kelvo/GraphModels/GraphCamera.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QSizeF>

#include <optional>

namespace Kelvo {

class GraphPictureSource;

// The pointer and camera arithmetic both graph views share: what lies under
// the pointer, where the hover card goes, zooming about a point and stepping
// the keyboard focus. Pure functions of their inputs.
namespace GraphViewGeometry {

// The nearest node whose drawn size (as a note of its weight, at least the
// minimum radius) plus the constant slop reaches the point; ties go to the
// lower position. Visits only positions below both the slice's count and the
// positions' count: positions lag behind a new slice until its first frame.
std::optional<int> nodeAt(const GraphPictureSource& source, QPointF point, QSizeF size, const GraphCamera& camera,
                          const Editor::GraphStyle& style);

// The camera zoomed by the factor (clamped to the style's range) so that the
// layout point under the anchor stays there.
GraphCamera zoomed(const GraphCamera& camera, double factor, QPointF anchor, QSizeF size,
                   const Editor::GraphStyle& style);

// The focus after a step of ±1 among n positions, wrapping both ways; none
// when there are no positions.
std::optional<int> stepped(std::optional<int> focused, int delta, int count);

// Where the hover card's centre goes: the first of six spots around the
// anchor (right, left, above, below, upper right, upper left), each clamped
// into the view, whose grown rectangle covers the fewest label boxes: 1000
// for the hovered node, 30 for a neighbour, 1 for any other.
QPointF cardPosition(const GraphPictureSource& source, QPointF anchor, int hovered, double height, QSizeF size,
                     const GraphCamera& camera, const Editor::GraphStyle& style);
// The card height the placement assumes: padding and three lines.
inline double cardPlacementHeight(const Editor::GraphStyle& style)
{
    return 2 * style.cardPadding + 3 * style.cardLineHeight;
}

} // namespace GraphViewGeometry

} // namespace Kelvo
