#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace Platform {

// A location in the file system, held as an absolute path.
//
// Three forms of a location are kept apart on purpose, because the design
// keys different tables by different forms:
// - the path as held (`path()`): exactly what the caller gave, made absolute;
//   equality and hashing use this form;
// - standardized (`standardized()`): dot segments, doubled and trailing
//   slashes removed, symbolic links NOT resolved;
// - resolved (`resolvingSymlinks()`): symbolic links resolved on the longest
//   prefix that exists, the rest kept.
class FileURL {
public:
    FileURL() = default;
    // A relative path is taken relative to the current folder (not cleaned).
    explicit FileURL(const QString& path);

    static FileURL fromPath(const QString& path) { return FileURL(path); }
    // Only local absolute file URLs give a location, and none whose path
    // holds NUL ("file:///x/id_rsa%00.png").
    static std::optional<FileURL> fromQUrl(const QUrl& url);

    bool isEmpty() const { return m_path.isEmpty(); }
    const QString& path() const { return m_path; }

    // No file name can hold NUL, and a system call reads a path only up to
    // it: "/etc/passwd\0.png" would open /etc/passwd.
    bool holdsNul() const { return m_path.contains(QChar(u'\0')); }
    // The path as system calls take it. Empty for a path that holds NUL, so
    // that a call given it reaches no file at all (ENOENT).
    QByteArray systemPath() const;

    FileURL standardized() const;
    FileURL resolvingSymlinks() const;

    // The last component, ignoring a trailing slash; "/" for the root.
    QString lastPathComponent() const;
    // "/" followed by each component: "/a/b" gives ["/", "a", "b"].
    QStringList pathComponents() const;
    // The text after the last "." of the last component; empty when there is
    // none or when the only dot starts the name (".profile").
    QString pathExtension() const;
    FileURL deletingPathExtension() const;
    // The parent; the root stays the root. "/a/b/" gives "/a".
    FileURL deletingLastPathComponent() const;
    // Appends one or more components ("x" or "x/y"); a trailing slash of the
    // path as held is not doubled.
    FileURL appending(const QString& component) const;

    QUrl toQUrl() const;

    friend bool operator==(const FileURL&, const FileURL&) = default;

private:
    QString m_path;
};

// Whether the path is the folder's or lies below it, both as held
// ("/a/bc" is not inside "/a/b").
inline bool isPathInside(QStringView path, QStringView folder)
{
    return path == folder || (path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/');
}

inline size_t qHash(const FileURL& url, size_t seed = 0) noexcept
{
    return qHash(url.path(), seed);
}

} // namespace Platform

template <> struct std::hash<Platform::FileURL> {
    size_t operator()(const Platform::FileURL& url) const noexcept { return qHash(url.path()); }
};
