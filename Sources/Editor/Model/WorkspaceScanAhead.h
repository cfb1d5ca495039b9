#pragma once

#include <Editor/Model/WorkspaceOrder.h>
#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>

#include <optional>

// A folder's tree scanned on the task pool ahead of its opening: a launch
// scans the folder it will open while its window is made and painted, and the
// workspace's next scan of that folder takes the tree instead of reading the
// folder on the main thread. One folder at a time; main thread only.
namespace Editor::WorkspaceScanAhead {

// The watcher starts only with the opening, so a tree scanned longer ago
// than this would miss changes: it is scanned again.
inline constexpr int lifetime = 5000; // milliseconds

// Starts scanning the folder (a folder that cannot be read is left to the
// opening, which reports it), replacing any scan held.
void start(const Platform::FileURL& folder);

// The tree scanned ahead for this standardized folder with this order,
// waiting for it if need be; none when the scan was for another folder, read
// another order or is too old. Any call drops the scan held: it serves the
// next scan only.
// `metLinks` learns what the scan's own did (see `WorkspaceTree::build`).
std::optional<WorkspaceNode> take(const Platform::FileURL& folder, const WorkspaceOrder& order,
                                  bool* metLinks = nullptr);

} // namespace Editor::WorkspaceScanAhead
