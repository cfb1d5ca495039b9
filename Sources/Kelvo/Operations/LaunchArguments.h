#pragma once

#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceSession.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace Kelvo {
class OpenDocuments;
}

// What a launch opens: the items a command line names, and the note of the
// last session.
namespace Kelvo::LaunchArguments {

// The existing items named by the arguments (the program's own path left
// out), in argument order. An argument beginning with "-" is dropped, and
// nothing else counts as an option, so an option's value is taken as a path.
// A "kelvo:" link is left to the link queue; a "file://" URL stands for its
// path; a leading "~" is the home folder; a relative path is taken in
// `currentFolder`. Names of nothing are dropped silently.
QList<Platform::FileURL> existingItems(const QStringList& arguments, const QString& currentFolder);

// The folder to open in place of the default one when a launch names notes
// and no folder, and the session has no folder to go back to (a first
// launch): the folder the last note named lives in. Only a folder the user's
// own note lives in, so that the workspace (whose notes follow their first
// lines and have their links kept) holds nothing else the user did not point
// at: the note a Markdown file, it and its folder the user's, the folder
// neither shared with others (writable by its group or by all), nor the home folder, nor
// hidden or ignored anywhere on its path. None otherwise.
std::optional<Platform::FileURL> folderOfLaunchNote(const Editor::WorkspaceSession& session,
                                                    const QList<QUrl>& launchItems);

// After the command line had its say: when no note is open, the note that
// was active at the session's last capture opens again, provided it is
// still a file inside the open folder (restoring the session only selects
// it): `openNote` opens it.
void reopenSessionNote(const Editor::WorkspaceSession& session, const OpenDocuments& open,
                       const Editor::Workspace& workspace,
                       const std::function<void(const Platform::FileURL&)>& openNote);

} // namespace Kelvo::LaunchArguments
