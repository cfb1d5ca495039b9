#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {

// One node of the scanned folder tree.
struct WorkspaceNode {
    Platform::FileURL url; // standardized
    bool isDirectory = false;
    bool isSymbolicLink = false;
    QList<WorkspaceNode> children; // display order

    friend bool operator==(const WorkspaceNode&, const WorkspaceNode&) = default;
};

// The manual sidebar order: for each folder (its path relative to the root,
// "" for the root) the child names in the order the user placed them.
struct WorkspaceOrder {
    QMap<QString, QStringList> folders;

    static std::optional<WorkspaceOrder> fromJson(const QByteArray& json);
    QByteArray toJson() const;

    friend bool operator==(const WorkspaceOrder&, const WorkspaceOrder&) = default;
};

// The folder tree of a workspace: building it from disk and the queries the
// model and the sidebar make of it.
class WorkspaceTree {
public:
    static constexpr int defaultMaxDepth = 16;

    // Names never shown, besides every name that begins with ".".
    static const QSet<QString>& ignoredNames();

    // The node of an item. Links are followed only to learn whether their
    // target is a folder; a linked folder below the root, a folder at the
    // maximum depth and a folder met again through a link cycle get no
    // children. Folders are always kept, files only when they are notes.
    // Never fails: a folder that cannot be listed counts as empty.
    static WorkspaceNode node(const Platform::FileURL& url, int depth, int maxDepth, QSet<QString>& visited,
                              const WorkspaceOrder& order, const QString& key);

    // Every file below a folder in tree order (the node itself for a file).
    static QList<WorkspaceNode> files(const WorkspaceNode& node);

    // The tree cut down to the items whose names contain the query (trimmed,
    // case-insensitive); the node unchanged for a blank query; none when
    // nothing matches.
    static std::optional<WorkspaceNode> filtered(const WorkspaceNode& node, const QString& query);

    // The chain of URLs from just below the node down to the item; empty for
    // an item outside the node's folder. Works on paths alone.
    static QList<Platform::FileURL> path(const Platform::FileURL& item, const WorkspaceNode& node);
};

// A folder of the workspace, as listed for pickers and menus.
struct WorkspaceFolder {
    QString name;
    QString relativePath;
    QString parent; // the parent's relative path, "" at the top level
    Platform::FileURL url;
    int noteCount = 0;

    // Every folder below the node (the node excluded), depth first in tree order.
    static QList<WorkspaceFolder> listing(const WorkspaceNode& node, const Platform::FileURL& root);

    friend bool operator==(const WorkspaceFolder&, const WorkspaceFolder&) = default;
};

// One note of the workspace.
struct WorkspaceFile {
    QString name;         // the file name without its extension
    QString relativePath; // from the root, extension included, "/"-separated
    QString folder;       // the relative parent folder, "" at the root
    Platform::FileURL url;

    static WorkspaceFile make(const Platform::FileURL& url, const std::optional<Platform::FileURL>& root);

    friend bool operator==(const WorkspaceFile&, const WorkspaceFile&) = default;
};

} // namespace Editor
