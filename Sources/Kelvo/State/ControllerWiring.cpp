// What the composition root hands the controllers: the state's parts each
// one reads, and its operations each one calls.
#include "Kelvo/State/ControllerWiring.h"

#include "Kelvo/State/AppState.h"

namespace Kelvo {

Reporting reporting(AppState& state)
{
    return Reporting{
        .alert = [&state](AppAlert alert) { state.setAlert(std::move(alert)); },
        .fileError = [&state](const Editor::MarkdownFileError& error,
                              const QString& title) { state.reportFileError(error, title); },
        .failure = [&state](const QString& description, const QString& title) {
            state.reportFailure(description, title);
        },
    };
}

StorageController::Parts storageParts(AppState& state)
{
    return StorageController::Parts{
        .workspace = state.workspace(),
        .statusLine = state.statusLine(),
        .scheduler = state.scheduler(),
        .defaults = state.userDefaults(),
        .chooser = [&state]() -> Editor::FolderChooser& { return state.chooser(); },
        .report = reporting(state),
        .openWorkspace = [&state](const Platform::FileURL& folder) { state.openWorkspace(folder); },
        .open = [&state](const Platform::FileURL& url, bool select) { return state.open(url, select); },
    };
}

URLCommandController::Parts urlCommandParts(AppState& state)
{
    return URLCommandController::Parts{
        .workspace = state.workspace(),
        .settings = state.settings(),
        .statusLine = state.statusLine(),
        .folderSearch = state.folderSearch(),
        .reveals = state.reveals(),
        .report = reporting(state),
        .folderQuestion = [&state]() -> const std::optional<Platform::FileURL>& { return state.folderLinkQuestion(); },
        .askFolderQuestion = [&state](std::optional<Platform::FileURL> folder) {
            state.setFolderLinkQuestion(std::move(folder));
        },
        .openAny = [&state](const QUrl& url) { state.openAny(url); },
        .showFolderSearch = [&state] { state.showFolderSearch(); },
        .selectTag = [&state](const QString& name) { state.selectTagFromEditor(name); },
        .showGraph = [&state] { state.setGraphVisible(true); },
    };
}

DailyNotesController::Parts dailyNotesParts(AppState& state)
{
    return DailyNotesController::Parts{
        .workspace = state.workspace(),
        .settings = state.settings(),
        .openDocuments = state.openDocuments(),
        .statusLine = state.statusLine(),
        .index = state.index(),
        .templatePicker = state.templatePicker(),
        .editor = state.editor(),
        .session = [&state]() -> const Editor::WorkspaceSession& { return state.session(); },
        .report = reporting(state),
    };
}

DiskSyncController::Parts diskSyncParts(AppState& state)
{
    return DiskSyncController::Parts{
        .workspace = state.workspace(),
        .openDocuments = state.openDocuments(),
        .pendingConflict = state.pendingConflict(),
        .folderSearch = state.folderSearch(),
        .statusLine = state.statusLine(),
        .scheduler = state.scheduler(),
        .report = reporting(state),
        .isComposing = [&state] { return state.isComposing(); },
        .countOtherNoteSaved = [&state] { state.setOtherNotesSaved(state.otherNotesSaved() + 1); },
    };
}

} // namespace Kelvo
