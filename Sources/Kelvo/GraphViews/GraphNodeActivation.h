#pragma once

#include <Editor/Graph/GraphData.h>

namespace Kelvo {

class AppState;

// What choosing a node does, in the graph screen and the local graph alike:
// a note opens, a tag is selected in the sidebar, a missing note is followed
// as a wiki link.
void activateGraphNode(AppState& state, const Editor::GraphNode& node);

} // namespace Kelvo
