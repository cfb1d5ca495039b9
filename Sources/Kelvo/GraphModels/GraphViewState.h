#pragma once

#include "Kelvo/GraphModels/GraphCamera.h"

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// The graph screen's state that outlives the screen: the camera, the hovered
// and focused nodes (slice positions), the search text, whether the filter
// panel shows, the one-shot requests to fit and to centre on the first
// match. Published fields announce every change; `cameraIsReaders` and
// `canvasSize` are plain (they cause no redraw). Main thread only.
class GraphViewState final : public QObject {
    Q_OBJECT

public:
    explicit GraphViewState(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    const GraphCamera& camera() const { return m_camera; }
    void setCamera(const GraphCamera& camera) { publish(m_camera, camera, &GraphViewState::cameraChanged); }
    std::optional<int> hovered() const { return m_hovered; }
    void setHovered(std::optional<int> hovered) { publish(m_hovered, hovered, &GraphViewState::hoveredChanged); }
    std::optional<int> focused() const { return m_focused; }
    void setFocused(std::optional<int> focused) { publish(m_focused, focused, &GraphViewState::focusedChanged); }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query) { publish(m_query, query, &GraphViewState::queryChanged); }
    bool showsFilters() const { return m_showsFilters; }
    void setShowsFilters(bool shows) { publish(m_showsFilters, shows, &GraphViewState::showsFiltersChanged); }
    bool wantsFit() const { return m_wantsFit; }
    void setWantsFit(bool wants) { publish(m_wantsFit, wants, &GraphViewState::wantsFitChanged); }
    bool wantsCentreOnMatch() const { return m_wantsCentreOnMatch; }
    void setWantsCentreOnMatch(bool wants)
    {
        publish(m_wantsCentreOnMatch, wants, &GraphViewState::wantsCentreOnMatchChanged);
    }

    // The user has taken the camera over: refits after relayouts stop until
    // the fit command.
    bool cameraIsReaders = false;
    // The drawing area's size at its last change (for the automation channel).
    QSizeF canvasSize{0, 0};

signals:
    void cameraChanged();
    void hoveredChanged();
    void focusedChanged();
    void queryChanged();
    void showsFiltersChanged();
    void wantsFitChanged();
    void wantsCentreOnMatchChanged();

private:
    template <typename Value> void publish(Value& field, const Value& value, void (GraphViewState::*signal)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*signal)();
    }

    GraphCamera m_camera;
    std::optional<int> m_hovered;
    std::optional<int> m_focused;
    QString m_query;
    bool m_showsFilters = false;
    bool m_wantsFit = false;
    bool m_wantsCentreOnMatch = false;
};

} // namespace Kelvo
