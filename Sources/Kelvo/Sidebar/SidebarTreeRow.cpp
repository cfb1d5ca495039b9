/*
 * Flattens the workspace's tree into the list of visible rows, depth first. The filter, selection
 * and expansion are read from the workspace and handed to a recursive walk that appends to one
 * shared list. The root folder gets no row of its own: its children start at depth 0 and name it
 * as their parent. Without a tree the list is empty.
 */
#include "Kelvo/Sidebar/SidebarTreeRow.h"

#include <Editor/Model/Workspace.h>

namespace Kelvo::SidebarTreeRows {

namespace {

// Holds references to the caller's predicate and list, so it must not outlive the flatten() call
// that creates it.
struct Walk {
    bool filtering;
    std::optional<QString> selection; // standardized path
    const std::function<bool(const Platform::FileURL&)>& isExpanded;
    QList<SidebarTreeRow>& rows;

    void walk(const QList<Editor::WorkspaceNode>& children, int depth, const Platform::FileURL& parent)
    {
        const qsizetype count = children.size();
        for (qsizetype i = 0; i < count; ++i) {
            const auto& node = children[i];
            SidebarTreeRow row;
            row.node = node;
            row.depth = depth;
            row.parent = parent;
            if (i + 1 < count)
                row.next = children[i + 1].url;
            row.isExpanded = node.isDirectory && (filtering || isExpanded(node.url));
            // Nodes hold standardized URLs already (no cleaning per row).
            row.isSelected = selection && node.url.path() == *selection;
            // Read before the append, which moves the row away.
            const bool descend = row.isExpanded;
            rows.append(std::move(row));
            if (descend)
                walk(node.children, depth + 1, node.url);
        }
    }
};

} // namespace

QList<SidebarTreeRow> flatten(const std::optional<Editor::WorkspaceNode>& tree, bool filtering,
                              const std::optional<Platform::FileURL>& selection,
                              const std::function<bool(const Platform::FileURL&)>& isExpanded)
{
    QList<SidebarTreeRow> rows;
    if (!tree)
        return rows;
    // The selection is standardized once here, so the walk can compare plain path strings.
    Walk walk{filtering, selection ? std::optional(selection->standardized().path()) : std::nullopt, isExpanded, rows};
    walk.walk(tree->children, 0, tree->url);
    return rows;
}

QList<SidebarTreeRow> rows(const Editor::Workspace& workspace)
{
    const bool filtering = !workspace.filter().isEmpty();
    return flatten(workspace.filteredTree(), filtering, workspace.selection(),
                   [&workspace](const Platform::FileURL& url) { return workspace.isExpanded(url); });
}

} // namespace Kelvo::SidebarTreeRows
