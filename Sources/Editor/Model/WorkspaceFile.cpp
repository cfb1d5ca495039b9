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

} // namespace

WorkspaceFile::WorkspaceFile(const Platform::FileURL& url, const QString& relativePath)
    : relativePath(relativePath)
    , url(url.standardized())
{
    name = this->url.deletingPathExtension().lastPathComponent();
    folder = parentOf(relativePath);
}

WorkspaceFile::WorkspaceFile(const Platform::FileURL& url)
    : WorkspaceFile(url, url.standardized().lastPathComponent())
{
}

QString WorkspaceFile::relativePathOf(const Platform::FileURL& url, const Platform::FileURL& root)
{
    QString rootPath = root.standardized().path();
    const Platform::FileURL file = url.standardized();
    const QString path = file.path();
    // A sibling sharing the prefix ("/notes2" beside "/notes") is outside.
    if (!rootPath.endsWith(u'/'))
        rootPath += u'/';
    if (!path.startsWith(rootPath))
        return file.lastPathComponent();
    qsizetype start = rootPath.size();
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
