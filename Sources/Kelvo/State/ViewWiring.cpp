// What the composition root hands the views: the state's parts each view
// shows, and the actions wired to the state's operations.
#include "Kelvo/State/ViewWiring.h"

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/Storage/StorageController.h"

#include <Editor/Localized.h>
#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QPointer>

namespace Kelvo {

namespace {

// An action that calls the state while it exists: a view may outlive it.
template <typename... Arguments, typename Operation>
std::function<void(Arguments...)> onState(AppState& state, Operation operation)
{
    // QPointer turns null when the state is destroyed, so a late call does nothing. Callers spell
    // out Arguments, which cannot be deduced from a lambda: onState<URL> gives a function taking a
    // const Platform::FileURL&. The result is void, so whatever the operation returns is dropped;
    // callbacks that must answer from the state capture their own QPointer instead.
    return [weak = QPointer<AppState>(&state), operation](Arguments... arguments) {
        if (weak)
            operation(*weak, arguments...);
    };
}

} // namespace

// The actions reach the state only when called, and controllers such as storage() and diskSync()
// are looked up then too, so no action keeps hold of a controller.
SidebarActions sidebarActions(AppState& state)
{
    using URL = const Platform::FileURL&;
    using Folder = const std::optional<Platform::FileURL>&;
    SidebarActions actions;
    actions.openNote = onState<URL>(state, [](AppState& s, URL url) { s.open(url, true); });
    actions.openAny = onState<URL>(state, [](AppState& s, URL url) { s.openAny(url.toQUrl()); });
    actions.newNote = onState<const QString&, Folder>(
        state, [](AppState& s, const QString& name, Folder folder) { s.newNote(name, folder); });
    actions.newFolder = onState<const QString&, Folder>(
        state, [](AppState& s, const QString& name, Folder folder) { s.newFolder(name, folder); });
    actions.duplicate = onState<URL>(state, [](AppState& s, URL url) { s.duplicate(url); });
    actions.moveToTrash = onState<URL>(state, [](AppState& s, URL url) { s.delete_(url); });
    actions.revealInSidebar = onState<URL>(state, [](AppState& s, URL url) { s.revealInSidebar(url); });
    // This and the next action call static functions of Workspace and need no state, so they do
    // not depend on its still existing.
    actions.showInFileManager = [](URL url) { Editor::Workspace::revealInFinder(url); };
    actions.openInDefaultApp = [](URL url) { Editor::Workspace::openInDefaultApp(url); };
    actions.openFolder = onState<>(state, [](AppState& s) { s.openFolder(); });
    actions.refreshTags = onState<>(state, [](AppState& s) { s.refreshTags(); });
    QPointer<AppState> weak(&state);
    // Written out by hand because the drop has to be answered and onState would lose the bool. The
    // answer is the state's own, or false once the state is gone.
    actions.receiveDrop = [weak](const SidebarDropRequest& request) {
        if (!weak)
            return false;
        QList<QUrl> urls;
        for (const auto& url : request.urls)
            urls.append(url.toQUrl());
        return weak->receiveSidebarDrop(urls, request.into, request.before, request.positioned);
    };

    actions.rememberLocalFolder = onState<>(state, [](AppState& s) { s.storage().rememberLocalFolder(); });
    actions.openICloudVault = onState<>(state, [](AppState& s) { s.storage().openICloudVault(); });
    actions.useLocalStorage = onState<>(state, [](AppState& s) { s.storage().useLocalStorage(); });
    actions.chooseLocalFolder = onState<>(state, [](AppState& s) { s.storage().chooseLocalFolder(); });
    actions.copyWorkspaceToLocal = onState<>(state, [](AppState& s) { s.storage().copyWorkspaceToLocal(); });
    actions.copyWorkspaceToICloud = onState<>(state, [](AppState& s) { s.storage().copyWorkspaceToICloud(); });
    actions.synchronizeWithDiskNow = onState<>(state, [](AppState& s) { s.diskSync().synchronizeWithDiskNow(); });
    actions.resolveConflict = onState<const SyncConflict&, SyncResolution>(
        state,
        [](AppState& s, const SyncConflict& conflict, SyncResolution resolution) { s.resolve(conflict, resolution); });
    // Asked anew at each call, so the answer is not frozen at wiring time.
    actions.cloudAvailable = [] { return Editor::ICloudDrive::isAvailable(); };
    return actions;
}

// With the state gone, the snapshot is MenuSnapshot::empty(), the commands do nothing and stepping
// is refused.
MenuStateEnforcer::Actions menuStateActions(AppState& state, std::function<bool(int)> canStepDailyNote)
{
    const QPointer<AppState> weak(&state);
    MenuStateEnforcer::Actions actions;
    actions.snapshot = [weak] { return weak ? weak->menuSnapshot() : MenuSnapshot::empty(); };
    actions.open = [weak](const Platform::FileURL& url) {
        if (weak)
            weak->open(url, true);
    };
    actions.clearRecents = [weak] {
        if (weak)
            weak->clearRecents();
    };
    // An empty function is left out rather than wrapped: the wrapper would look callable, yet
    // throw std::bad_function_call when called with the state alive. The wrapper tests the state
    // first, so the caller's function does not run after the state is gone.
    if (canStepDailyNote)
        actions.canStepDailyNote
            = [weak, canStepDailyNote](int direction) { return weak && canStepDailyNote(direction); };
    return actions;
}

// Unlike menuStateActions, which answers with an empty snapshot, this returns std::nullopt for a
// state that is gone, so the caller can tell the two apart.
MenuSnapshotReporter::Snapshot menuSnapshots(AppState& state)
{
    // The return type is spelled out because the first return would otherwise fix it as
    // std::nullopt_t.
    return [weak = QPointer<AppState>(&state)]() -> std::optional<MenuSnapshot> {
        if (!weak)
            return std::nullopt;
        return MenuSnapshot::of(*weak);
    };
}

// The parts are read from the state when this runs, while pickTemplate and openWikiLink go back to
// it at each call. openWikiLink answers false both when the state is gone and when the state's own
// openWikiLink does.
CompletionKeys::Parts completionParts(AppState& state)
{
    const QPointer<AppState> weak(&state);
    // Designated initializers have to follow the order in which the struct declares its fields,
    // here and wherever they are used below.
    return {
        .editor = state.editor(),
        .slashMenu = state.slashMenu(),
        .tags = state.tagCompletion(),
        .links = state.wikiCompletion(),
        .status = state.statusLine(),
        .pickTemplate =
            [weak] {
                if (weak)
                    weak->dailyNotes().presentTemplatePicker(TemplatePickerModel::Purpose::insert);
            },
        .openWikiLink
        = [weak](const QString& name,
                 const std::optional<QString>& heading) { return weak && weak->openWikiLink(name, heading); },
    };
}

// The results of newNote and openDailyNote are dropped, as onState hands nothing back.
// graphVisible needs an answer, so it captures the pointer itself and says false once the state is
// gone.
WorkspaceToolbar::Parts toolbarParts(AppState& state)
{
    const QPointer<AppState> weak(&state);
    return {
        .settings = state.settings(),
        .workspace = state.workspace(),
        .open = state.openDocuments(),
        .quickOpen = state.quickOpen(),
        .find = state.find(),
        .goHome = onState<>(state, [](AppState& s) { s.goHome(); }),
        .newNote = onState<>(state, [](AppState& s) { (void)s.newNote(QStringLiteral("Untitled")); }),
        .openTodaysNote = onState<>(state, [](AppState& s) { (void)s.dailyNotes().openDailyNote(0); }),
        .graphVisible = [weak] { return weak && weak->graphVisible(); },
        .setGraphVisible = onState<bool>(state, [](AppState& s, bool visible) { s.setGraphVisible(visible); }),
        .showSettings = onState<>(state, [](AppState& s) { s.showSettings(); }),
    };
}

// Call it once for each toolbar: a second call would connect again, and each signal would then run
// scheduleRefresh twice. Qt drops the connections when either object is destroyed.
void followGraphAndSettings(WorkspaceToolbar& toolbar, AppState& state)
{
    QObject::connect(&state, &AppState::graphVisibleChanged, &toolbar, &WorkspaceToolbar::scheduleRefresh);
    QObject::connect(&state, &AppState::settingsRequestIDChanged, &toolbar, &WorkspaceToolbar::scheduleRefresh);
}

GraphParts graphParts(AppState& state)
{
    const QPointer<AppState> weak(&state);
    return {
        .graph = state.graph(),
        .workspace = state.workspace(),
        .tags = state.tags(),
        .themes = state.themes(),
        .open = state.openDocuments(),
        .activate =
            [weak](const Editor::GraphNode& node) {
                if (!weak)
                    return;
                switch (node.kind) {
                case Editor::GraphNodeKind::note:
                    // A note node without a file is ignored.
                    if (node.file)
                        weak->open(node.file->url, true);
                    break;
                case Editor::GraphNodeKind::tag:
                    // The title stands in when the node carries no tag of its own.
                    weak->selectTagFromEditor(node.tag.value_or(node.title));
                    break;
                case Editor::GraphNodeKind::missing:
                    // No heading goes along, and the result is not looked at; the editor's
                    // onWikiLink callback, by contrast, reports a link that did not open.
                    weak->openWikiLink(node.title, std::nullopt);
                    break;
                }
            },
        .centreID = [weak] { return weak ? weak->graphCentreID() : std::nullopt; },
    };
}

// The recent list is fetched at each call, not stored, so a view that asks again gets the current
// one; followRecentNotes tells it when. recentNote takes its two actions by position, open first
// and removeRecent second.
WelcomeView::Actions welcomeActions(AppState& state)
{
    using URL = const Platform::FileURL&;
    const QPointer<AppState> weak(&state);
    return {
        .recentNotes = [weak] { return weak ? weak->dailyNotes().recentNoteURLs() : QList<Platform::FileURL>(); },
        .newNote = onState<>(state, [](AppState& s) { s.newNote(QStringLiteral("Untitled")); }),
        .openFolder = onState<>(state, [](AppState& s) { s.openFolder(); }),
        .recentNote = {onState<URL>(state, [](AppState& s, URL url) { s.open(url, true); }),
                       onState<URL>(state, [](AppState& s, URL url) { s.removeRecent(url); })},
    };
}

// A signal from the state, its workspace or its settings leads to the same recentNotesChanged.
// Like the toolbar's connections, these add up if made twice for one view.
void followRecentNotes(WelcomeView& view, AppState& state)
{
    QObject::connect(&state, &AppState::sessionChanged, &view, &WelcomeView::recentNotesChanged);
    QObject::connect(&state.workspace(), &Editor::Workspace::rootChanged, &view, &WelcomeView::recentNotesChanged);
    QObject::connect(&state.settings(), &Editor::EditorSettings::willChange, &view, &WelcomeView::recentNotesChanged);
}

// previewConfiguration looks up the active document at each call, so it follows a switch of
// document. With the state gone it gives a default-built configuration, and templateFiles an empty
// list.
SettingsParts settingsParts(AppState& state)
{
    using URL = const Platform::FileURL&;
    const QPointer<AppState> weak(&state);
    return {
        .owner = state,
        .settings = state.settings(),
        .themes = state.themes(),
        .presentation = state.settingsPresentation(),
        .defaults = state.userDefaults(),
        .chooser = state.chooser(),
        .open = state.openDocuments(),
        .index = state.index(),
        .previewConfiguration =
            [weak] {
                return weak ? weak->configuration(weak->activeDocument())
                            : MarkdownEngine::MarkdownEditorConfiguration();
            },
        .templateFiles = [weak] { return weak ? weak->dailyNotes().templateFiles() : QList<Editor::WorkspaceFile>(); },
        .openWorkspace = onState<URL>(state, [](AppState& s, URL folder) { s.openWorkspace(folder); }),
        .openDefaultFolder = onState<>(state, [](AppState& s) { s.openDefaultFolder(); }),
        .warn = onState<const QString&, const std::optional<QString>&>(
            state,
            [](AppState& s, const QString& title, const std::optional<QString>& message) {
                // PendingAlert holds one alert, so a warning raised while another waits replaces
                // it.
                s.pendingAlert().setAlert(AppAlert(title, message));
            }),
        .requestTermination = onState<>(state, [](AppState& s) { s.requestTermination(); }),
        .quit = onState<>(state, [](AppState& s) { s.quit(); }),
    };
}

SidebarModels sidebarModels(AppState& state)
{
    // Filled by position, so the order has to match the fields of SidebarModels.
    return {state.workspace(), state.openDocuments(), state.sidebar(), state.pendingConflict(),
            state.tags(),      state.folderSearch(),  state.themes(),  state.editor(),
            state.scheduler()};
}

EditorHostCallbacks editorCallbacks(AppState& appState)
{
    // These callbacks keep a plain pointer and do not test it, unlike the weak ones elsewhere
    // here, so they may run only while the state exists.
    AppState* state = &appState;
    EditorHostCallbacks callbacks;
    callbacks.onStatistics = [state](const MarkdownEngine::MarkdownTextStatistics& statistics) {
        // Statistics go to whichever document is active when they arrive, and are dropped if there
        // is none. Equal values are not set again.
        if (OpenDocument* document = state->activeDocument(); document && document->statistics() != statistics)
            document->setStatistics(statistics);
    };
    callbacks.onOutline = [state](const QList<MarkdownEngine::OutlineEntry>& outline) {
        if (OpenDocument* document = state->activeDocument(); document && document->outline() != outline)
            document->setOutline(outline);
    };
    callbacks.onWikiLink = [state](const QString& target, const std::optional<QString>& heading) {
        // The target is the message's argument: in English, a link to Ideas that does not open
        // gives "No note named Ideas". setMessage announces equal messages too, so a second try is
        // announced again.
        if (!state->openWikiLink(target, heading))
            state->statusLine().setMessage(Editor::Localized::string(QStringLiteral("No note named %@"), {target}));
    };
    callbacks.onTagClick = [state](const QString& tag) { state->selectTagFromEditor(tag); };
    callbacks.onOpenURLs = [state](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            state->openAny(url);
    };
    callbacks.onStatus = [state](const std::optional<QString>& message) {
        // Passing on an absent message would clear the one the status line still holds.
        if (message)
            state->statusLine().setMessage(*message);
    };
    callbacks.onAlert = [state](const QString& title, const std::optional<QString>& message) {
        // The title is used as it comes, without the localization Reporting::failure applies, so
        // it has to arrive ready to show.
        state->pendingAlert().setAlert(AppAlert(title, message));
    };
    return callbacks;
}

// Gathers the groups built above with the area's own callbacks. Those written here check a
// QPointer, and when they must answer for a state that is gone they give false, 0 or a default
// configuration.
EditorArea::Parts editorAreaParts(AppState& state)
{
    using URL = const Platform::FileURL&;
    const QPointer<AppState> weak(&state);
    return {
        .open = state.openDocuments(),
        .settings = state.settings(),
        .themes = state.themes(),
        .workspace = state.workspace(),
        .tags = state.tags(),
        .index = state.index(),
        .editor = state.editor(),
        .find = state.find(),
        .statusLine = state.statusLine(),
        .side = state.side(),
        .wikiCompletion = state.wikiCompletion(),
        .tagCompletion = state.tagCompletion(),
        .slashMenu = state.slashMenu(),
        .graphView = state.graphView(),
        .scheduler = state.scheduler(),
        .outlinePause = AppState::textSettleDelay,
        .completion = completionParts(state),
        .graph = graphParts(state),
        .welcome = welcomeActions(state),
        .editorCallbacks = editorCallbacks(state),
        .followRecentNotes = [weak](WelcomeView& view) {
            if (weak)
                followRecentNotes(view, *weak);
        },
        // Every change the state announces, as the main window follows it:
        // the tag and backlink passes a refresh starts keep their timing.
        .followChanges =
            [weak](QObject& receiver, std::function<void()> changed) {
                // The receiver is the connection's context, so destroying it ends the calls.
                // `changed` is moved into the connection, which then owns it.
                if (weak)
                    QObject::connect(weak.data(), &AppState::aboutToChange, &receiver, std::move(changed));
            },
        .graphVisible = [weak] { return weak && weak->graphVisible(); },
        .otherNotesSaved = [weak] { return weak ? weak->otherNotesSaved() : 0; },
        .configuration =
            [weak](const OpenDocument* document) {
                // Here the caller names the document, where the settings preview takes the active
                // one.
                return weak ? weak->configuration(document) : MarkdownEngine::MarkdownEditorConfiguration();
            },
        .offerLeftoverWrites = [weak](OpenDocument& document) {
            if (weak)
                weak->diskSync().offerLeftoverWrites(document);
        },
        .synchronizeWithDiskNow = onState<>(state, [](AppState& s) { s.diskSync().synchronizeWithDiskNow(); }),
        .toggleQuickOpen = onState<>(state, [](AppState& s) { s.toggleQuickOpen(); }),
        .applyPendingReveal = onState<>(state, [](AppState& s) { s.documentsController().applyPendingReveal(); }),
        .refreshTags = onState<>(state, [](AppState& s) { s.refreshTags(); }),
        .refreshGraphAfterEdit = onState<>(state, [](AppState& s) { s.refreshGraphAfterEdit(); }),
        .refreshBacklinks = onState<URL>(state, [](AppState& s, URL url) { s.refreshBacklinks(url); }),
    };
}

} // namespace Kelvo
