#include <Editor/Model/WorkspaceTree.h>

#include <Editor/Model/MarkdownFile.h>

#include <Platform/Core/Unicode.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace Editor {

namespace {

struct ItemKind {
    bool exists = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
};

ItemKind kindOf(const QByteArray& path)
{
    ItemKind kind;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return kind;
    kind.exists = true;
    kind.isSymbolicLink = S_ISLNK(info.st_mode);
    if (kind.isSymbolicLink) {
        struct stat target {};
        kind.isDirectory = ::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    } else {
        kind.isDirectory = S_ISDIR(info.st_mode);
    }
    return kind;
}

bool isNoteName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    return MarkdownFile::markdownExtensions().contains(name.mid(dot + 1).toLower());
}

// Finder-like order: numbers by value, case ignored.
bool comesBefore(const WorkspaceNode& a, const WorkspaceNode& b)
{
    const QString first = a.url.lastPathComponent();
    const QString second = b.url.lastPathComponent();
    const int order = Platform::Unicode::localizedStandardCompare(first, second);
    return order != 0 ? order < 0 : first < second;
}

void arrange(QList<WorkspaceNode>& children, const QStringList& manual)
{
    std::sort(children.begin(), children.end(), comesBefore);
    if (manual.isEmpty())
        return;
    QList<WorkspaceNode> placed;
    placed.reserve(children.size());
    for (const QString& name : manual) {
        const auto found = std::find_if(children.begin(), children.end(),
                                        [&](const WorkspaceNode& child) { return child.url.lastPathComponent() == name; });
        if (found != children.end()) {
            placed.append(std::move(*found));
            children.erase(found);
        }
    }
    placed.append(std::move(children));
    children = std::move(placed);
}

WorkspaceNode build(const Platform::FileURL& url, const ItemKind& kind, int depth, int maxDepth, QSet<QString>& visited,
                    const WorkspaceOrder& order, const QString& key)
{
    WorkspaceNode result{url, kind.isDirectory, kind.isSymbolicLink, {}};
    if (!kind.isDirectory || depth >= maxDepth || (kind.isSymbolicLink && depth > 0))
        return result;
    const QString folderPath = url.path();
    if (visited.contains(folderPath))
        return result;
    visited.insert(folderPath);

    const QByteArray encodedFolder = QFile::encodeName(folderPath);
    if (DIR* folder = ::opendir(encodedFolder.constData())) {
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] == '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (WorkspaceTree::ignoredNames().contains(name))
                continue;
            QByteArray childPath = encodedFolder;
            if (!childPath.endsWith('/'))
                childPath += '/';
            childPath += entry->d_name;
            ItemKind childKind;
            if (entry->d_type == DT_DIR) {
                childKind = {true, true, false};
            } else if (entry->d_type == DT_REG) {
                childKind = {true, false, false};
            } else {
                childKind = kindOf(childPath);
                if (!childKind.exists)
                    continue;
            }
            if (!childKind.isDirectory && !isNoteName(name))
                continue;
            const QString childKey = key.isEmpty() ? name : key + u'/' + name;
            result.children.append(build(Platform::FileURL(QFile::decodeName(childPath)), childKind, depth + 1, maxDepth,
                                         visited, order, childKey));
        }
        ::closedir(folder);
    }
    arrange(result.children, order.folders.value(key));
    visited.remove(folderPath);
    return result;
}

void collectFiles(const WorkspaceNode& node, QList<WorkspaceNode>& files)
{
    if (!node.isDirectory) {
        files.append(WorkspaceNode{node.url.standardized(), false, false, {}});
        return;
    }
    for (const auto& child : node.children)
        collectFiles(child, files);
}

QString relativeTo(const Platform::FileURL& root, const Platform::FileURL& item)
{
    QString prefix = root.standardized().path();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    const QString path = item.standardized().path();
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

void listFolders(const WorkspaceNode& node, const Platform::FileURL& root, QList<WorkspaceFolder>& folders)
{
    for (const auto& child : node.children) {
        if (!child.isDirectory)
            continue;
        WorkspaceFolder folder;
        folder.name = child.url.lastPathComponent();
        folder.relativePath = relativeTo(root, child.url);
        const qsizetype slash = folder.relativePath.lastIndexOf(u'/');
        folder.parent = slash < 0 ? QString() : folder.relativePath.left(slash);
        if (folder.parent == u".")
            folder.parent.clear();
        folder.url = child.url.standardized();
        folder.noteCount = int(WorkspaceTree::files(child).size());
        folders.append(folder);
        listFolders(child, root, folders);
    }
}

} // namespace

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

QByteArray WorkspaceOrder::toJson() const
{
    QJsonObject object;
    for (auto it = folders.begin(); it != folders.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonDocument(QJsonObject{{QStringLiteral("folders"), object}}).toJson(QJsonDocument::Indented);
}

const QSet<QString>& WorkspaceTree::ignoredNames()
{
    static const QSet<QString> names{
        QStringLiteral(".git"), QStringLiteral(".build"), QStringLiteral(".swiftpm"), QStringLiteral("node_modules"),
        QStringLiteral("DerivedData"), QStringLiteral(".DS_Store"), QStringLiteral(".idea"), QStringLiteral(".vscode"),
        QStringLiteral("__pycache__"), QStringLiteral(".venv"), QStringLiteral("venv"), QStringLiteral("Pods"),
        QStringLiteral("dist"), QStringLiteral("build"),
    };
    return names;
}

WorkspaceNode WorkspaceTree::node(const Platform::FileURL& url, int depth, int maxDepth, QSet<QString>& visited,
                                  const WorkspaceOrder& order, const QString& key)
{
    const Platform::FileURL standardized = url.standardized();
    const ItemKind kind = kindOf(QFile::encodeName(standardized.path()));
    return build(standardized, kind, depth, maxDepth, visited, order, key);
}

QList<WorkspaceNode> WorkspaceTree::files(const WorkspaceNode& node)
{
    QList<WorkspaceNode> result;
    collectFiles(node, result);
    return result;
}

std::optional<WorkspaceNode> WorkspaceTree::filtered(const WorkspaceNode& node, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return node;
    const bool nameMatches = node.url.lastPathComponent().toLower().contains(needle);
    if (!node.isDirectory)
        return nameMatches ? std::optional(node) : std::nullopt;
    WorkspaceNode kept{node.url, node.isDirectory, node.isSymbolicLink, {}};
    for (const auto& child : node.children) {
        if (auto match = filtered(child, needle))
            kept.children.append(std::move(*match));
    }
    if (!kept.children.isEmpty() || nameMatches)
        return kept;
    return std::nullopt;
}

QList<Platform::FileURL> WorkspaceTree::path(const Platform::FileURL& item, const WorkspaceNode& node)
{
    const QString prefix = node.url.path() + u'/';
    QList<Platform::FileURL> chain;
    Platform::FileURL current = item.standardized();
    while (current.path().startsWith(prefix)) {
        chain.prepend(current);
        current = current.deletingLastPathComponent();
    }
    return chain;
}

QList<WorkspaceFolder> WorkspaceFolder::listing(const WorkspaceNode& node, const Platform::FileURL& root)
{
    QList<WorkspaceFolder> folders;
    listFolders(node, root, folders);
    return folders;
}

WorkspaceFile WorkspaceFile::make(const Platform::FileURL& url, const std::optional<Platform::FileURL>& root)
{
    WorkspaceFile file;
    file.url = url;
    file.name = url.deletingPathExtension().lastPathComponent();
    QString relative = url.lastPathComponent();
    if (root) {
        QString prefix = root->standardized().path();
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        const QString path = url.standardized().path();
        if (path.startsWith(prefix))
            relative = path.mid(prefix.size());
    }
    file.relativePath = relative;
    const qsizetype slash = relative.lastIndexOf(u'/');
    file.folder = slash < 0 ? QString() : relative.left(slash);
    return file;
}

} // namespace Editor
