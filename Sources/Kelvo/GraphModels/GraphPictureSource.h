#pragma once

#include <Editor/Graph/GraphData.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <optional>

namespace Editor {
class GraphLayoutModel;
}

namespace Kelvo {

// What a graph picture is drawn from. Slice positions index both
// `graphSlice().nodes` and `positions()`; `positions()` may be shorter than
// the slice (before the first layout frame) and drawing reads only the
// positions it has. `changed` asks the canvas for a new frame.
class GraphPictureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const QList<Editor::GraphNode>& graphNodes() const = 0;
    virtual std::optional<Editor::GraphDragPoint> dragPoint() const { return std::nullopt; }
    virtual const Editor::GraphSlice& graphSlice() const = 0;
    virtual const Editor::GraphPositions& positions() const = 0;
    // The position itself and every position joined to it by an edge of the slice.
    virtual QSet<int> neighbours(int position) const = 0;

signals:
    void changed();
};

// The full graph screen's model as a picture source.
class GraphLayoutPicture final : public GraphPictureSource {
    Q_OBJECT

public:
    explicit GraphLayoutPicture(Editor::GraphLayoutModel* model, QObject* parent = nullptr);

    const QList<Editor::GraphNode>& graphNodes() const override;
    std::optional<Editor::GraphDragPoint> dragPoint() const override;
    const Editor::GraphSlice& graphSlice() const override;
    const Editor::GraphPositions& positions() const override;
    QSet<int> neighbours(int position) const override;

private:
    QPointer<Editor::GraphLayoutModel> m_model;
};

namespace GraphFrameBench {

// A frozen picture: drawn without a running layout, by the frame benchmark
// and the tests. It never announces a change; the positions may be moved.
class Picture final : public GraphPictureSource {
    Q_OBJECT

public:
    Picture(const Editor::GraphData& data, const Editor::GraphSlice& slice, Editor::GraphPositions positions,
            QObject* parent = nullptr);

    const QList<Editor::GraphNode>& graphNodes() const override { return m_nodes; }
    const Editor::GraphSlice& graphSlice() const override { return m_slice; }
    const Editor::GraphPositions& positions() const override { return m_positions; }
    void setPositions(Editor::GraphPositions positions) { m_positions = std::move(positions); }
    QSet<int> neighbours(int position) const override;
    const QList<QSet<int>>& neighbourSets() const { return m_neighbourSets; }

private:
    QList<Editor::GraphNode> m_nodes;
    Editor::GraphSlice m_slice;
    Editor::GraphPositions m_positions;
    QList<QSet<int>> m_neighbourSets;
};

} // namespace GraphFrameBench

} // namespace Kelvo
