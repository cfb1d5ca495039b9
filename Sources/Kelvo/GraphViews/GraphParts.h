#pragma once

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Tags/TagIndex.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace Kelvo {

class OpenDocuments;

// What the graph screen and the local graph share, handed over by the shell
// (`graphParts` in ViewWiring.h): the built graph, the workspace and tags it
// is drawn from, the themes, the open notes (the active one is marked or
// centred), and what choosing a node does.
struct GraphParts {
    Editor::GraphLayoutModel& graph;
    Editor::Workspace& workspace;
    Editor::TagIndex& tags;
    Editor::ThemeLibrary& themes;
    const OpenDocuments& open;
    // A note opens, a tag is selected in the sidebar, a missing note is
    // followed as a wiki link.
    std::function<void(const Editor::GraphNode&)> activate;
    // The active note's node id, none for a note outside the folder.
    std::function<std::optional<QString>()> centreID;
};

} // namespace Kelvo
