#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace Platform {
class TextView;
}

namespace Editor {

// Tells the diagram renderer what text of a view is on screen or within one
// screen of it (DiagramRenderer::setNearViewport), so that diagrams far from
// the viewport wait until it comes near. Updated once per turn of the event
// loop after a scroll, a resize, an arrived picture or a diagram put off.
// Lives as a child of the view; main thread only.
class DiagramViewport final : public QObject {
    Q_OBJECT

public:
    explicit DiagramViewport(Platform::TextView& view);
    ~DiagramViewport() override;

    // Recomputes now (tests; otherwise the coalesced update does it).
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();

    QPointer<Platform::TextView> m_view;
    bool m_scheduled = false;
};

} // namespace Editor
