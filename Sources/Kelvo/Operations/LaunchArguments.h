#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Kelvo {
class AppState;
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

// After the command line had its say: when no note is open, the note that
// was active at the session's last capture opens again, provided it is
// still a file inside the open folder (restoring the session only selects it).
void reopenSessionNote(AppState& state);

} // namespace Kelvo::LaunchArguments
