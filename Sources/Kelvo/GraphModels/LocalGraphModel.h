#pragma once

#include "Kelvo/GraphModels/GraphPictureSource.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphLayoutRunner.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QHash>

#include <memory>
#include <optional>

namespace Kelvo {

// The open note's neighbourhood (one or two links out) cut from the built
// graph, laid out by a runner of its own and published frame by frame for
// the local graph panel. Remembers the last neighbourhood's positions by node
// id, so the same neighbourhood shown again does not jump, and carries the
// drag of a node. Main thread only; the runner's frames come over by a
// queued call that holds the model weakly, and only frames of the latest
// start are taken.
class LocalGraphModel final : public GraphPictureSource {
    Q_OBJECT

public:
    static constexpr int releaseFrameLimit = 31;
    static constexpr double releaseTolerance = 0.5;

    explicit LocalGraphModel(QObject* parent = nullptr);
    explicit LocalGraphModel(Platform::DisplayClockFactory clocks, QObject* parent = nullptr);
    ~LocalGraphModel() override;

    int depth() const { return m_depth; }
    const Editor::GraphSlice& slice() const { return m_slice; }
    bool isSettling() const { return m_isSettling; }
    qint64 revision() const { return m_revision; }
    const std::optional<QString>& centreID() const { return m_centreID; }
    const std::shared_ptr<Editor::GraphLayoutRunner>& runner() const { return m_runner; }

    void update(const Editor::GraphData& data, const std::optional<QString>& centre);
    // Rebuilds only when the depth changes.
    void setDepth(int depth);
    void rebuild();
    void stash();
    void pause();
    void settleNow();

    bool beginDrag(int index);
    void drag(int index, Editor::GraphPoint point);
    void endDrag();

    std::optional<Editor::GraphNode> node(int index) const;
    std::optional<Editor::GraphNode> centre() const;
    const QHash<QString, Editor::GraphPoint>& remembered() const { return m_previous; }

    // A frame of the runner, on the main thread; frames of an earlier start
    // are dropped. (Tests hand in their own.)
    void receive(const Editor::GraphFrame& frame);
    quint64 layoutStart() const { return m_layoutStart; }

    // The picture source.
    const QList<Editor::GraphNode>& graphNodes() const override { return m_data.nodes; }
    std::optional<Editor::GraphDragPoint> dragPoint() const override { return m_dragPoint; }
    const Editor::GraphSlice& graphSlice() const override { return m_slice; }
    const Editor::GraphPositions& positions() const override { return m_positions; }
    QSet<int> neighbours(int position) const override;

signals:
    void depthChanged();
    void positionsChanged();
    void sliceChanged();
    void isSettlingChanged();
    void dragPointChanged();
    void revisionChanged();

private:
    void settleRelease(const Editor::GraphPositions& positions);
    void setPositions(Editor::GraphPositions positions);
    void setIsSettling(bool settling);
    void setDragPoint(std::optional<Editor::GraphDragPoint> point);

    int m_depth = 1;
    Editor::GraphPositions m_positions;
    Editor::GraphSlice m_slice;
    bool m_isSettling = false;
    std::optional<Editor::GraphDragPoint> m_dragPoint;
    qint64 m_revision = 0;

    std::shared_ptr<Editor::GraphLayoutRunner> m_runner;
    Editor::GraphData m_data;
    std::optional<QString> m_centreID;
    std::optional<int> m_dragIndex;
    bool m_releasingDrag = false;
    int m_releaseFrames = 0;
    QHash<QString, Editor::GraphPoint> m_previous;
    quint64 m_layoutStart = 0; // frames of other starts belong to a replaced slice
};

} // namespace Kelvo
