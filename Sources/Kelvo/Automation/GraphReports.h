#pragma once

#include <Editor/Graph/GraphData.h>

#include <QtCore/QString>

#include <cmath>

// Shared by the graph commands, reports, pointer runs and benchmarks.
namespace Kelvo::GraphReports {

inline bool isFinite(const Editor::GraphPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// The bounding box of the finite points (a broken layout point must not
// turn a whole extent, or the camera fitted to it, into NaN); zero when none
// is finite.
Editor::GraphExtent finiteExtent(const QList<Editor::GraphPoint>& points);

} // namespace Kelvo::GraphReports
