// What the composition root hands the controllers: the state's parts each
// one reads, and its operations each one calls.
#include "Kelvo/State/ControllerWiring.h"

#include "Kelvo/State/AppState.h"

namespace Kelvo {

// The lambdas hold the state by reference, so it must outlive the Parts returned here and every
// copy of them. `access` is a parameter that ends with this call, so each lambda that needs it
// keeps its own copy; `mutable` lets them call its non-const members.
DocumentsController::Parts documentsParts(AppState& state, AppState::DocumentsAccess access)
{
    // The accessors outside the lambdas run now, in this order, so those parts of the state must
    // already exist when this is called. The ones inside run at each use and give the value of
    // that moment. The spelled-out return type on `session` matters: without it the lambda would
    // return a copy, not the state's own session.
    return DocumentsController::Parts{
        .owner = state,
        .workspace = state.workspace(),
        .settings = state.settings(),
        .openDocuments = state.openDocuments(),
        .pendingConflict = state.pendingConflict(),
        .statusLine = state.statusLine(),
        .folderSearch = state.folderSearch(),
        .index = state.index(),
        .reveals = state.reveals(),
        .editor = state.editor(),
        .actions = state.actions(),
        .assets = state.assets(),
        .scheduler = state.scheduler(),
        .report = state.report(),
        .outsideQuestion = state.folderLinkQuestion(),
        .setDocuments = [access](QList<OpenDocument*> documents) mutable { access.setDocuments(std::move(documents)); },
        .setActiveID = [&state](std::optional<QString> id) { state.setActiveID(std::move(id)); },
        .write = [access](const QString& text, const Platform::FileURL& from,
                          const Platform::FileURL& to) mutable { return access.write(text, from, to); },
        .writeLater = [access](const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                               std::function<void(const DocumentsController::Rewriting&)> landed) mutable {
            // `landed` is this lambda's own parameter, so it is moved on instead of being copied a
            // second time.
            access.writeLater(text, from, to, std::move(landed));
        },
        .session = [&state]() -> const Editor::WorkspaceSession& { return state.session(); },
        .updateSession = [&state](const std::function<void(Editor::WorkspaceSession&)>& change) {
            // The change is borrowed from the caller and passed through uncopied; it edits the
            // session that `session` reads.
            state.updateSession(change);
        },
        .scheduleSessionSave = [&state] { state.scheduleSessionSave(); },
        .hideGraph = [&state] { state.hideGraph(); },
        .isComposing = [&state] { return state.isComposing(); },
        .countOtherNoteSaved = [&state] { state.setOtherNotesSaved(state.otherNotesSaved() + 1); },
        .announceNoteChange = [&state] { emit state.aboutToChange(); },
    };
}

// The chooser is looked up each time it is needed, not bound here, and comes back by reference
// because of the written return type. `open` hands the state's result back to the controller,
// while `openWorkspace` returns nothing.
StorageController::Parts storageParts(AppState& state)
{
    return StorageController::Parts{
        .workspace = state.workspace(),
        .statusLine = state.statusLine(),
        .scheduler = state.scheduler(),
        .defaults = state.userDefaults(),
        .chooser = [&state]() -> Editor::FolderChooser& { return state.chooser(); },
        .report = state.report(),
        .openWorkspace = [&state](const Platform::FileURL& folder) { state.openWorkspace(folder); },
        .open = [&state](const Platform::FileURL& url, bool select) { return state.open(url, select); },
    };
}

// `folderQuestion` is filled from the same accessor as `outsideQuestion` in documentsParts.
// `showGraph` passes a fixed true, so through it a command can show the graph but not hide it.
URLCommandController::Parts urlCommandParts(AppState& state)
{
    return URLCommandController::Parts{
        .workspace = state.workspace(),
        .settings = state.settings(),
        .statusLine = state.statusLine(),
        .folderSearch = state.folderSearch(),
        .reveals = state.reveals(),
        .report = state.report(),
        .folderQuestion = state.folderLinkQuestion(),
        .openAny = [&state](const QUrl& url) { state.openAny(url); },
        .showFolderSearch = [&state] { state.showFolderSearch(); },
        .selectTag = [&state](const QString& name) { state.selectTagFromEditor(name); },
        .showGraph = [&state] { state.setGraphVisible(true); },
    };
}

// The session is for reading here: unlike the documents and link maintenance controllers, this one
// gets neither `updateSession` nor `scheduleSessionSave`.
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
        .report = state.report(),
    };
}

// Composing can start and stop while the controller lives, so it is asked for at each use.
// `countOtherNoteSaved` adds to one counter in the state, shared with the documents and link
// maintenance controllers: it reads the count and sets it one higher, so 2 becomes 3 whichever of
// them calls.
DiskSyncController::Parts diskSyncParts(AppState& state)
{
    return DiskSyncController::Parts{
        .workspace = state.workspace(),
        .openDocuments = state.openDocuments(),
        .pendingConflict = state.pendingConflict(),
        .folderSearch = state.folderSearch(),
        .statusLine = state.statusLine(),
        .scheduler = state.scheduler(),
        .report = state.report(),
        .isComposing = [&state] { return state.isComposing(); },
        .countOtherNoteSaved = [&state] { state.setOtherNotesSaved(state.otherNotesSaved() + 1); },
    };
}

// `announceChange` emits the same signal as `announceNoteChange` in documentsParts, so listeners
// can't tell which controller raised it. It can be emitted from outside the class because Qt
// signals are public.
LinkMaintenanceController::Parts linkMaintenanceParts(AppState& state)
{
    return LinkMaintenanceController::Parts{
        .owner = state,
        .workspace = state.workspace(),
        .index = state.index(),
        .openDocuments = state.openDocuments(),
        .pendingConflict = state.pendingConflict(),
        .statusLine = state.statusLine(),
        .scheduler = state.scheduler(),
        .report = state.report(),
        .maintenanceError = [&state]() -> const std::optional<QString>& { return state.referenceMaintenanceError(); },
        .setMaintenanceError = [&state](std::optional<QString> error) {
            // An empty optional takes the same road as a message, so there is no separate
            // operation for having no error.
            state.setReferenceMaintenanceError(std::move(error));
        },
        .isComposing = [&state] { return state.isComposing(); },
        .countOtherNoteSaved = [&state] { state.setOtherNotesSaved(state.otherNotesSaved() + 1); },
        .session = [&state]() -> const Editor::WorkspaceSession& { return state.session(); },
        .updateSession = [&state](const std::function<void(Editor::WorkspaceSession&)>& change) {
            state.updateSession(change);
        },
        .scheduleSessionSave = [&state] { state.scheduleSessionSave(); },
        .announceChange = [&state] { emit state.aboutToChange(); },
    };
}

} // namespace Kelvo
