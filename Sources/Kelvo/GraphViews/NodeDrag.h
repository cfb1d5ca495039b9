#pragma once

#include <optional>

namespace Kelvo {

// The node the pointer holds on a graph view, with the steps the graph screen
// and the local graph panel share. `Model` pins a node (`beginDrag`), moves
// it (`drag`) and lets it go (`endDrag`).
template <typename Model> class NodeDrag {
public:
    explicit NodeDrag(Model& model)
        : m_model(model)
    {
    }

    const std::optional<int>& node() const { return m_node; }

    // One move of the pointer holding `position`: the first move of a drag
    // runs `takeCamera` (the reader moves the view now), the node is grabbed
    // once (`grabbed` runs then) and follows the pointer to `target`.
    template <typename Point, typename TakeCamera, typename Grabbed>
    void move(int position, Point target, TakeCamera&& takeCamera, Grabbed&& grabbed)
    {
        if (!m_node)
            takeCamera();
        if (m_node != position && m_model.beginDrag(position)) {
            m_node = position;
            grabbed(position);
        }
        m_model.drag(position, target);
    }

    // The pointer let go.
    void end()
    {
        m_node.reset();
        m_model.endDrag();
    }

    // A press that moved the node by less than the click threshold started a
    // drag: it ends before the click acts, so no node stays pinned.
    void endBeforeClick()
    {
        if (m_node)
            end();
    }

private:
    Model& m_model;
    std::optional<int> m_node;
};

} // namespace Kelvo
