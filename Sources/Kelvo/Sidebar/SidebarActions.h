#pragma once

#include "Kelvo/Sidebar/SidebarDrop.h"
#include "Kelvo/State/SyncConflict.h"

#include <Platform/Core/FileURL.h>

#include <functional>
#include <optional>

namespace Kelvo {

// The state operations the sidebar's controls call, gathered in one place so
// the views never reach around the state and tests can watch the calls.
// `sidebarActions` (ViewWiring.h) wires each to the state's own operation,
// which reports its own failures; an unset action leaves its control doing
// nothing.
struct SidebarActions {
    std::function<void(const Platform::FileURL&)> openNote; // opens, selecting it in the tree
    std::function<void(const Platform::FileURL&)> openAny;  // a note, or a folder as the workspace
    std::function<void(const QString&, const std::optional<Platform::FileURL>&)> newNote;
    std::function<void(const QString&, const std::optional<Platform::FileURL>&)> newFolder;
    std::function<void(const Platform::FileURL&)> duplicate;
    std::function<void(const Platform::FileURL&)> moveToTrash;
    std::function<void(const Platform::FileURL&)> revealInSidebar;
    std::function<void(const Platform::FileURL&)> showInFileManager;
    std::function<void(const Platform::FileURL&)> openInDefaultApp;
    std::function<void()> openFolder;
    std::function<void()> refreshTags;
    SidebarDropReceiver receiveDrop;

    // Storage location.
    std::function<void()> rememberLocalFolder;
    std::function<void()> openICloudVault;
    std::function<void()> useLocalStorage;
    std::function<void()> chooseLocalFolder;
    std::function<void()> copyWorkspaceToLocal;
    std::function<void()> copyWorkspaceToICloud;
    std::function<void()> synchronizeWithDiskNow;

    std::function<void(const SyncConflict&, SyncResolution)> resolveConflict;

    // Whether iCloud Drive is there; read afresh on every call.
    std::function<bool()> cloudAvailable;
};

} // namespace Kelvo
