/*
 * Supplies graph pictures from two sources: a live layout model, whose getters forward each call,
 * and a fixed copy of graph data. The live source holds its model weakly and answers with empty
 * values once the model has gone. The fixed one works out its neighbour sets once, in the
 * constructor.
 */
#include "Kelvo/GraphModels/GraphPictureSource.h"

#include <Editor/Graph/GraphLayoutModel.h>

namespace Kelvo {

namespace {
// The getters return references, so their fallbacks need storage that outlives the call.
const QList<Editor::GraphNode> noNodes;
const Editor::GraphSlice noSlice;
const Editor::GraphPositions noPositions;
} // namespace

GraphLayoutPicture::GraphLayoutPicture(Editor::GraphLayoutModel* model, QObject* parent)
    : GraphPictureSource(parent)
    , m_model(model)
{
    using Model = Editor::GraphLayoutModel;
    // Each of these model signals alters what is drawn, so all are passed on as one request for a
    // frame.
    for (auto signal : {&Model::dataChanged, &Model::sliceChanged, &Model::positionsChanged, &Model::dragPointChanged})
        connect(model, signal, this, &GraphPictureSource::changed);
}

const QList<Editor::GraphNode>& GraphLayoutPicture::graphNodes() const
{
    return m_model ? m_model->data().nodes : noNodes;
}

std::optional<Editor::GraphDragPoint> GraphLayoutPicture::dragPoint() const
{
    return m_model ? m_model->dragPoint() : std::nullopt;
}

const Editor::GraphSlice& GraphLayoutPicture::graphSlice() const
{
    return m_model ? m_model->slice() : noSlice;
}

const Editor::GraphPositions& GraphLayoutPicture::positions() const
{
    return m_model ? m_model->positions() : noPositions;
}

QSet<int> GraphLayoutPicture::neighbours(int position) const
{
    return m_model ? m_model->neighbours(position) : QSet<int>{position};
}

namespace GraphFrameBench {

Picture::Picture(const Editor::GraphData& data, const Editor::GraphSlice& slice, Editor::GraphPositions positions,
                 QObject* parent)
    : GraphPictureSource(parent)
    , m_nodes(data.nodes)
    , m_slice(slice)
    , m_positions(std::move(positions))
{
    // Edges name indices into the whole graph, while neighbours are kept by slice position: with
    // slice nodes {7, 3}, edge (7, 3) joins positions 0 and 1.
    QHash<int, int> positionOf;
    for (int i = 0; i < slice.nodes.size(); ++i)
        positionOf.insert(slice.nodes[i], i);
    m_neighbourSets.resize(slice.nodes.size());
    for (const Editor::GraphEdge& edge : slice.edges) {
        const auto a = positionOf.constFind(edge.first);
        const auto b = positionOf.constFind(edge.second);
        // An edge with an end outside the slice has no position to record.
        if (a == positionOf.constEnd() || b == positionOf.constEnd())
            continue;
        m_neighbourSets[*a].insert(*b);
        m_neighbourSets[*b].insert(*a);
    }
}

QSet<int> Picture::neighbours(int position) const
{
    if (position < 0 || position >= m_neighbourSets.size())
        return {position};
    QSet<int> result = m_neighbourSets[position];
    // Added on the copy, so the stored sets hold only what the edges gave.
    result.insert(position);
    return result;
}

} // namespace GraphFrameBench

} // namespace Kelvo
