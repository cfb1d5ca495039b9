#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace Editor {

namespace {

struct ItemKind {
    bool readable = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
};

ItemKind kindOf(const QByteArray& path)
{
    ItemKind kind;
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return kind;
    kind.readable = true;
    kind.isSymbolicLink = S_ISLNK(info.st_mode);
    if (kind.isSymbolicLink) {
        struct stat target { };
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

// A node whose URL is already standardized: the scan appends plain names
// (never "." or "..") to a standardized folder, so cleaning again is waste.
WorkspaceNode plainNode(const Platform::FileURL& standardized, const ItemKind& kind)
{
    WorkspaceNode node;
    node.url = standardized;
    node.isDirectory = kind.isDirectory;
    node.isSymbolicLink = kind.isSymbolicLink;
    return node;
}

struct Scan {
    int maxDepth;
    const WorkspaceOrder& order;
    QSet<QString> visited; // the folders from the root down to the one being listed

    WorkspaceNode node(const Platform::FileURL& url, const ItemKind& kind, int depth, const QString& key)
    {
        WorkspaceNode result = plainNode(url, kind);
        if (!kind.isDirectory || depth >= maxDepth || (kind.isSymbolicLink && depth != 0))
            return result;
        const QString& folderPath = url.path();
        if (visited.contains(folderPath))
            return result;
        visited.insert(folderPath);

        const QByteArray encodedFolder = QFile::encodeName(folderPath);
        bool warnedUnreadable = false;
        if (DIR* folder = ::opendir(encodedFolder.constData())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (entry->d_name[0] == '.')
                    continue;
                const QString name = QFile::decodeName(entry->d_name);
                if (WorkspaceTree::ignoredNames().contains(name))
                    continue;
                // A name that is not UTF-8 does not survive the trip through
                // a text path: listed, it could be neither opened nor renamed
                // ("doesn't exist"). It is left out, untouched, and said once.
                if (QFile::encodeName(name) != QByteArray(entry->d_name)) {
                    if (!warnedUnreadable) {
                        std::fprintf(stderr, "kelvo: a file name in %s is not UTF-8; the sidebar leaves it out\n",
                                     encodedFolder.constData());
                        warnedUnreadable = true;
                    }
                    continue;
                }
                QByteArray childPath = encodedFolder;
                if (!childPath.endsWith('/'))
                    childPath += '/';
                childPath += entry->d_name;
                ItemKind childKind;
                if (entry->d_type == DT_DIR)
                    childKind = {true, true, false};
                else if (entry->d_type == DT_REG)
                    childKind = {true, false, false};
                else
                    childKind = kindOf(childPath);
                if (!childKind.isDirectory && !isNoteName(name))
                    continue;
                const QString childKey = key.isEmpty() ? name : key + u'/' + name;
                result.children.append(
                    node(Platform::FileURL(QFile::decodeName(childPath)), childKind, depth + 1, childKey));
            }
            ::closedir(folder);
        }
        result.children = order.ordered(WorkspaceTree::sorted(std::move(result.children)), key);
        visited.remove(folderPath);
        return result;
    }
};

void collectFiles(const WorkspaceNode& node, QList<WorkspaceNode>& files, bool plain)
{
    for (const auto& child : node.children) {
        if (child.isDirectory)
            collectFiles(child, files, plain);
        else
            files.append(plain ? plainNode(child.url, {true, false, false}) : child);
    }
}

bool isTrimmedQueryCharacter(char32_t c)
{
    return c == U' ' || c == U'\t';
}

// The workspace's own folder is kept only for what matches inside it: every note sits under it, so
// a query that happens to be part of its name would show an empty tree instead of "no matches".
std::optional<WorkspaceNode> filteredBy(const WorkspaceNode& node, const QString& needle, bool isWorkspaceRoot = false)
{
    const bool nameMatches
        = !isWorkspaceRoot && Platform::Unicode::lowercased(node.url.lastPathComponent()).contains(needle);
    if (!node.isDirectory)
        return nameMatches ? std::optional(node) : std::nullopt;
    WorkspaceNode kept = plainNode(node.url, {true, true, node.isSymbolicLink});
    for (const auto& child : node.children) {
        if (auto match = filteredBy(child, needle))
            kept.children.append(std::move(*match));
    }
    if (!kept.children.isEmpty() || nameMatches)
        return kept;
    return std::nullopt;
}

void listFolders(const WorkspaceNode& node, const Platform::FileURL& root, QList<WorkspaceFolder>& folders)
{
    for (const auto& child : node.children) {
        if (!child.isDirectory)
            continue;
        folders.append(
            WorkspaceFolder(child.url, WorkspaceFile::relativePathOf(child.url, root), int(child.fileCount())));
        listFolders(child, root, folders);
    }
}

} // namespace

WorkspaceNode::WorkspaceNode(const Platform::FileURL& url, bool isDirectory, bool isSymbolicLink,
                             QList<WorkspaceNode> children)
    : url(url.standardized())
    , isDirectory(isDirectory)
    , isSymbolicLink(isSymbolicLink)
    , children(std::move(children))
{
}

QList<WorkspaceNode> WorkspaceNode::descendantFiles() const
{
    QList<WorkspaceNode> files;
    if (isDirectory)
        collectFiles(*this, files, false);
    return files;
}

qsizetype WorkspaceNode::fileCount() const
{
    qsizetype count = 0;
    for (const auto& child : children)
        count += child.isDirectory ? child.fileCount() : 1;
    return isDirectory ? count : 0;
}

namespace WorkspaceTree {

const QSet<QString>& ignoredNames()
{
    static const QSet<QString> names{
        QStringLiteral(".git"),         QStringLiteral(".build"),      QStringLiteral(".swiftpm"),
        QStringLiteral("node_modules"), QStringLiteral("DerivedData"), QStringLiteral(".DS_Store"),
        QStringLiteral(".idea"),        QStringLiteral(".vscode"),     QStringLiteral("__pycache__"),
        QStringLiteral(".venv"),        QStringLiteral("venv"),        QStringLiteral("Pods"),
        QStringLiteral("dist"),         QStringLiteral("build"),
    };
    return names;
}

WorkspaceNode build(const Platform::FileURL& root, int maxDepth, const WorkspaceOrder& order)
{
    const Platform::FileURL standardized = root.standardized();
    Scan scan{maxDepth, order, {}};
    const ItemKind kind = kindOf(standardized.systemPath());
    return scan.node(standardized, kind, 0, QString());
}

QList<WorkspaceNode> sorted(QList<WorkspaceNode> nodes)
{
    // Names are taken once, not per comparison. A note is ordered by its
    // name without the extension first, as the sidebar shows it: otherwise
    // "Rules 9.md" sorts before "Rules.md" (a space before the dot).
    struct Key {
        QString shown;
        QString name;
        qsizetype index;
    };
    QList<Key> keys;
    keys.reserve(nodes.size());
    for (qsizetype index = 0; index < nodes.size(); ++index) {
        const Platform::FileURL& url = nodes[index].url;
        keys.append({nodes[index].isDirectory ? url.lastPathComponent() : url.deletingPathExtension().lastPathComponent(),
                     url.lastPathComponent(), index});
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        const bool aFolder = nodes[a.index].isDirectory;
        const bool bFolder = nodes[b.index].isDirectory;
        if (aFolder != bFolder)
            return aFolder;
        if (const int shown = Platform::Unicode::localizedStandardCompare(a.shown, b.shown); shown != 0)
            return shown < 0;
        return Platform::Unicode::localizedStandardCompare(a.name, b.name) < 0;
    });
    QList<WorkspaceNode> result;
    result.reserve(nodes.size());
    for (const Key& key : keys)
        result.append(std::move(nodes[key.index]));
    return result;
}

std::optional<WorkspaceNode> filtered(const WorkspaceNode& node, const QString& query)
{
    const QString needle = Platform::Unicode::lowercased(Platform::trimmed(query, isTrimmedQueryCharacter));
    if (needle.isEmpty())
        return node;
    return filteredBy(node, needle, true);
}

const WorkspaceNode* find(const Platform::FileURL& url, const WorkspaceNode& node)
{
    const QString path = url.standardized().path();
    const auto search = [&](const auto& self, const WorkspaceNode& current) -> const WorkspaceNode* {
        if (current.url.path() == path)
            return &current;
        for (const auto& child : current.children) {
            if (const WorkspaceNode* found = self(self, child))
                return found;
        }
        return nullptr;
    };
    return search(search, node);
}

QList<Platform::FileURL> path(const Platform::FileURL& item, const WorkspaceNode& node)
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

QList<WorkspaceNode> files(const WorkspaceNode& node)
{
    if (!node.isDirectory)
        return {node};
    QList<WorkspaceNode> result;
    collectFiles(node, result, true);
    return result;
}

QString orderKey(const Platform::FileURL& url, const Platform::FileURL& root)
{
    const QString path = url.standardized().path();
    QString prefix = root.standardized().path();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    if (!path.startsWith(prefix))
        return QString();
    return path.mid(prefix.size());
}

} // namespace WorkspaceTree

WorkspaceFolder::WorkspaceFolder(const Platform::FileURL& url, const QString& relativePath, int noteCount)
    : name(url.standardized().lastPathComponent())
    , relativePath(relativePath)
    , url(url.standardized())
    , noteCount(noteCount)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    parent = slash < 0 ? QString() : relativePath.left(slash);
    if (parent == u".")
        parent.clear();
}

QList<WorkspaceFolder> WorkspaceFolder::listing(const WorkspaceNode& node, const Platform::FileURL& root)
{
    QList<WorkspaceFolder> folders;
    listFolders(node, root, folders);
    return folders;
}

} // namespace Editor
