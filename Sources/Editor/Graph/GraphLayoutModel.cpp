#include "Editor/Graph/GraphLayoutModel.h"

#include "Editor/Graph/GraphBuilder.h"

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QPointer>

#include <cmath>

namespace Editor {

// MARK: - GraphPositionCache

qsizetype GraphPositionCache::count() const
{
    std::lock_guard lock(m_lock);
    return m_stored.size();
}

std::optional<GraphPoint> GraphPositionCache::position(const QString& id) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_stored.constFind(id);
    if (found == m_stored.cend())
        return std::nullopt;
    return *found;
}

void GraphPositionCache::update(const QString& id, GraphPoint point)
{
    std::lock_guard lock(m_lock);
    m_stored.insert(id, point);
}

void GraphPositionCache::merge(const QHash<QString, GraphPoint>& points)
{
    if (points.isEmpty())
        return;
    std::lock_guard lock(m_lock);
    for (auto entry = points.cbegin(); entry != points.cend(); ++entry)
        m_stored.insert(entry.key(), entry.value());
}

void GraphPositionCache::clear()
{
    std::lock_guard lock(m_lock);
    m_stored.clear();
}

QHash<QString, GraphPoint> GraphPositionCache::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_stored;
}

// MARK: - Seeds

GraphPositions GraphLayout::seed(int count, std::optional<double> spacing, double seedRadius)
{
    if (count < 1)
        return {};
    constexpr double goldenAngle = 2.399963229728653; // π(3 − √5)
    const double step = spacing ? *spacing : seedRadius / std::sqrt(double(count));
    GraphPositions points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double angle = i * goldenAngle;
        const double radius = step * std::sqrt(i + 0.5);
        points.append({std::cos(angle) * radius, std::sin(angle) * radius});
    }
    return points;
}

// MARK: - GraphLayoutModel

GraphLayoutModel::GraphLayoutModel(std::shared_ptr<GraphPositionCache> cache, std::shared_ptr<GraphBuilding> builder,
                                   std::shared_ptr<Platform::Scheduler> scheduler, Platform::DisplayClockFactory clocks,
                                   QObject* parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_builder(builder ? std::move(builder) : std::make_shared<GraphBuilder>())
    , m_scheduler(std::move(scheduler))
    , m_runner(std::make_shared<GraphLayoutRunner>(std::move(clocks)))
{
    // Frames arrive on the layout queue; each moves to the main thread on its
    // own before it touches the model.
    m_runner->setOnFrame([model = QPointer<GraphLayoutModel>(this)](const GraphFrame& frame) {
        Platform::MainQueue::async([model, frame] {
            if (model)
                model->stage(frame);
        });
    });
}

GraphLayoutModel::~GraphLayoutModel()
{
    m_runner->setOnFrame({});
    m_runner->stop();
}

void GraphLayoutModel::setForces(const GraphForces& forces)
{
    const bool changed = forces != m_forces;
    m_forces = forces;
    emit forcesChanged();
    if (changed)
        m_runner->update(m_forces, forcesHeat);
}

void GraphLayoutModel::setFilter(const GraphFilter& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    rebuildSlice();
}

void GraphLayoutModel::setFolder(const std::optional<QString>& folder)
{
    GraphFilter filter = m_filter;
    filter.folder = folder;
    setFilter(filter);
}

void GraphLayoutModel::setShowsGraph(bool shows)
{
    if (shows == m_showsGraph)
        return;
    m_showsGraph = shows;
    if (shows)
        resume();
    else
        pause();
}

void GraphLayoutModel::resume()
{
    // Sources that arrived while nothing showed the graph left no data: they
    // are built now.
    if (m_data.isEmpty())
        scheduleBuild(0);
    else
        rebuildSlice();
}

void GraphLayoutModel::pause()
{
    stashPositions();
    m_runner->stop();
}

// MARK: Building

void GraphLayoutModel::update(const GraphSources& sources, bool inUse)
{
    // Nothing shows the graph: the sources wait for a view that needs them.
    // Building (and laying out) thousands of notes for no view costs a core
    // and hundreds of megabytes for minutes. The unsaved texts do not wait
    // with them: a view that comes gathers the sources again, and a long
    // note's text held here costs its size (or a copy on its next key).
    if (!inUse && !m_showsGraph) {
        const auto digestsOf = [](const QHash<QString, QString>& texts) {
            QHash<QString, size_t> digests;
            for (auto text = texts.cbegin(); text != texts.cend(); ++text)
                digests.insert(text.key(), qHash(text.value()));
            return digests;
        };
        GraphSources waiting;
        waiting.rootName = sources.rootName;
        waiting.files = sources.files;
        waiting.tags = sources.tags;
        QHash<QString, size_t> digests = digestsOf(sources.openDocuments);
        bool changed = true;
        if (m_sources) {
            const QHash<QString, size_t> before
                = m_sources->openDocuments.isEmpty() ? m_waitingDigests : digestsOf(m_sources->openDocuments);
            changed = m_sources->rootName != waiting.rootName || m_sources->files != waiting.files
                || m_sources->tags != waiting.tags || before != digests;
        }
        m_sources = std::move(waiting);
        m_waitingDigests = std::move(digests);
        if (changed)
            discardBuilt();
        return;
    }
    m_sources = sources;
    m_waitingDigests.clear();
    scheduleBuild(m_debounce);
}

void GraphLayoutModel::dropSources()
{
    if (!m_sources && m_data.isEmpty())
        return;
    m_sources.reset();
    m_waitingDigests.clear();
    discardBuilt();
}

void GraphLayoutModel::discardBuilt()
{
    // The graph built before is out of date: it goes, with any build
    // waiting or running for it, and the next view builds afresh.
    m_buildRequest.cancel();
    ++m_requestNumber;
    if (!m_data.isEmpty()) {
        m_data = GraphData();
        emit dataChanged();
        // The slice indexes the data: it goes with it, so no reader
        // looks up a node that is no longer there.
        rebuildSlice();
    }
}

void GraphLayoutModel::scheduleBuild(double delay)
{
    const quint64 request = ++m_requestNumber;
    m_buildRequest = m_scheduler->schedule(Platform::Scheduler::seconds(delay), [this, request] { build(request); });
}

void GraphLayoutModel::build()
{
    build(m_requestNumber);
}

void GraphLayoutModel::build(quint64 request)
{
    if (!m_sources || !m_builder)
        return;
    if (m_isBuilding) {
        // Remembered, not dropped: the running build's result will be stale,
        // so the latest sources are built once it ends.
        m_buildSkipped = true;
        return;
    }
    setIsBuilding(true);
    Platform::Background::start([builder = m_builder, sources = *m_sources, request, model = QPointer(this)] {
        GraphData data = builder->data(sources);
        Platform::MainQueue::async([model, data = std::move(data), request] {
            if (model)
                model->finishBuild(data, request);
        });
    });
}

void GraphLayoutModel::finishBuild(const GraphData& data, quint64 request)
{
    setIsBuilding(false);
    // A newer request replaced the one this build answers: its result is
    // dropped. So is the graph as it stands (an index update that changed
    // nothing the graph holds): a new slice would start the layout hot again,
    // minutes of a core for thousands of notes, and move nothing for good.
    if (request == m_requestNumber && data != m_data) {
        m_data = data;
        emit dataChanged();
        rebuildSlice();
    }
    if (std::exchange(m_buildSkipped, false))
        build(m_requestNumber);
}

// MARK: Slices and seeds

void GraphLayoutModel::rebuildSlice()
{
    stashPositions();
    m_slice = m_data.slice(m_filter);
    emit sliceChanged();
    m_nodeIDs.clear();
    m_nodeIDs.reserve(m_slice.count());
    for (int index : std::as_const(m_slice.nodes))
        m_nodeIDs.append(m_data.nodes[index].id);
    // The layout runs only while the graph shows; showing it again rebuilds
    // the slice and starts the layout from the remembered positions.
    // (Starts are numbered from 1: a hidden slice takes no frame.)
    m_layoutStart = m_showsGraph ? m_runner->start(seeds(), m_slice.localEdges(), m_forces, 1.0) : 0;
    ++m_revision;
    emit revisionChanged();
}

GraphPositions GraphLayoutModel::seeds() const
{
    const int count = int(m_nodeIDs.size());
    GraphPositions points = GraphLayout::seed(count, std::nullopt, 300);
    for (int i = 0; i < count; ++i) {
        if (const auto remembered = m_cache->position(m_nodeIDs[i]))
            points[i] = *remembered;
    }
    return points;
}

void GraphLayoutModel::stashPositions()
{
    if (m_nodeIDs.size() != m_positions.size())
        return;
    QHash<QString, GraphPoint> points;
    points.reserve(m_nodeIDs.size());
    for (qsizetype i = 0; i < m_nodeIDs.size(); ++i)
        points.insert(m_nodeIDs[i], m_positions[i]);
    m_cache->merge(points);
}

// MARK: Frames

void GraphLayoutModel::stage(const GraphFrame& frame)
{
    // A frame of a layout that a newer start replaced belongs to another
    // slice (other length, other ids).
    if (frame.start != m_layoutStart)
        return;
    if (!m_dragIndex) {
        m_held.reset();
        publish(frame);
        return;
    }
    m_held = frame;
    if (m_flush.isEmpty())
        m_flush = m_scheduler->schedule(Platform::Scheduler::seconds(dragFlushInterval), [this] { flushHeld(); });
}

void GraphLayoutModel::publish(const GraphFrame& frame)
{
    m_positions = frame.positions;
    emit positionsChanged();
    setIsSettling(!frame.settled);
    ++m_framesReceived;
    if (m_releasingDrag)
        settleRelease(m_positions);
}

void GraphLayoutModel::flushHeld()
{
    m_flush.cancel();
    if (auto held = std::exchange(m_held, std::nullopt))
        publish(*held);
}

void GraphLayoutModel::settleNow()
{
    m_runner->settle(900, 0.08);
    m_positions = m_runner->snapshot();
    emit positionsChanged();
    setIsSettling(false);
}

// MARK: Dragging

bool GraphLayoutModel::beginDrag(int index)
{
    if (index < 0 || index >= m_slice.count())
        return false;
    m_releasingDrag = false;
    m_dragIndex = index;
    const GraphPoint point = index < m_positions.size() ? m_positions[index] : GraphPoint{};
    setDragPoint(GraphDragPoint{index, point});
    m_runner->pin(index, point, dragHeat, true);
    return true;
}

void GraphLayoutModel::drag(int index, GraphPoint point)
{
    if (m_dragIndex != index)
        return;
    setDragPoint(GraphDragPoint{index, point});
    flushHeld();
    m_runner->pin(index, point, dragHeat, true);
}

void GraphLayoutModel::endDrag()
{
    m_dragIndex.reset();
    m_releasingDrag = m_dragPoint.has_value();
    m_releaseFrames = 0;
    flushHeld();
    if (!m_releasingDrag)
        m_runner->unpin();
}

// The let-go node stays pinned, and drawn at the drag point, until the
// published positions show it there (the runner applies pins a little
// later), or for at most 31 frames.
void GraphLayoutModel::settleRelease(const GraphPositions& positions)
{
    ++m_releaseFrames;
    const bool inside = m_dragPoint && m_dragPoint->index >= 0 && m_dragPoint->index < positions.size();
    if (inside && m_releaseFrames < handBackFrames) {
        const GraphPoint delta = positions[m_dragPoint->index] - m_dragPoint->point;
        if (std::abs(delta.x) > handBackTolerance || std::abs(delta.y) > handBackTolerance)
            return;
    }
    m_lastHandoverGap = inside ? (positions[m_dragPoint->index] - m_dragPoint->point).length() : 0;
    m_releasingDrag = false;
    setDragPoint(std::nullopt);
    m_runner->unpin();
}

// MARK: Queries

std::optional<GraphNode> GraphLayoutModel::node(int index) const
{
    if (index < 0 || index >= m_slice.count())
        return std::nullopt;
    return m_data.nodes.value(m_slice.nodes[index]);
}

std::optional<QString> GraphLayoutModel::nodeID(int index) const
{
    if (const auto found = node(index))
        return found->id;
    return std::nullopt;
}

QSet<int> GraphLayoutModel::neighbours(int index) const
{
    QSet<int> result{index};
    QHash<int, int> firstPosition; // node index to its first slice position
    firstPosition.reserve(m_slice.count());
    for (qsizetype position = m_slice.count() - 1; position >= 0; --position)
        firstPosition.insert(m_slice.nodes[position], int(position));
    for (const GraphEdge& edge : m_slice.edges) {
        const auto a = firstPosition.constFind(edge.first);
        const auto b = firstPosition.constFind(edge.second);
        if (a == firstPosition.cend() || b == firstPosition.cend())
            continue;
        if (*a == index)
            result.insert(*b);
        if (*b == index)
            result.insert(*a);
    }
    return result;
}

// MARK: Published fields

void GraphLayoutModel::setIsBuilding(bool building)
{
    if (building == m_isBuilding)
        return;
    m_isBuilding = building;
    emit isBuildingChanged();
}

void GraphLayoutModel::setIsSettling(bool settling)
{
    if (settling == m_isSettling)
        return;
    m_isSettling = settling;
    emit isSettlingChanged();
}

void GraphLayoutModel::setDragPoint(const std::optional<GraphDragPoint>& point)
{
    if (point == m_dragPoint)
        return;
    m_dragPoint = point;
    emit dragPointChanged();
}

} // namespace Editor
