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

} // namespace Kelvo
