#pragma once

#include "Editor/Graph/GraphData.h"
#include "Editor/Graph/GraphForces.h"
#include "Editor/Graph/GraphLayoutRunner.h"
#include "Editor/Graph/GraphSources.h"

#include <Platform/Core/Scheduler.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace Editor {

// Remembered node positions by node id, shared by the graph's models for the
// whole run. Safe from any thread; each call holds the lock alone.
class GraphPositionCache {
public:
    qsizetype count() const;
    std::optional<GraphPoint> position(const QString& id) const;
    void update(const QString& id, GraphPoint point);
    void merge(const QHash<QString, GraphPoint>& points);
    void clear();
    QHash<QString, GraphPoint> snapshot() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, GraphPoint> m_stored;
};

namespace GraphLayout {
// Start positions on a golden-angle spiral: point i at angle i × 2.39996…
// and radius step × √(i + 0.5), the step being `spacing` or seedRadius / √count.
GraphPositions seed(int count, std::optional<double> spacing, double seedRadius);
} // namespace GraphLayout

// The observable model behind the full graph screen: builds the graph from
// the workspace's sources off the main thread after a debounce, cuts the
// slice the filter shows, seeds it from remembered positions and publishes
// the layout's frames. Carries the user's drag of a node: pinned where the
// pointer holds it, handed back to the layout once it has caught up.
// Main thread only.
class GraphLayoutModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Editor::GraphData data READ data NOTIFY dataChanged)
    Q_PROPERTY(Editor::GraphSlice slice READ slice NOTIFY sliceChanged)
    Q_PROPERTY(Editor::GraphPositions positions READ positions NOTIFY positionsChanged)
    Q_PROPERTY(bool isBuilding READ isBuilding NOTIFY isBuildingChanged)
    Q_PROPERTY(bool isSettling READ isSettling NOTIFY isSettlingChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(Editor::GraphForces forces READ forces WRITE setForces NOTIFY forcesChanged)
    Q_PROPERTY(Editor::GraphFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(std::optional<Editor::GraphDragPoint> dragPoint READ dragPoint NOTIFY dragPointChanged)

public:
    static constexpr double defaultDebounce = 0.35;    // seconds from a sources update to its build
    static constexpr double dragFlushInterval = 0.012; // at most one layout frame per 12 ms during a drag
    static constexpr double dragHeat = 0.5;
    static constexpr double forcesHeat = 0.35;
    static constexpr double handBackTolerance = 0.5;
    static constexpr int handBackFrames = 31;

    // Without a builder the model makes its own GraphBuilder.
    explicit GraphLayoutModel(std::shared_ptr<GraphPositionCache> cache,
                              std::shared_ptr<GraphBuilding> builder = nullptr,
                              std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(),
                              Platform::DisplayClockFactory clocks = Platform::ScreenDisplayClock::factory(),
                              QObject* parent = nullptr);
    ~GraphLayoutModel() override;

    const GraphData& data() const { return m_data; }
    const GraphSlice& slice() const { return m_slice; }
    const GraphPositions& positions() const { return m_positions; }
    bool isBuilding() const { return m_isBuilding; }
    bool isSettling() const { return m_isSettling; }
    qint64 revision() const { return m_revision; }
    const GraphForces& forces() const { return m_forces; }
    void setForces(const GraphForces& forces);
    const GraphFilter& filter() const { return m_filter; }
    void setFilter(const GraphFilter& filter);
    void setFolder(const std::optional<QString>& folder);
    const std::optional<GraphDragPoint>& dragPoint() const { return m_dragPoint; }

    const std::shared_ptr<GraphPositionCache>& cache() const { return m_cache; }
    const std::shared_ptr<GraphLayoutRunner>& runner() const { return m_runner; }
    bool showsGraph() const { return m_showsGraph; }
    void setShowsGraph(bool shows);
    double debounce() const { return m_debounce; }
    void setDebounce(double seconds) { m_debounce = seconds; }
    qint64 framesReceived() const { return m_framesReceived; }
    double lastHandoverGap() const { return m_lastHandoverGap; }
    bool hasSources() const { return m_sources.has_value(); }

    // `inUse`: the graph screen is visible or a note is open.
    void update(const GraphSources& sources, bool inUse);
    // The sources are out of date and nothing shows the graph: they and the
    // graph built from them go, without the cost of gathering new ones.
    void dropSources();
    void scheduleBuild(double delay);
    void build();
    void resume();
    void pause();
    void settleNow();

    bool beginDrag(int index);
    void drag(int index, GraphPoint point);
    void endDrag();

    GraphExtent extent() const { return GraphExtent::enclosing(m_positions); }
    std::optional<GraphNode> node(int index) const;
    std::optional<QString> nodeID(int index) const;
    // The node and the slice positions joined to it by a shown edge.
    QSet<int> neighbours(int index) const;

signals:
    void dataChanged();
    void sliceChanged();
    void positionsChanged();
    void isBuildingChanged();
    void isSettlingChanged();
    void revisionChanged();
    void forcesChanged();
    void filterChanged();
    void dragPointChanged();

private:
    void build(quint64 request);
    void finishBuild(const GraphData& data, quint64 request);
    void rebuildSlice();
    void discardBuilt();
    GraphPositions seeds() const;
    void stashPositions();
    void stage(const GraphFrame& frame);
    void publish(const GraphFrame& frame);
    void flushHeld();
    void settleRelease(const GraphPositions& positions);
    void setIsBuilding(bool building);
    void setIsSettling(bool settling);
    void setDragPoint(const std::optional<GraphDragPoint>& point);

    GraphData m_data;
    GraphSlice m_slice;
    GraphPositions m_positions;
    bool m_isBuilding = false;
    bool m_isSettling = false;
    qint64 m_revision = 0;
    GraphForces m_forces;
    GraphFilter m_filter;
    std::optional<GraphDragPoint> m_dragPoint;

    std::shared_ptr<GraphPositionCache> m_cache;
    std::shared_ptr<GraphBuilding> m_builder;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    std::shared_ptr<GraphLayoutRunner> m_runner;
    std::optional<GraphSources> m_sources;
    // Of the unsaved texts left out of sources kept for no view.
    QHash<QString, size_t> m_waitingDigests;
    Platform::Cancellable m_buildRequest;
    quint64 m_requestNumber = 0; // a build's result counts only while its request is the latest
    bool m_buildSkipped = false; // a build fell due while another ran
    quint64 m_layoutStart = 0;   // frames of other starts belong to a replaced slice
    QStringList m_nodeIDs;
    std::optional<int> m_dragIndex;
    bool m_showsGraph = false;
    double m_debounce = defaultDebounce;
    qint64 m_framesReceived = 0;
    std::optional<GraphFrame> m_held;
    Platform::Cancellable m_flush;
    bool m_releasingDrag = false;
    qint64 m_releaseFrames = 0;
    double m_lastHandoverGap = 0;
};

} // namespace Editor
