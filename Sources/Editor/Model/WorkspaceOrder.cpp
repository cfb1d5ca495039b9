/*
 * Keeps the hand-made sidebar order as a map from a folder's key to its item names, stored as JSON
 * inside the workspace folder. Loading falls back to an empty order, and the editing methods
 * change just the map, so a caller has to save afterwards. Sorting then applies a folder's list to
 * the nodes found on disk, which makes outdated names harmless.
 */
#include <Editor/Model/WorkspaceOrder.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace Editor {

Platform::FileURL WorkspaceOrder::location(const Platform::FileURL& root)
{
    return root.appending(directoryName).appending(fileName);
}

// A file that leads outside the root, cannot be read or does not parse gives an empty order, so a
// damaged file never stops the workspace from opening.
WorkspaceOrder WorkspaceOrder::load(const Platform::FileURL& root)
{
    if (!Platform::FileSystem::liesInside(location(root), root))
        return WorkspaceOrder();
    const auto bytes = readWholeFile(location(root));
    if (!bytes)
        return WorkspaceOrder();
    return fromJson(*bytes).value_or(WorkspaceOrder());
}

std::expected<void, Platform::FileSystemError> WorkspaceOrder::save(const Platform::FileURL& root) const
{
    const Platform::FileURL file = location(root);
    // A ".kelvo" that is a link to another folder is not ours to write in.
    if (!Platform::FileSystem::liesInside(file, root))
        return std::unexpected(Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0,
                                                         file.deletingLastPathComponent().path()});
    // An empty order is stored as no file at all. ENOENT is accepted because the file may never
    // have been written.
    if (folders.isEmpty()) {
        if (::unlink(file.systemPath().constData()) != 0 && errno != ENOENT)
            return std::unexpected(Platform::FileSystemError::fromErrno(errno, file.path()));
        return {};
    }
    const Platform::FileURL folder = file.deletingLastPathComponent();
    if (!QDir().mkpath(folder.path()))
        return std::unexpected(Platform::FileSystemError{Platform::FileSystemError::Code::ioError, 0, folder.path()});
    if (const auto written = Platform::FileSystem::writeAtomically(file, toJson(), {.ownFile = true}); !written)
        return std::unexpected(written.error());
    return {};
}

// Takes the whole file or nothing: a single list that is not an array, or a name that is not a
// string, rejects it all.
std::optional<WorkspaceOrder> WorkspaceOrder::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue folders = document.object().value(QStringLiteral("folders"));
    if (!folders.isObject())
        return std::nullopt;
    WorkspaceOrder order;
    const QJsonObject object = folders.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QStringList names;
        for (const QJsonValue& name : it.value().toArray()) {
            if (!name.isString())
                return std::nullopt;
            names << name.toString();
        }
        order.folders.insert(it.key(), names);
    }
    return order;
}

// For one folder "a" this writes {"folders": {"a": ["x.md", "y.md"]}}, the same shape that
// fromJson expects.
QByteArray WorkspaceOrder::toJson() const
{
    QJsonObject object;
    for (auto it = folders.begin(); it != folders.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonDocument(QJsonObject{{QStringLiteral("folders"), object}}).toJson(QJsonDocument::Indented);
}

// Replaces the folder's list with the current names, the item moved before its sibling. With a, b,
// c and sibling a, placing c gives c, a, b.
void WorkspaceOrder::place(const QString& name, const std::optional<QString>& sibling, const QString& folder,
                           const QStringList& current)
{
    QStringList names = current;
    names.removeAll(name);
    // Looked up after the item was taken out, since its removal may shift the sibling. No sibling,
    // or an unknown one, gives -1 and the item goes last.
    const qsizetype at = sibling ? names.indexOf(*sibling) : -1;
    if (at >= 0)
        names.insert(at, name);
    else
        names.append(name);
    folders.insert(folder, names);
}

void WorkspaceOrder::rename(const QString& name, const QString& newName, const QString& folder)
{
    const auto found = folders.find(folder);
    if (found == folders.end())
        return;
    const qsizetype at = found->indexOf(name);
    if (at >= 0)
        (*found)[at] = newName;
}

void WorkspaceOrder::remove(const QString& name, const QString& folder)
{
    const auto found = folders.find(folder);
    if (found == folders.end())
        return;
    found->removeAll(name);
    // Dropping an emptied list lets the map become empty, which is when save deletes the file.
    if (found->isEmpty())
        folders.erase(found);
}

void WorkspaceOrder::retargetFolder(const QString& from, const QString& to)
{
    if (from == to)
        return;
    // The slash keeps "ab/c" from matching when "a" is moved, while "a/c" becomes "b/c" for a move
    // to "b".
    const QString prefix = from + u'/';
    QMap<QString, QStringList> moved;
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        QString key = it.key();
        if (key == from)
            key = to;
        else if (key.startsWith(prefix))
            key = to + u'/' + key.mid(prefix.size());
        // On a clash the moved folder's list wins: it is the one the user sees.
        if (key != it.key() || !moved.contains(key))
            moved.insert(key, it.value());
    }
    folders = std::move(moved);
}

// Listed nodes come first in list order, the others after them in the order they came in. Nodes a,
// b, c with the list c, x, a give c, a, b: x has no node and is passed over.
QList<WorkspaceNode> WorkspaceOrder::ordered(QList<WorkspaceNode> nodes, const QString& folder) const
{
    const auto found = folders.constFind(folder);
    if (found == folders.constEnd() || found->isEmpty())
        return nodes;
    QHash<QString, qsizetype> positions;
    positions.reserve(found->size());
    for (qsizetype index = 0; index < found->size(); ++index)
        if (!positions.contains(found->at(index))) // a repeated name keeps its first position
            positions.insert(found->at(index), index);

    QList<std::pair<qsizetype, WorkspaceNode>> placed;
    QList<WorkspaceNode> others;
    for (auto& node : nodes) {
        const auto position = positions.constFind(node.url.lastPathComponent());
        if (position != positions.constEnd())
            placed.append({*position, std::move(node)});
        else
            others.append(std::move(node));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<WorkspaceNode> result;
    result.reserve(placed.size() + others.size());
    for (auto& entry : placed)
        result.append(std::move(entry.second));
    result.append(std::move(others));
    return result;
}

} // namespace Editor
