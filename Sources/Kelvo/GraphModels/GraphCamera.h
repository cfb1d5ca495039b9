#pragma once

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>

#include <optional>

namespace Kelvo {

// Pan and zoom of a graph view: layout point p is drawn at
// zoom × p + offset + size / 2, so the identity camera puts the layout
// origin at the centre of the view.
struct GraphCamera {
    QSizeF offset{0, 0}; // view points
    double zoom = 1;     // view points per layout unit

    static GraphCamera identity() { return {}; }
    // The camera that shows the whole extent centred in a view of that size.
    static GraphCamera fitted(const Editor::GraphExtent& extent, QSizeF size, const Editor::GraphStyle& style);

    QPointF toView(Editor::GraphPoint point, QSizeF size) const
    {
        return {zoom * point.x + offset.width() + size.width() / 2,
                zoom * point.y + offset.height() + size.height() / 2};
    }
    Editor::GraphPoint toLayout(QPointF point, QSizeF size) const
    {
        return {(point.x() - size.width() / 2 - offset.width()) / zoom,
                (point.y() - size.height() / 2 - offset.height()) / zoom};
    }

    // Exact: the trace decides by equality whether a pan has been drawn.
    friend bool operator==(const GraphCamera& a, const GraphCamera& b)
    {
        return a.offset.width() == b.offset.width() && a.offset.height() == b.offset.height() && a.zoom == b.zoom;
    }
};

// Shared between a view's state and its canvas: the camera last drawn (after
// animation and the appearance growth) and whether the user has taken the
// camera over. Main thread only, so no lock.
class GraphCameraPresentation {
public:
    std::optional<GraphCamera> camera;
    bool isInteracting = false;
};

// The folder colour table of note nodes, by colour key (the last folder
// component, or the root's name for top-level notes).
namespace GraphColours {
QHash<QString, QColor> of(const QStringList& folders, const QString& rootName, const Editor::KelvoTheme& theme);
}

} // namespace Kelvo
