#pragma once

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <optional>

namespace Editor {

struct WorkspaceNode;

// The manual sidebar order: for each folder (its key: the path relative to
// the root, "" for the root) the child names in the order the user placed
// them. Children never placed follow in the tree's own order.
struct WorkspaceOrder {
    static inline const QString directoryName = QStringLiteral(".kelvo");
    static inline const QString fileName = QStringLiteral("order.json");

    QMap<QString, QStringList> folders;

    static Platform::FileURL location(const Platform::FileURL& root);
    // The empty order when the file is missing or does not decode.
    static WorkspaceOrder load(const Platform::FileURL& root);
    // An empty order deletes the file instead of writing one.
    std::expected<void, Platform::FileSystemError> save(const Platform::FileURL& root) const;

    static std::optional<WorkspaceOrder> fromJson(const QByteArray& json);
    QByteArray toJson() const; // pretty-printed, keys sorted

    // Records every shown child as placed, with `name` before `sibling` (at
    // the end when the sibling is not shown).
    void place(const QString& name, const std::optional<QString>& sibling, const QString& folder,
               const QStringList& current);
    void rename(const QString& name, const QString& newName, const QString& folder);
    void remove(const QString& name, const QString& folder);
    // Moves the lists of a folder and of every folder below it.
    void retargetFolder(const QString& from, const QString& to);
    // Placed nodes first in list order, then the others as given.
    QList<WorkspaceNode> ordered(QList<WorkspaceNode> nodes, const QString& folder) const;

    friend bool operator==(const WorkspaceOrder&, const WorkspaceOrder&) = default;
};

} // namespace Editor
