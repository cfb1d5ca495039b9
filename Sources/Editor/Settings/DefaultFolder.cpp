/*
 * Finds, stores and asks for one folder path kept in user defaults, and checks it against the disk
 * on each read. set() is the one writer of the path: seedIfNeeded() and choose() both go through
 * it, and stored() reads it back.
 */
#include "Editor/Settings/DefaultFolder.h"

#include "Editor/Localized.h"
#include "Editor/Settings/SettingsNames.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace Editor::DefaultFolder {

Platform::FileURL standard()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty string when it cannot determine the location.
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return Platform::FileURL(documents).appending(QStringLiteral("Kelvo"));
}

std::optional<Platform::FileURL> stored(const Platform::UserDefaults& defaults)
{
    const QString path = defaults.string(SettingsKey::defaultFolderPath).value_or(QString());
    // A path that is gone or is now a plain file reads as none, but the key stays, so the folder
    // counts again once it is back.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return Platform::FileURL(path).standardized();
}

void set(const std::optional<Platform::FileURL>& folder, Platform::UserDefaults& defaults)
{
    if (folder)
        defaults.set(SettingsKey::defaultFolderPath, folder->standardized().path());
    else
        defaults.remove(SettingsKey::defaultFolderPath);
}

std::optional<Platform::FileURL> seedIfNeeded(Platform::UserDefaults& defaults)
{
    if (defaults.boolean(SettingsKey::defaultFolderSeeded).value_or(false))
        return stored(defaults);
    // Marked first, so a failure below is not retried on a later start.
    defaults.set(SettingsKey::defaultFolderSeeded, true);
    const Platform::FileURL folder = standard();
    // mkpath also makes missing parents and succeeds on a folder that is already there, so an
    // existing one is taken over with its contents.
    QDir().mkpath(folder.path()); // a failure shows later as stored() giving none
    set(folder, defaults);
    return folder;
}

std::optional<Platform::FileURL> choose(FolderChooser& chooser, Platform::UserDefaults& defaults)
{
    const auto folder = chooser.chooseFolder(
        Localized::string(QStringLiteral("Choose")),
        Localized::string(QStringLiteral("Choose the folder to open when nothing else is open.")));
    if (!folder)
        return std::nullopt;
    set(*folder, defaults);
    return folder;
}

} // namespace Editor::DefaultFolder
