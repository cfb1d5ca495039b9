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

QJsonObject WorkspaceFile::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("relativePath"), relativePath},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("url"), url.path()},
    };
}

std::optional<WorkspaceFile> WorkspaceFile::fromJson(const QJsonObject& object)
{
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue relativePath = object.value(QStringLiteral("relativePath"));
    const QJsonValue folder = object.value(QStringLiteral("folder"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!name.isString() || !relativePath.isString() || !folder.isString() || !url.isString()
        || !url.toString().startsWith(u'/'))
        return std::nullopt;
    // Stored fields come back as written, not re-derived.
    WorkspaceFile file;
    file.name = name.toString();
    file.relativePath = relativePath.toString();
    file.folder = folder.toString();
    file.url = Platform::FileURL(url.toString());
    return file;
}

size_t qHash(const WorkspaceFile& file, size_t seed) noexcept
{
    return qHashMulti(seed, file.name, file.relativePath, file.folder, file.url.path());
}

} // namespace Editor
