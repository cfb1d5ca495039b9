/*
 * Turns a chosen graph node into one AppState call according to its kind; a note without a file
 * does nothing.
 */
#include "Kelvo/GraphViews/GraphNodeActivation.h"

#include "Kelvo/State/AppState.h"

namespace Kelvo {

void activateGraphNode(AppState& state, const Editor::GraphNode& node)
{
    switch (node.kind) {
    case Editor::GraphNodeKind::note:
        if (node.file)
            state.open(node.file->url, true);
        break;
    case Editor::GraphNodeKind::tag:
        // A tag node without a tag value is selected by its title.
        state.selectTagFromEditor(node.tag.value_or(node.title));
        break;
    case Editor::GraphNodeKind::missing:
        state.openWikiLink(node.title, std::nullopt);
        break;
    }
}

} // namespace Kelvo
