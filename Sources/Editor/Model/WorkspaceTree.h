#pragma once

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Model/WorkspaceOrder.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace Editor {

// One node of the scanned folder tree. An item reached through a symbolic
// link keeps the link's own URL, never its target's.
struct WorkspaceNode {
    Platform::FileURL url;    // standardized
    bool isDirectory = false; // for a link: its target is a folder
    bool isSymbolicLink = false;
    QList<WorkspaceNode> children; // display order

    WorkspaceNode() = default;
    WorkspaceNode(const Platform::FileURL& url, bool isDirectory, bool isSymbolicLink = false,
                  QList<WorkspaceNode> children = {});

    const QString& id() const { return url.path(); }
    QString name() const { return url.lastPathComponent(); }
    MarkdownFile file() const { return MarkdownFile(url); }
    bool isLeaf() const { return !isDirectory; }
    bool hasChildren() const { return !children.isEmpty(); }
    // Every non-folder node below, depth first; empty for a note.
    QList<WorkspaceNode> descendantFiles() const;
    qsizetype fileCount() const;

    friend bool operator==(const WorkspaceNode&, const WorkspaceNode&) = default;
};

// The folder tree of a workspace: the scan and the pure queries on it.
namespace WorkspaceTree {

inline constexpr int defaultMaxDepth = 16;

// Names never shown, besides every name that begins with "." (Linux's
// hidden items). Compared exactly.
const QSet<QString>& ignoredNames();

// The scan. Links are followed only to learn whether their target is a
// folder; a linked folder below the root, a folder at the depth limit and a
// folder met again inside its own chain get no children. Folders are always
// kept, other files only when they are notes. Never fails: a folder that
// cannot be listed is shown empty. `metLinks`, when given, learns whether
// any symbolic link was met, listed or not.
WorkspaceNode build(const Platform::FileURL& root, int maxDepth = defaultMaxDepth, const WorkspaceOrder& order = {},
                    bool* metLinks = nullptr);

// Folders first, then by name the way the file manager sorts (case ignored,
// digits by value), names that sort equal by code unit.
QList<WorkspaceNode> sorted(QList<WorkspaceNode> nodes);

// Brings the tree (and `notes`, its files in order) to what `build` would
// give once the item at `from` has moved to `to` on disk, both below the
// root, under `order` as it now stands: only the item's subtree and its new
// parent's children are touched, the rest of the folder is not read. False,
// with nothing changed, when only a scan can tell: a symbolic link was met
// (`metLinks`, which the items read here add to), or a path lies outside.
bool relocate(WorkspaceNode& tree, QList<MarkdownFile>& notes, const Platform::FileURL& from,
              const Platform::FileURL& to, int maxDepth, const WorkspaceOrder& order, bool& metLinks);

// The tree cut down to the items whose names contain the query (trimmed of
// spaces and tabs, case ignored); the node unchanged for a blank query; none
// when nothing matches.
std::optional<WorkspaceNode> filtered(const WorkspaceNode& node, const QString& query);

// The first node of the subtree whose URL is the given one (standardized).
const WorkspaceNode* find(const Platform::FileURL& url, const WorkspaceNode& node);

// The chain of URLs from just below the node down to the item; empty for
// an item outside the node's folder or the node itself. Works on paths.
QList<Platform::FileURL> path(const Platform::FileURL& item, const WorkspaceNode& node);

// Plain note nodes in and below the node (the node itself for a note).
QList<WorkspaceNode> files(const WorkspaceNode& node);

// A folder's key in the manual order: its path below the root, "" for the
// root and for anything outside it.
QString orderKey(const Platform::FileURL& url, const Platform::FileURL& root);

} // namespace WorkspaceTree

// A folder of the workspace, as folder search and pickers list it.
struct WorkspaceFolder {
    QString name;
    QString relativePath;
    QString parent;        // the parent's relative path, "" at the top level
    Platform::FileURL url; // standardized
    int noteCount = 0;

    WorkspaceFolder() = default;
    WorkspaceFolder(const Platform::FileURL& url, const QString& relativePath, int noteCount);

    QString id() const { return relativePath.isEmpty() ? url.path() : relativePath; }

    // Every folder below the node (the node excluded), parent before its
    // subfolders, in display order.
    static QList<WorkspaceFolder> listing(const WorkspaceNode& node, const Platform::FileURL& root);

    friend bool operator==(const WorkspaceFolder&, const WorkspaceFolder&) = default;
};

} // namespace Editor
