#pragma once

#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>

#include <functional>

#include <optional>

namespace Editor {
class Workspace;
}

namespace Kelvo {

// One visible line of the file tree, flattened depth first: a folder's
// children follow it only while it is expanded (every listed folder is open
// while a filter is set).
struct SidebarTreeRow {
    Editor::WorkspaceNode node;
    int depth = 0;                         // 0 directly inside the workspace folder
    Platform::FileURL parent;              // the folder that holds the item
    std::optional<Platform::FileURL> next; // the following sibling; none for the last
    bool isExpanded = false;               // always false for a note
    bool isSelected = false;

    // The row's identity: the path of its item.
    const QString& id() const { return node.url.path(); }
    friend bool operator==(const SidebarTreeRow&, const SidebarTreeRow&) = default;
};

namespace SidebarTreeRows {

// The rows of a tree as the workspace lists it. `isExpanded` is asked for
// folders only while no filter is set.
QList<SidebarTreeRow> flatten(const std::optional<Editor::WorkspaceNode>& tree, bool filtering,
                              const std::optional<Platform::FileURL>& selection,
                              const std::function<bool(const Platform::FileURL&)>& isExpanded);

// The workspace's filtered tree, flattened.
QList<SidebarTreeRow> rows(const Editor::Workspace& workspace);

} // namespace SidebarTreeRows

} // namespace Kelvo
