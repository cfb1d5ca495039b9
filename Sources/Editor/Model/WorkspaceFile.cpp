#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QHashFunctions>

namespace Editor {

namespace {

// "a/b/c.md" gives "a/b"; "c.md" gives "".
QString parentOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    QString parent = relativePath.left(slash);
    return parent == u"." ? QString() : parent;
}

// Whether cleaning would leave the absolute path as it is: no empty, "." or
// ".." component and no trailing slash. Scans are made of such paths, and a
// folder of 10,000 notes gives 10,000 records at each rescan.
bool isStandardized(QStringView path)
{
    if (!path.startsWith(u'/'))
        return false;
    if (path.size() == 1)
        return true;
    qsizetype start = 1;
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView component = path.sliced(start, end - start);
        if (component.isEmpty() || component == u"." || component == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

Platform::FileURL standardizedURL(const Platform::FileURL& url)
{
    return isStandardized(url.path()) ? url : url.standardized();
}

// The file name without its extension, as deletingPathExtension() and
// lastPathComponent() give it, from a standardized path in one allocation.
QString nameOf(const QString& path)
{
    if (path == u"/")
        return path;
    QStringView name = QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);
    return name.toString();
}

} // namespace

WorkspaceFile::WorkspaceFile(const Platform::FileURL& url, const QString& relativePath)
    : relativePath(relativePath)
    , url(standardizedURL(url))
{
    name = nameOf(this->url.path());
    folder = parentOf(relativePath);
}

WorkspaceFile::WorkspaceFile(const Platform::FileURL& url)
    : WorkspaceFile(url, standardizedURL(url).lastPathComponent())
{
}

QString WorkspaceFile::relativePathOf(const Platform::FileURL& url, const Platform::FileURL& root)
{
    const QString rootPath = standardizedURL(root).path();
    const Platform::FileURL file = standardizedURL(url);
    const QString& path = file.path();
    qsizetype start = rootPath.size();
    // A sibling sharing the prefix ("/notes2" beside "/notes") is outside.
    if (!path.startsWith(rootPath) || (!rootPath.endsWith(u'/') && (start >= path.size() || path[start] != u'/')))
        return file.lastPathComponent();
    while (start < path.size() && path[start] == u'/')
        ++start;
    if (start >= path.size())
        return file.lastPathComponent();
    return path.mid(start);
}

WorkspaceFile WorkspaceFile::make(const Platform::FileURL& url, const std::optional<Platform::FileURL>& root)
{
    return root ? WorkspaceFile(url, relativePathOf(url, *root)) : WorkspaceFile(url);
}

QList<WorkspaceFile> WorkspaceFile::listing(const QList<Platform::FileURL>& urls, const Platform::FileURL& root)
{
    QList<WorkspaceFile> files;
    files.reserve(urls.size());
    for (const auto& url : urls)
        files.append(WorkspaceFile(url, relativePathOf(url, root)));
    return files;
}

bool WorkspaceFile::isMarkdown() const
{
    return MarkdownFile::markdownExtensions().contains(url.pathExtension().toLower());
}

size_t qHash(const WorkspaceFile& file, size_t seed) noexcept
{
    return qHashMulti(seed, file.name, file.relativePath, file.folder, file.url.path());
}

} // namespace Editor
