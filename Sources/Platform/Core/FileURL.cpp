#include "Platform/Core/FileURL.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <climits>
#include <cstdlib>

namespace Platform {

namespace {

// The path without trailing slashes; the root keeps its one slash.
QStringView withoutTrailingSlashes(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    return view;
}

std::optional<QString> realPath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt; // kept as it stands, never cut short at the NUL
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

// Only a leading slash makes a path absolute here: QDir also takes Qt's
// resource paths (":name") as absolute, which name no file on disk.
bool isAbsolute(const QString& path)
{
    return path.startsWith(u'/');
}

QString madeAbsolute(const QString& path)
{
    if (path.isEmpty() || isAbsolute(path))
        return path;
    QString folder = QDir::currentPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + path;
}

} // namespace

FileURL::FileURL(const QString& path)
    : m_path(madeAbsolute(path))
{
}

std::optional<FileURL> FileURL::fromQUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!isAbsolute(path) || path.contains(QChar(u'\0')))
        return std::nullopt;
    return FileURL(path);
}

QByteArray FileURL::systemPath() const
{
    if (holdsNul())
        return {};
    return QFile::encodeName(m_path);
}

FileURL FileURL::standardized() const
{
    if (m_path.isEmpty())
        return {};
    return FileURL(QDir::cleanPath(m_path));
}

FileURL FileURL::resolvingSymlinks() const
{
    if (m_path.isEmpty())
        return {};
    // Resolve the longest prefix that exists (realpath also settles "..",
    // physically, inside it); the missing rest is appended and cleaned.
    const QStringList components = m_path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype count = components.size(); count >= 0; --count) {
        const QString prefix = u'/' + components.first(count).join(u'/');
        if (const auto resolved = realPath(prefix)) {
            const QStringList rest = components.sliced(count);
            if (rest.isEmpty())
                return FileURL(*resolved);
            return FileURL(QDir::cleanPath(*resolved + u'/' + rest.join(u'/')));
        }
    }
    return standardized();
}

QString FileURL::lastPathComponent() const
{
    const QStringView trimmed = withoutTrailingSlashes(m_path);
    if (trimmed == u"/")
        return QStringLiteral("/");
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

QStringList FileURL::pathComponents() const
{
    if (m_path.isEmpty())
        return {};
    QStringList components{QStringLiteral("/")};
    components += m_path.split(u'/', Qt::SkipEmptyParts);
    return components;
}

QString FileURL::pathExtension() const
{
    const QString name = lastPathComponent();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return name.sliced(dot + 1);
}

FileURL FileURL::deletingPathExtension() const
{
    const QString extension = pathExtension();
    if (extension.isEmpty())
        return *this;
    const QStringView trimmed = withoutTrailingSlashes(m_path);
    FileURL result;
    result.m_path = trimmed.chopped(extension.size() + 1).toString();
    return result;
}

FileURL FileURL::deletingLastPathComponent() const
{
    const QStringView trimmed = withoutTrailingSlashes(m_path);
    if (trimmed.isEmpty() || trimmed == u"/")
        return *this;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    FileURL result;
    result.m_path = slash <= 0 ? QStringLiteral("/") : trimmed.first(slash).toString();
    return result;
}

FileURL FileURL::appending(const QString& component) const
{
    QString path = m_path;
    if (!path.endsWith(u'/'))
        path += u'/';
    QStringView rest(component);
    while (rest.startsWith(u'/'))
        rest = rest.sliced(1);
    path += rest;
    FileURL result;
    result.m_path = path;
    return result;
}

QUrl FileURL::toQUrl() const
{
    if (m_path.isEmpty())
        return {};
    // Not QUrl::fromLocalFile: it reads a path starting with "//" as a host
    // and share, so "//notes" and "////notes" would come back as other places.
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setAuthority(QStringLiteral("")); // empty, not null: "file://" + path
    url.setPath(m_path);
    return url;
}

} // namespace Platform
