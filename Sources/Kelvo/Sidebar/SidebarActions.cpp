/*
 * Fills a table of callbacks that pass the sidebar's commands on to the application state. Most
 * are built by one helper that holds the state through a QPointer, so a call made after the
 * state's destruction does nothing; the drop callback makes the same check itself because it must
 * return a value. Storage and disk sync commands fetch their controller from the state at the
 * moment of the call, so no callback holds a controller of its own. The file manager, default app
 * and cloud availability callbacks use no state and need no such check.
 */
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Sidebar/SidebarActions.h"

#include "Kelvo/State/AppState.h"

#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QPointer>

namespace Kelvo {

namespace {

// An action that calls the state while it exists: a view may outlive it.
template <typename... Arguments, typename Operation>
std::function<void(Arguments...)> onState(AppState& state, Operation operation)
{
    // A QPointer becomes null when its QObject is destroyed, whereas a captured reference would
    // dangle. The operation is copied into the closure, so the returned function does not depend
    // on the caller's scope.
    return [weak = QPointer<AppState>(&state), operation](Arguments... arguments) {
        if (weak)
            operation(*weak, arguments...);
    };
}

} // namespace

SidebarActions SidebarActions::forState(AppState& state)
{
    using URL = const Platform::FileURL&;
    using Folder = const std::optional<Platform::FileURL>&;
    SidebarActions actions;
    actions.openNote = onState<URL>(state, [](AppState& s, URL url) { s.open(url, true); });
    // The state's openAny takes a QUrl, hence the conversion here.
    actions.openAny = onState<URL>(state, [](AppState& s, URL url) { s.openAny(url.toQUrl()); });
    actions.newNote = onState<const QString&, Folder>(
        state, [](AppState& s, const QString& name, Folder folder) { s.newNote(name, folder); });
    actions.newFolder = onState<const QString&, Folder>(
        state, [](AppState& s, const QString& name, Folder folder) { s.newFolder(name, folder); });
    actions.duplicate = onState<URL>(state, [](AppState& s, URL url) { s.duplicate(url); });
    actions.moveToTrash = onState<URL>(state, [](AppState& s, URL url) { s.delete_(url); });
    actions.revealInSidebar = onState<URL>(state, [](AppState& s, URL url) { s.revealInSidebar(url); });
    actions.showInFileManager = [](URL url) { Editor::Workspace::revealInFinder(url); };
    actions.openInDefaultApp = [](URL url) { Editor::Workspace::openInDefaultApp(url); };
    actions.openFolder = onState<>(state, [](AppState& s) { s.openFolder(); });
    actions.refreshTags = onState<>(state, [](AppState& s) { s.refreshTags(); });
    QPointer<AppState> weak(&state);
    // With the state gone the answer is false, which tells the caller that nothing was moved,
    // imported or re-placed.
    actions.receiveDrop = [weak](const SidebarDropRequest& request) {
        if (!weak)
            return false;
        // The state's drop takes QUrls, so the list is converted item by item, keeping its order.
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
    actions.cloudAvailable = [] { return Editor::ICloudDrive::isAvailable(); };
    return actions;
}

} // namespace Kelvo
