#pragma once

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/MarkdownFileError.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>
#include <optional>

namespace Editor {

// One note of the open workspace, as links, tags, search and link
// maintenance name it. A plain value made from a scan; a rescan makes new
// records instead of changing old ones.
struct WorkspaceFile {
    QString name;          // the file name without its extension: the wiki-link name
    QString relativePath;  // from the root, extension included, "/"-separated
    QString folder;        // the relative parent folder, "" at the root
    Platform::FileURL url; // standardized

    WorkspaceFile() = default;
    // The relative path is stored as given.
    WorkspaceFile(const Platform::FileURL& url, const QString& relativePath);
    // A record whose relative path is the file name.
    explicit WorkspaceFile(const Platform::FileURL& url);

    // The path below the root; the file name for a URL outside the root or
    // the root itself.
    static QString relativePathOf(const Platform::FileURL& url, const Platform::FileURL& root);
    // One record under a root (by its relative path), or by its file name
    // without one.
    static WorkspaceFile make(const Platform::FileURL& url, const std::optional<Platform::FileURL>& root);
    // One record per URL, in the order given; nothing filtered or sorted.
    static QList<WorkspaceFile> listing(const QList<Platform::FileURL>& urls, const Platform::FileURL& root);

    // The identity in lists; equality compares all four fields.
    QString id() const { return relativePath.isEmpty() ? url.path() : relativePath; }
    QString displayName() const { return url.lastPathComponent(); }
    const QString& linkName() const { return name; }
    bool isMarkdown() const;
    MarkdownFile file() const { return MarkdownFile(url); }
    std::expected<QString, MarkdownFileError> read(bool downloadIfNeeded = false) const
    {
        return file().read(downloadIfNeeded);
    }

    friend bool operator==(const WorkspaceFile&, const WorkspaceFile&) = default;
};

size_t qHash(const WorkspaceFile& file, size_t seed = 0) noexcept;

} // namespace Editor
