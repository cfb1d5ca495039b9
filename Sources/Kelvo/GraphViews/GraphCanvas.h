#pragma once

#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphPaintBackend.h"
#include "Kelvo/GraphModels/GraphPictureSource.h"

#include <Editor/Graph/GraphStyle.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

namespace Kelvo {

// The view that shows a graph picture: draws the source through the camera
// with `GraphRenderer`, and animates on the display clock the picture's
// appearance (a fade-in growing from 12% of the zoom), the cross-fade of the
// highlighted neighbourhood and camera moves the owner asks to animate.
// Takes no input: its owner's event view does. Frames are painted only in
// `paintEvent`, into a premultiplied image at the screen's pixel ratio, by
// the same `renderFrame` the tests and the benchmark call.
class GraphCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Rendering { raster, painter };

    explicit GraphCanvas(GraphPictureSource* source,
                         Platform::DisplayClockFactory clocks = Platform::ScreenDisplayClock::factory(),
                         QWidget* parent = nullptr);
    ~GraphCanvas() override;

    GraphPictureSource* source() const { return m_source; }

    void setStyle(const Editor::GraphStyle& style);
    const Editor::GraphStyle& style() const { return m_style; }
    void setColours(const QHash<QString, QColor>& colours);
    void setRootName(const QString& rootName);
    // A jump, or a spring of the given response and damping fraction.
    void setCamera(const GraphCamera& camera);
    void animateCamera(const GraphCamera& camera, double response = 0.48, double damping = 0.9);
    // The owner's camera (the target of a running spring).
    const GraphCamera& camera() const { return m_camera; }
    // The camera as the animation has it now.
    const GraphCamera& animatedCamera() const { return m_shownCamera; }
    void setHovered(std::optional<int> position);
    void setSelected(std::optional<int> position);
    void setFocused(std::optional<int> position);
    void setCentre(std::optional<int> position);
    void setMatches(const QSet<int>& matches);
    void setIsSearching(bool searching);
    void setAnimatesAppearance(bool animates);
    void setPresentation(std::shared_ptr<GraphCameraPresentation> presentation);
    void setReduceMotion(bool reduceMotion);

    // None while a search has matches; else the neighbourhood of the hovered
    // node, or of the focused one when nothing is hovered.
    std::optional<QSet<int>> highlight() const;
    double reveal() const { return m_reveal; }
    double blend() const { return m_blend; }
    const std::optional<QSet<int>>& previousHighlight() const { return m_previousHighlight; }
    bool isAnimating() const;

    // One frame at the image's size and pixel ratio. The image is made
    // Format_ARGB32_Premultiplied when it is not.
    void renderFrame(QImage& image, Rendering rendering = Rendering::raster);
    // One frame into any back end, for a view of the given size.
    void drawFrame(GraphPaintBackend& backend, QSizeF size);

    // The positions with the dragged node moved to its drag point.
    static Editor::GraphPositions underThePointer(const Editor::GraphPositions& positions,
                                                  const std::optional<Editor::GraphDragPoint>& dragPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Tween {
        double from = 0;
        double to = 1;
        double duration = 0;
        double elapsed = 0;
        bool running = false;
    };
    struct Spring {
        double value = 0;
        double velocity = 0;
        double target = 0;
    };

    void sourceChanged();
    void showIfReady();
    void refreshHighlight();
    void startClock();
    void tick(const Platform::DisplayClock::Frame& frame);
    void advance(double seconds);
    void inputChanged();

    QPointer<GraphPictureSource> m_source;
    std::unique_ptr<Platform::DisplayClock> m_clock;
    std::optional<Platform::DisplayClock::Duration> m_lastTick;

    Editor::GraphStyle m_style = Editor::GraphStyle::standard();
    QHash<QString, QColor> m_colours;
    QString m_rootName;
    GraphCamera m_camera;
    GraphCamera m_shownCamera;
    std::optional<int> m_hovered, m_selected, m_focused, m_centre;
    QSet<int> m_matches;
    bool m_isSearching = false;
    bool m_animatesAppearance = true;
    std::shared_ptr<GraphCameraPresentation> m_presentation;
    bool m_reduceMotion = false;

    double m_reveal = 0;
    double m_blend = 1;
    std::optional<QSet<int>> m_previousHighlight;
    std::optional<QSet<int>> m_lastHighlight;
    bool m_hadPositions = false;

    Tween m_revealTween;
    Tween m_blendTween;
    bool m_cameraSpringing = false;
    Spring m_springX, m_springY, m_springZoom;
    double m_stiffness = 0, m_damping = 0;

    QImage m_image;
};

// Ease-out timing (cubic Bézier 0, 0, 0.58, 1) of a progress 0…1.
double graphEaseOut(double progress);

} // namespace Kelvo
