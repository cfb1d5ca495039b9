/*
 * Cuts the neighbourhood of a centre node out of the graph data, hands it to a layout runner and
 * publishes the positions that come back. An update stashes the old positions by node id, replaces
 * the data and rebuilds; the rebuild starts the runner from the remembered points or from a fresh
 * seed. Frames arrive on the main thread through receive, which checks their start number, stores
 * their positions and carries a released drag to its end. Slice, positions and drag index all
 * count by slice position, with the centre at 0.
 */
#include "Kelvo/GraphModels/LocalGraphModel.h"

#include <Editor/Graph/GraphForces.h>
#include <Editor/Graph/GraphLayoutModel.h>

#include <QtCore/QMetaObject>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <cmath>

namespace Kelvo {

LocalGraphModel::LocalGraphModel(QObject* parent)
    : LocalGraphModel(Platform::ScreenDisplayClock::factory(), parent)
{
}

LocalGraphModel::LocalGraphModel(Platform::DisplayClockFactory clocks, QObject* parent)
    : GraphPictureSource(parent)
    , m_runner(std::make_shared<Editor::GraphLayoutRunner>(std::move(clocks)))
{
    const QPointer<LocalGraphModel> model(this);
    m_runner->setOnFrame([model](const Editor::GraphFrame& frame) {
        // On the layout queue: the frame crosses to the main thread, and is
        // dropped there when the model has gone meanwhile.
        QMetaObject::invokeMethod(
            qApp ? static_cast<QObject*>(qApp) : nullptr,
            [model, frame] {
                if (model)
                    model->receive(frame);
            },
            Qt::QueuedConnection);
    });
}

LocalGraphModel::~LocalGraphModel()
{
    // The callback is removed before the stop, and frames already queued find the weak pointer
    // null.
    m_runner->setOnFrame({});
    m_runner->stop();
}

void LocalGraphModel::update(const Editor::GraphData& data, const std::optional<QString>& centre)
{
    m_centreID = centre;
    // Before the data goes: the old data turns positions into node ids.
    stash();
    m_data = data;
    emit changed();
    rebuild();
}

void LocalGraphModel::setDepth(int depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    emit depthChanged();
    rebuild();
}

void LocalGraphModel::rebuild()
{
    // Without a centre id, or with an id the data does not hold, the panel is emptied and the
    // runner stopped.
    const std::optional<int> centre = m_centreID ? m_data.position(*m_centreID) : std::nullopt;
    if (!centre) {
        m_runner->stop();
        // A queued frame with a nonzero start number no longer matches, so it cannot put positions
        // back beside the empty slice.
        m_layoutStart = 0;
        m_slice = Editor::GraphSlice::empty();
        emit sliceChanged();
        setPositions({});
        ++m_revision;
        emit revisionChanged();
        return;
    }
    // A depth below 1 has an empty neighbourhood: the centre alone shows.
    const Editor::GraphSlice hood = m_data.neighbourhood(*centre, m_depth);
    // The centre goes first because the pin below addresses it as position 0. With centre 7 and
    // neighbourhood {3, 7, 9} the slice becomes {7, 3, 9}.
    QList<int> nodes{*centre};
    for (int index : hood.nodes)
        if (index != *centre)
            nodes << index;
    m_slice = Editor::GraphSlice(std::move(nodes), hood.edges);
    emit sliceChanged();

    Editor::GraphPositions positions;
    positions.reserve(m_slice.count());
    bool remembered = true;
    for (int index : std::as_const(m_slice.nodes)) {
        // Looked up by id, since a node's index may differ between one set of data and the next.
        const auto found = m_previous.constFind(m_data.nodes[index].id);
        if (found == m_previous.cend()) {
            remembered = false;
            break;
        }
        positions << *found;
    }
    // One node new to the neighbourhood places all of them afresh, so the
    // picture never mixes an old arrangement with a spiral.
    if (!remembered)
        positions = Editor::GraphLayout::seed(int(m_slice.count()), 30.0, 300);
    // Set before the start, which takes its initial points from m_positions.
    setPositions(positions);
    m_layoutStart = m_runner->start(m_positions, m_slice.localEdges(), Editor::GraphForces::local(), 1.0);
    // Holds the centre at the layout origin while the other nodes arrange themselves around it.
    m_runner->pin(0, {0, 0}, 0.5, false);
    ++m_revision;
    emit revisionChanged();
}

void LocalGraphModel::stash()
{
    // Points and nodes pair up by position, so with unequal counts the earlier memory is kept. An
    // empty slice with no positions passes the test and clears it.
    if (m_slice.count() != m_positions.size())
        return;
    QHash<QString, Editor::GraphPoint> points;
    points.reserve(m_slice.count());
    for (int i = 0; i < m_slice.count(); ++i)
        points.insert(m_data.nodes[m_slice.nodes[i]].id, m_positions[i]);
    // Replaces the memory whole: ids from earlier neighbourhoods are not kept.
    m_previous = std::move(points);
}

void LocalGraphModel::pause()
{
    stash();
    m_runner->stop();
}

void LocalGraphModel::settleNow()
{
    m_runner->settle(900, 0.08);
    // Fetched directly, so the settled picture does not wait for a queued frame.
    setPositions(m_runner->snapshot());
    setIsSettling(false);
}

void LocalGraphModel::receive(const Editor::GraphFrame& frame)
{
    // A frame of a replaced start belongs to another slice.
    if (frame.start != m_layoutStart)
        return;
    setPositions(frame.positions);
    setIsSettling(!frame.settled);
    // A release is checked only here, so its wait is counted in accepted frames, not in time.
    if (m_releasingDrag)
        settleRelease(frame.positions);
}

bool LocalGraphModel::beginDrag(int index)
{
    if (index < 0 || index >= m_positions.size())
        return false;
    // Ends the wait of an earlier release; otherwise the next frames could clear the new drag's
    // point and unpin its node.
    m_releasingDrag = false;
    m_dragIndex = index;
    setDragPoint(Editor::GraphDragPoint{index, m_positions[index]});
    m_runner->pin(index, m_positions[index], 0.5, true);
    return true;
}

void LocalGraphModel::drag(int index, Editor::GraphPoint point)
{
    // Ignores moves for a node other than the one begun, moves after endDrag, and an index the
    // current positions no longer reach.
    if (m_dragIndex != index || index < 0 || index >= m_positions.size())
        return;
    setDragPoint(Editor::GraphDragPoint{index, point});
    // The node is moved in the published positions at once, without waiting for the runner's next
    // frame.
    Editor::GraphPositions positions = m_positions;
    positions[index] = point;
    setPositions(std::move(positions));
    m_runner->pin(index, point, 0.5, true);
}

void LocalGraphModel::endDrag()
{
    m_dragIndex.reset();
    // The drag point and the pin outlive the drag; settleRelease removes both. Without a drag
    // point there is nothing to wait for, so the pin goes immediately.
    m_releasingDrag = m_dragPoint.has_value();
    m_releaseFrames = 0;
    if (!m_dragPoint)
        m_runner->unpin();
}

void LocalGraphModel::settleRelease(const Editor::GraphPositions& positions)
{
    ++m_releaseFrames;
    // The node stays at its drag point until the layout has caught up with
    // the last pin, or for 31 frames at most.
    const bool waiting = m_dragPoint && m_dragPoint->index >= 0 && m_dragPoint->index < positions.size()
                         && (std::abs(positions[m_dragPoint->index].x - m_dragPoint->point.x) > releaseTolerance
                             || std::abs(positions[m_dragPoint->index].y - m_dragPoint->point.y) > releaseTolerance)
                         && m_releaseFrames < releaseFrameLimit;
    if (waiting)
        return;
    m_releasingDrag = false;
    setDragPoint(std::nullopt);
    m_runner->unpin();
}

std::optional<Editor::GraphNode> LocalGraphModel::node(int index) const
{
    if (index < 0 || index >= m_slice.count())
        return std::nullopt;
    // Two steps: slice position to node index, then node index to node.
    return m_data.nodes[m_slice.nodes[index]];
}

std::optional<Editor::GraphNode> LocalGraphModel::centre() const
{
    return m_centreID ? m_data.node(*m_centreID) : std::nullopt;
}

QSet<int> LocalGraphModel::neighbours(int position) const
{
    // The position itself is in the set even when it lies outside the slice or has no edges.
    QSet<int> result{position};
    if (position < 0 || position >= m_slice.count())
        return result;
    for (const Editor::GraphEdge& edge : m_slice.localEdges()) {
        if (edge.first == position)
            result.insert(edge.second);
        if (edge.second == position)
            result.insert(edge.first);
    }
    return result;
}

void LocalGraphModel::setPositions(Editor::GraphPositions positions)
{
    // Announced without comparing, so every accepted frame asks for a redraw even if no point
    // moved.
    m_positions = std::move(positions);
    emit positionsChanged();
    emit changed();
}

void LocalGraphModel::setIsSettling(bool settling)
{
    if (settling == m_isSettling)
        return;
    m_isSettling = settling;
    emit isSettlingChanged();
}

void LocalGraphModel::setDragPoint(std::optional<Editor::GraphDragPoint> point)
{
    // An unchanged point is not announced, which spares the canvas a redraw.
    if (point == m_dragPoint)
        return;
    m_dragPoint = point;
    emit dragPointChanged();
    emit changed();
}

} // namespace Kelvo
