#pragma once

#include <Platform/Core/FileURL.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {

// Asks the user for one folder or one file: the application's one chooser.
// Its own is a file dialog modal to its window; tests script answers of
// their own. Every answer is none when the user cancels.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    virtual std::optional<Platform::FileURL> chooseFolder(const QString& prompt, const QString& message)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(message);
        return std::nullopt;
    }
    // The dialog starts in `start` when one is given.
    virtual std::optional<Platform::FileURL> chooseFolderFrom(const std::optional<Platform::FileURL>& start,
                                                              const QString& prompt, const QString& message)
    {
        Q_UNUSED(start);
        return chooseFolder(prompt, message);
    }
    // One existing file, never a folder; `nameFilters` as a file dialog
    // takes them ("Markdown (*.md)"), the first one preselected.
    virtual std::optional<Platform::FileURL> chooseFile(const QString& prompt, const QStringList& nameFilters)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(nameFilters);
        return std::nullopt;
    }
};

// The folder of notes opened when nothing else is open: "Kelvo" in the
// user's Documents folder, made on the first start, or the user's own choice.
// Kept under "defaultFolderPath" and "defaultFolderSeeded"; holds no state.
namespace DefaultFolder {

// Documents (QStandardPaths, else ~/Documents) plus "Kelvo"; not created here.
Platform::FileURL standard();
// The stored folder while it exists as a directory.
std::optional<Platform::FileURL> stored(const Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());
// Stores the standardized path; none removes the key.
void set(const std::optional<Platform::FileURL>& folder,
         Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());
// The first call creates and stores the standard folder; later calls give stored().
std::optional<Platform::FileURL> seedIfNeeded(Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());
// Asks for a folder; a confirmed one is stored and given, a cancel changes nothing.
std::optional<Platform::FileURL> choose(FolderChooser& chooser,
                                        Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());

} // namespace DefaultFolder

} // namespace Editor
