#pragma once

#include "Kelvo/GraphViews/GraphParts.h"
#include "Kelvo/GraphViews/CameraFade.h"
#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphEventView.h"
#include "Kelvo/GraphViews/NodeDrag.h"

#include <Editor/Graph/GraphStyle.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace Editor {
class GraphLayoutModel;
struct GraphNode;
} // namespace Editor

namespace Kelvo {

class GraphCanvas;
class GraphFilterPanel;
class GraphFloatingSurface;
class GraphLayoutPicture;
class GraphNodeCard;
class GraphViewState;

// The whole workspace's relationship graph, shown in place of the editor
// while the graph is visible: the canvas, the event layer over it, the hover
// card, the search bar with the filters button, the zoom controls, the
// filter panel and the empty state, stacked in that order. It draws the
// state's graph model and its view state, refits the camera after each
// relayout until the user takes the camera over, and never starts or stops
// the layout itself (the state does, as the graph shows or hides).
class GraphScreen final : public QWidget {
    Q_OBJECT

public:
    // `openNote` is the toolbar's "Open a Note" (quick open).
    GraphScreen(const GraphParts& parts, GraphViewState& view, std::function<void()> openNote,
                Platform::DisplayClockFactory clocks = Platform::ScreenDisplayClock::factory(),
                QWidget* parent = nullptr);
    ~GraphScreen() override;

    Editor::GraphLayoutModel& graph() const { return m_graph; }
    GraphViewState& view() const { return m_view; }
    GraphCanvas& canvas() const { return *m_canvas; }
    GraphEventView& events() const { return *m_events; }
    GraphNodeCard& card() const { return *m_card; }
    QLineEdit& searchField() const { return *m_search; }
    GraphFilterPanel* filterPanel() const { return m_filterPanel; }
    QWidget& emptyState() const { return *m_empty; }
    const std::optional<int>& dragging() const { return m_drag.node(); }
    double cameraOpacity() const { return m_cameraFade->opacity(); }
    const std::shared_ptr<GraphCameraPresentation>& presentation() const { return m_presentation; }

    // Camera operations.
    GraphCamera visibleCamera() const;
    void takeCamera();
    void zoom(double factor, QPointF anchor);
    void fit();
    void centre(int position);
    void step(int delta);
    void refit();
    void fitCommand();

    // Pointer, keys and search.
    std::optional<int> nodeAt(QPointF point) const;
    void activate(int position);
    QList<int> orderedMatches() const;
    std::optional<int> selectedPosition() const;
    // The hover card's centre for the hovered node; none when no card shows.
    std::optional<QPointF> cardCentre() const;

    QSizeF drawingSize() const { return QSizeF(size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void layoutLayers();
    void wireCallbacks();
    void applyStyle();
    void refreshMatches();
    void refreshSelected();
    void refreshEmptyState();
    void placeCard();
    void setCameraAnimated(const GraphCamera& camera, double response, double damping);
    QToolButton* control(const QString& title, const QString& symbol, const QString& identifier);
    QColor colour(const Editor::GraphNode& node) const;
    QString rootName() const;
    bool reduceMotion() const;

    GraphParts m_parts;
    std::function<void()> m_openNote;
    Editor::GraphLayoutModel& m_graph;
    GraphViewState& m_view;
    GraphLayoutPicture* m_picture;
    GraphCanvas* m_canvas;
    GraphEventView* m_events;
    GraphNodeCard* m_card;
    GraphFloatingSurface* m_searchSurface = nullptr;
    GraphFloatingSurface* m_filtersSurface = nullptr;
    GraphFloatingSurface* m_zoomSurface = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_filtersButton = nullptr;
    QLabel* m_searchIcon = nullptr;
    GraphFilterPanel* m_filterPanel = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyImage = nullptr;
    QLabel* m_emptyText = nullptr;

    Editor::GraphStyle m_style;
    QHash<QString, QColor> m_colours;
    NodeDrag<Editor::GraphLayoutModel> m_drag;
    std::shared_ptr<GraphCameraPresentation> m_presentation = std::make_shared<GraphCameraPresentation>();
    CameraFade* m_cameraFade = nullptr;
    // How the next camera change of the view state is shown: a spring of
    // this response and damping, or a jump when none.
    std::optional<std::pair<double, double>> m_cameraAnimation;
};

} // namespace Kelvo
