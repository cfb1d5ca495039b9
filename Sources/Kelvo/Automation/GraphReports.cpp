// The graph as the automation channel reports it: the one-line summary, the
// extent of positions and the node listing. Read only.

#include "Kelvo/Automation/GraphReports.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphLayoutModel.h>

#include <algorithm>
#include <cmath>

namespace Kelvo {

namespace GraphReports {

Editor::GraphExtent finiteExtent(const QList<Editor::GraphPoint>& points)
{
    // Starts without a box rather than with a zero one, which would pull the origin into the
    // extent of points that lie far from it.
    std::optional<Editor::GraphExtent> extent;
    for (const Editor::GraphPoint& point : points) {
        if (!GraphReports::isFinite(point))
            continue;
        // The first finite point is both corners; later ones only widen it. (2,5) and (-1,7) give
        // a minimum of (-1,5) and a maximum of (2,7).
        if (!extent) {
            extent = Editor::GraphExtent{point, point};
            continue;
        }
        extent->minimum = {std::min(extent->minimum.x, point.x), std::min(extent->minimum.y, point.y)};
        extent->maximum = {std::max(extent->maximum.x, point.x), std::max(extent->maximum.y, point.y)};
    }
    return extent.value_or(Editor::GraphExtent::zero());
}

} // namespace GraphReports

QString UIDriver::summary(AppState& state)
{
    const Editor::GraphLayoutModel& graph = state.graph();
    const Editor::GraphFilter& filter = graph.filter();
    // Nodes and edges are counted in the slice, "placed" in the list of positions, so the two can
    // be compared. The folder name is joined on after the numbers are filled in, so a "%" in it is
    // left alone.
    return QStringLiteral("nodes %1 edges %2 ").arg(graph.slice().count()).arg(graph.slice().edges.size())
           + QStringLiteral("tags ") + AutomationNumbers::writeBool(filter.showsTags) + QStringLiteral(" missing ")
           + AutomationNumbers::writeBool(filter.showsMissing) + QStringLiteral(" orphans ")
           + AutomationNumbers::writeBool(filter.showsOrphans) + QStringLiteral(" folder ")
           + filter.folder.value_or(QStringLiteral("-")) + QStringLiteral(" settling ")
           + AutomationNumbers::writeBool(graph.isSettling()) + QStringLiteral(" building ")
           + AutomationNumbers::writeBool(graph.isBuilding())
           + QStringLiteral(" placed %1 ").arg(graph.positions().size()) + extent(graph.positions())
           + QString::asprintf(" zoom %.4f", state.graphView().camera().zoom);
}

QString UIDriver::extent(const QList<Editor::GraphPoint>& points)
{
    // The first point's x alone decides here: if it is not finite the reply is a bare "nowhere",
    // whatever the other points are.
    if (points.isEmpty() || !std::isfinite(points.first().x))
        return QStringLiteral("nowhere");
    const qsizetype broken
        = std::count_if(points.begin(), points.end(), [](const auto& point) { return !GraphReports::isFinite(point); });
    // Left out when every point is finite, so the usual reply is the box alone.
    const QString suffix = broken > 0 ? QStringLiteral(" %1 broken").arg(broken) : QString();
    // A first point with a broken y has nothing to start from: the extent
    // is made of the good points alone.
    if (broken == points.size())
        return QStringLiteral("nowhere") + suffix;
    // At least one finite point is left by now, so the box is a real one and not the zero
    // fallback.
    const Editor::GraphExtent box = GraphReports::finiteExtent(points);
    return QString::asprintf("%.0f,%.0f..%.0f,%.0f", box.minimum.x, box.minimum.y, box.maximum.x, box.maximum.y)
           + suffix;
}

QString UIDriver::nodes(AppState& state)
{
    const Editor::GraphLayoutModel& graph = state.graph();
    const Editor::GraphSlice& slice = graph.slice();
    const QList<Editor::GraphNode>& all = graph.data().nodes;
    QStringList lines;
    for (qsizetype i = 0; i < slice.count(); ++i) {
        const int index = slice.nodes[i];
        // The number after "#" is the place in the slice, the one graphfocus and graphat take. A
        // skipped entry leaves a gap instead of shifting the numbers after it.
        if (index >= 0 && index < all.size())
            lines << u'#' + QString::number(i) + u' ' + line(all[index]);
    }
    const Editor::GraphPositions& positions = graph.positions();
    qsizetype bad = 0;
    // The largest distance from zero along either axis, not a diagonal: a point at (-300,120)
    // gives 300. Broken points are counted and kept out of it.
    double reach = 0;
    for (const Editor::GraphPoint& point : positions) {
        if (!GraphReports::isFinite(point)) {
            ++bad;
            continue;
        }
        reach = std::max({reach, std::abs(point.x), std::abs(point.y)});
    }
    const Editor::GraphExtent box = GraphReports::finiteExtent(positions);
    // "of" gives the size of the whole data against the lines listed. The sizes are cast because
    // %d reads an int, and the list sizes are wider.
    const QString header
        = QString::asprintf("graph nodes %d of %d extent %.0fx%.0f positions %d bad %d reach %.0f", int(lines.size()),
                            int(all.size()), box.width(), box.height(), int(positions.size()), int(bad), reach);
    return header + u'\n' + lines.join(u'\n');
}

QString UIDriver::line(const Editor::GraphNode& node)
{
    // An empty folder is written as "-", so the field never reads as blank.
    return Editor::rawValue(node.kind) + QStringLiteral(" \"") + node.title + QStringLiteral("\" folder=")
           + (node.folder.isEmpty() ? QStringLiteral("-") : node.folder) + QStringLiteral(" degree=")
           + QString::number(node.degree);
}

} // namespace Kelvo
