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
    bool metLinks = false; // a symbolic link was listed or left out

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
                metLinks = metLinks || childKind.isSymbolicLink;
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

// A node's place among its siblings. A note is ordered by its name without
// the extension first, as the sidebar shows it: otherwise "Rules 9.md" sorts
// before "Rules.md" (a space before the dot). Names equal to the collator
// (differing in case only) go by code unit, so that the order never
// depends on the order the folder lists them in.
struct SortKey {
    bool isDirectory;
    QString shown;
    QString name;

    explicit SortKey(const WorkspaceNode& node)
        : isDirectory(node.isDirectory)
        , shown(node.isDirectory ? node.url.lastPathComponent()
                                 : node.url.deletingPathExtension().lastPathComponent())
        , name(node.url.lastPathComponent())
    {
    }

    friend bool operator<(const SortKey& a, const SortKey& b)
    {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        if (const int shown = Platform::Unicode::localizedStandardCompare(a.shown, b.shown); shown != 0)
            return shown < 0;
        if (const int name = Platform::Unicode::localizedStandardCompare(a.name, b.name); name != 0)
            return name < 0;
        return a.name < b.name;
    }
};

// Whether a scan lists an item of this name (its kind aside).
bool isListedName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !WorkspaceTree::ignoredNames().contains(name)
           && QFile::decodeName(QFile::encodeName(name)) == name;
}

QString parentPath(const QString& path)
{
    return Platform::FileURL(path).deletingLastPathComponent().path();
}

// A folder of the tree and its depth below the tree's root.
struct FolderAt {
    WorkspaceNode* node = nullptr;
    int depth = 0;

    // Whether the scan listed its children.
    bool listsChildren(int maxDepth) const
    {
        return node && node->isDirectory && (!node->isSymbolicLink || depth == 0) && depth < maxDepth;
    }
};

// Found by walking down one name at a time, comparing whole paths: no
// name is made on the way.
FolderAt folderAt(WorkspaceNode& tree, const QString& path)
{
    const QString& rootPath = tree.url.path();
    if (path == rootPath)
        return {&tree, 0};
    if (!Platform::isPathInside(path, rootPath) && rootPath != u'/')
        return {};
    WorkspaceNode* current = &tree;
    int depth = 0;
    qsizetype end = rootPath == u'/' ? 0 : rootPath.size(); // the slash before the next name
    while (end < path.size()) {
        end = path.indexOf(u'/', end + 1);
        if (end < 0)
            end = path.size();
        const QStringView wanted = QStringView(path).left(end);
        WorkspaceNode* next = nullptr;
        for (WorkspaceNode& child : current->children) {
            if (child.isDirectory && child.url.path() == wanted) {
                next = &child;
                break;
            }
        }
        if (!next)
            return {};
        current = next;
        ++depth;
    }
    return {current, depth};
}

// How many notes come before the item in the tree's depth-first order (the
// workspace's list of notes).
qsizetype notesBefore(const WorkspaceNode& tree, const QString& path)
{
    qsizetype count = 0;
    const WorkspaceNode* current = &tree;
    while (current) {
        const WorkspaceNode* next = nullptr;
        for (const WorkspaceNode& child : current->children) {
            const QString& childPath = child.url.path();
            if (childPath == path)
                return count;
            if (child.isDirectory && Platform::isPathInside(path, childPath)) {
                next = &child;
                break;
            }
            count += child.isDirectory ? child.fileCount() : 1;
        }
        current = next;
    }
    return count;
}

// A moved subtree given its new paths and depth, as a scan at its new place
// would list it: folders that reach the depth limit lose their children,
// folders that were at it are listed now.
struct Rebase {
    QString from;
    QString to;
    const Platform::FileURL& root;
    int maxDepth;
    const WorkspaceOrder& order;
    bool metLinks = false;

    void node(WorkspaceNode& node, int oldDepth, int newDepth)
    {
        node.url = Platform::FileURL(to + node.url.path().mid(from.size()));
        if (!node.isDirectory || node.isSymbolicLink)
            return;
        if (newDepth >= maxDepth) {
            node.children.clear();
            return;
        }
        if (oldDepth >= maxDepth) {
            Scan scan{maxDepth, order, {}};
            node = scan.node(node.url, {true, true, false}, newDepth, WorkspaceTree::orderKey(node.url, root));
            metLinks = metLinks || scan.metLinks;
            return;
        }
        for (WorkspaceNode& child : node.children)
            this->node(child, oldDepth + 1, newDepth + 1);
    }
};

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

WorkspaceNode build(const Platform::FileURL& root, int maxDepth, const WorkspaceOrder& order, bool* metLinks)
{
    const Platform::FileURL standardized = root.standardized();
    Scan scan{maxDepth, order, {}};
    const ItemKind kind = kindOf(standardized.systemPath());
    WorkspaceNode tree = scan.node(standardized, kind, 0, QString());
    if (metLinks)
        *metLinks = scan.metLinks;
    return tree;
}

QList<WorkspaceNode> sorted(QList<WorkspaceNode> nodes)
{
    // Keys are made once, not per comparison.
    QList<std::pair<SortKey, qsizetype>> keys;
    keys.reserve(nodes.size());
    for (qsizetype index = 0; index < nodes.size(); ++index)
        keys.append({SortKey(nodes[index]), index});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<WorkspaceNode> result;
    result.reserve(nodes.size());
    for (const auto& key : keys)
        result.append(std::move(nodes[key.second]));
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

bool relocate(WorkspaceNode& tree, QList<MarkdownFile>& notes, const Platform::FileURL& from,
              const Platform::FileURL& to, int maxDepth, const WorkspaceOrder& order, bool& metLinks)
{
    // A link may name the moved item from anywhere, or be left out of the
    // tree and come to name a folder now: only a scan can tell.
    if (metLinks)
        return false;
    const QString fromPath = from.standardized().path();
    const QString toPath = to.standardized().path();
    const QString& rootPath = tree.url.path();
    const auto isBelowRoot = [&](const QString& path) {
        return path != rootPath && (rootPath == u'/' || Platform::isPathInside(path, rootPath));
    };
    if (!isBelowRoot(fromPath) || !isBelowRoot(toPath) || Platform::isPathInside(toPath, fromPath)
        || Platform::isPathInside(fromPath, toPath))
        return false;
    const FolderAt oldParent = folderAt(tree, parentPath(fromPath));

    // Out of its old place, with its notes.
    std::optional<WorkspaceNode> moved;
    int oldDepth = 0;
    if (oldParent.listsChildren(maxDepth)) {
        QList<WorkspaceNode>& siblings = oldParent.node->children;
        for (qsizetype index = 0; index < siblings.size(); ++index) {
            if (siblings[index].url.path() != fromPath)
                continue;
            const qsizetype first = notesBefore(tree, fromPath);
            notes.remove(first, siblings[index].isDirectory ? siblings[index].fileCount() : 1);
            moved = siblings.takeAt(index);
            oldDepth = oldParent.depth + 1;
            break;
        }
    }

    // Into its new one, found again: taking the item out moved its siblings.
    const FolderAt parent = folderAt(tree, parentPath(toPath));
    const QString name = to.standardized().lastPathComponent();
    if (!parent.listsChildren(maxDepth) || !isListedName(name))
        return true;
    const int depth = parent.depth + 1;
    if (moved) {
        if (!moved->isDirectory && !isNoteName(name))
            return true;
        Rebase rebase{fromPath, toPath, tree.url, maxDepth, order};
        rebase.node(*moved, oldDepth, depth);
        metLinks = metLinks || rebase.metLinks;
    } else {
        // Not listed before (another kind of file, or under a name left out).
        const Platform::FileURL url(toPath);
        const ItemKind kind = kindOf(url.systemPath());
        metLinks = metLinks || kind.isSymbolicLink;
        if (!kind.readable || (!kind.isDirectory && !isNoteName(name)))
            return true;
        Scan scan{maxDepth, order, {}};
        moved = scan.node(url, kind, depth, orderKey(url, tree.url));
        metLinks = metLinks || scan.metLinks;
    }

    QList<WorkspaceNode>& siblings = parent.node->children;
    const QString key = orderKey(parent.node->url, tree.url);
    const QList<WorkspaceNode> added = files(*moved);
    if (const auto placed = order.folders.constFind(key); placed != order.folders.cend() && !placed->isEmpty()) {
        siblings.append(std::move(*moved));
        siblings = order.ordered(sorted(std::move(siblings)), key);
    } else {
        // Binary search: a large folder is not sorted again for one name.
        const SortKey movedKey(*moved);
        const auto at = std::upper_bound(siblings.cbegin(), siblings.cend(), movedKey,
                                         [](const SortKey& item, const WorkspaceNode& node) { return item < SortKey(node); });
        siblings.insert(at, std::move(*moved));
    }
    if (added.isEmpty())
        return true;
    const qsizetype first = notesBefore(tree, toPath);
    notes.insert(first, added.size(), MarkdownFile());
    for (qsizetype index = 0; index < added.size(); ++index)
        notes[first + index] = MarkdownFile(added[index].url);
    return true;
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
