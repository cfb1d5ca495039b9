#pragma once

#include "Kelvo/GraphViews/GraphParts.h"
#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/NodeDrag.h"

#include <Editor/Graph/GraphStyle.h>
#include <Platform/Display/DisplayClock.h>

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace Kelvo {

class CameraFade;

class GraphCanvas;
class GraphEventView;
class GraphFloatingSurface;
class LocalGraphModel;

// The open note's neighbourhood at the foot of the editor side column: a
// header with the title and a one-or-two-layer switch, then the picture
// with its event layer and a caption of the hovered node. Feeds the local
// model with the built graph and the open note while it shows, and stops
// its layout when hidden. The camera follows the model (fitting on every
// rebuild and whenever the layout rests) until the user pans, zooms or drags.
class LocalGraphPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int preferredHeight = 230;

    // `setShown` tells whether the panel shows, so the graph is kept built for it.
    LocalGraphPanel(const GraphParts& parts, LocalGraphModel& model, std::function<void(bool)> setShown,
                    Platform::DisplayClockFactory clocks = Platform::ScreenDisplayClock::factory(),
                    QWidget* parent = nullptr);
    ~LocalGraphPanel() override;

    LocalGraphModel& model() const { return m_model; }
    GraphCanvas& canvas() const { return *m_canvas; }
    GraphEventView& events() const { return *m_events; }
    QWidget& pictureArea() const { return *m_area; }
    QLabel& emptyText() const { return *m_empty; }
    QToolButton& depthButton(int depth) const { return depth == 2 ? *m_twoLayers : *m_oneLayer; }
    QWidget& hoverLine() const;
    QString hoverTitle() const;

    const GraphCamera& camera() const { return m_camera; }
    std::optional<int> hovered() const { return m_hovered; }
    std::optional<int> focused() const { return m_focused; }
    std::optional<int> dragging() const { return m_drag.node(); }
    bool cameraIsReaders() const { return m_cameraIsReaders; }
    const std::shared_ptr<GraphCameraPresentation>& presentation() const { return m_presentation; }
    const Editor::GraphStyle& style() const { return m_style; }

    // The panel's drawing style: the standard one with smaller nodes, few
    // labels (the centre's neighbours only) and a tighter fit.
    static Editor::GraphStyle localStyle(const Editor::GraphStyle::Palette& palette);

    GraphCamera visibleCamera() const;
    void start();
    void fit();
    void zoom(double factor, QPointF point);
    void pan(QSizeF delta);
    std::optional<int> nodeAt(QPointF point) const;
    void step(int delta);
    void activate(int position);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateModel();
    void takeCamera();
    void setCamera(const GraphCamera& camera);
    void applyStyle();
    void refreshPicture();
    void refreshHover();
    void wireCallbacks();
    QSizeF areaSize() const;
    QString rootName() const;

    GraphParts m_parts;
    std::function<void(bool)> m_setShown;
    LocalGraphModel& m_model;
    QToolButton* m_oneLayer;
    QToolButton* m_twoLayers;
    QWidget* m_area;
    GraphCanvas* m_canvas;
    GraphEventView* m_events;
    GraphFloatingSurface* m_hoverLine;
    QLabel* m_hoverTitle;
    QLabel* m_hoverFolder;
    QLabel* m_empty;
    QLabel* m_title;

    Editor::GraphStyle m_style;
    GraphCamera m_camera;
    std::optional<int> m_hovered;
    std::optional<int> m_focused;
    NodeDrag<LocalGraphModel> m_drag;
    std::shared_ptr<GraphCameraPresentation> m_presentation = std::make_shared<GraphCameraPresentation>();
    CameraFade* m_cameraFade = nullptr;
    bool m_cameraIsReaders = false;
};

} // namespace Kelvo
