/*
 * Turns command-line arguments into existing items, and decides which folder and which note a
 * launch falls back on. Arguments become absolute paths first and are then checked on disk. The
 * folder choice gives up at the first condition that fails, so a caller gets either a folder that
 * passed them all or none. The last session's note is handed to a callback, not opened here.
 */
#include "Kelvo/Operations/LaunchArguments.h"

#include "Kelvo/State/OpenDocuments.h"

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace Kelvo::LaunchArguments {

namespace {

std::optional<QString> pathOf(const QString& argument, const QString& currentFolder)
{
    if (argument.startsWith(u'-') || argument.startsWith(QLatin1String("kelvo:"), Qt::CaseInsensitive))
        return std::nullopt;
    if (argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // Only a local file URL names something here; a remote host does not.
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            return std::nullopt;
        return url.toLocalFile();
    }
    QString path = argument;
    // Only the user's own home is expanded: "~/a.md" becomes the home path plus "/a.md", while
    // "~x/a.md" is taken as a relative path.
    if (path == u"~" || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // An empty argument would otherwise turn into the current folder itself.
    if (path.isEmpty())
        return std::nullopt;
    if (!path.startsWith(u'/'))
        path = currentFolder + u'/' + path;
    return path;
}

// The user's own, through any link (stat follows them): a regular file or
// a folder that only its owner may write to.
bool isOwnedByTheUser(const QString& path, bool folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || status.st_uid != ::getuid())
        return false;
    // Write permission is looked at for folders only: mode 0755 passes, 0775 fails on the group
    // bit.
    if (folder)
        return S_ISDIR(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return S_ISREG(status.st_mode);
}

} // namespace

QList<Platform::FileURL> existingItems(const QStringList& arguments, const QString& currentFolder)
{
    QList<Platform::FileURL> items;
    for (const QString& argument : arguments) {
        // An item named twice is listed twice.
        const auto path = pathOf(argument, currentFolder);
        // A dangling symbolic link names nothing that can be opened.
        if (path && QFileInfo::exists(*path))
            items << Platform::FileURL::fromPath(*path);
    }
    return items;
}

std::optional<Platform::FileURL> folderOfLaunchNote(const Editor::WorkspaceSession& session,
                                                    const QList<QUrl>& launchItems)
{
    const std::optional<QString>& sessionRoot = session.rootPath;
    // A session folder that has since been removed does not count as one to go back to.
    if (sessionRoot && QFileInfo(*sessionRoot).isDir())
        return std::nullopt;
    std::optional<QString> note;
    for (const QUrl& item : launchItems) {
        if (!item.isLocalFile())
            continue;
        const QFileInfo info(item.toLocalFile());
        if (info.isDir())
            return std::nullopt; // a folder named has the say
        // Later notes replace earlier ones, and the loop runs on because a folder may still
        // follow.
        if (info.isFile())
            note = info.absoluteFilePath();
    }
    if (!note || !Editor::MarkdownFile(Platform::FileURL::fromPath(*note)).isMarkdown()
        || !isOwnedByTheUser(*note, false))
        return std::nullopt;
    // The parent is taken before links are resolved, so a linked note counts as living where the
    // link lies. Home is resolved the same way below, so that the two paths can be compared.
    const Platform::FileURL folder
        = Platform::FileURL::fromPath(*note).deletingLastPathComponent().resolvingSymlinks().standardized();
    const QString home = Platform::FileURL::fromPath(QDir::homePath()).resolvingSymlinks().standardized().path();
    if (folder.path() == home || folder.path() == u"/" || !isOwnedByTheUser(folder.path(), true))
        return std::nullopt;
    // Each part of the path is tested, not just the last: "/srv/.old/notes" is refused because of
    // ".old".
    const QStringList names = folder.path().split(u'/', Qt::SkipEmptyParts);
    if (std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
            return name.startsWith(u'.') || Editor::WorkspaceTree::ignoredNames().contains(name);
        }))
        return std::nullopt;
    return folder;
}

void reopenSessionNote(const Editor::WorkspaceSession& session, const OpenDocuments& open,
                       const Editor::Workspace& workspace,
                       const std::function<void(const Platform::FileURL&)>& openNote)
{
    const std::optional<QString>& selected = session.selectedPath;
    if (!open.documents().isEmpty() || !selected)
        return;
    const Platform::FileURL note = Platform::FileURL::fromPath(*selected);
    // The note may have been deleted, or lie outside the folder now open, since the session was
    // saved.
    if (!QFileInfo(note.path()).isFile() || !workspace.contains(note))
        return;
    openNote(note);
}

} // namespace Kelvo::LaunchArguments
