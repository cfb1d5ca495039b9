#pragma once

#include "Kelvo/EditorHost/CompletionKeys.h"
#include "Kelvo/EditorHost/EditorArea.h"
#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/EditorHost/WorkspaceToolbar.h"
#include "Kelvo/GraphViews/GraphParts.h"
#include "Kelvo/Menus/MenuSnapshotReporter.h"
#include "Kelvo/Menus/MenuStateEnforcer.h"
#include "Kelvo/Panels/WelcomeView.h"
#include "Kelvo/Settings/SettingsParts.h"
#include "Kelvo/Sidebar/SidebarActions.h"
#include "Kelvo/Sidebar/SidebarView.h"

namespace Kelvo {

class AppState;

// The sidebar's actions, each calling the state while it exists.
SidebarActions sidebarActions(AppState& state);
// The parts of the state the sidebar shows.
SidebarModels sidebarModels(AppState& state);
// What the menus' enforcer reads and calls; `canStepDailyNote` is asked
// only while the state exists.
MenuStateEnforcer::Actions menuStateActions(AppState& state, std::function<bool(int)> canStepDailyNote);
// The state's menu snapshot while it exists.
MenuSnapshotReporter::Snapshot menuSnapshots(AppState& state);
// What the editor's completion keys reach.
CompletionKeys::Parts completionParts(AppState& state);
// What the toolbar's items show and do.
WorkspaceToolbar::Parts toolbarParts(AppState& state);
// Has the toolbar follow what its parts do not announce: the graph's
// visibility and the settings requests.
void followGraphAndSettings(WorkspaceToolbar& toolbar, AppState& state);
// What the graph screen and the local graph draw and call.
GraphParts graphParts(AppState& state);
// The home page's recent notes and buttons.
WelcomeView::Actions welcomeActions(AppState& state);
// Has the home page rebuild its recent notes when they may have changed
// (the session's list, the folder, the templates folder).
void followRecentNotes(WelcomeView& view, AppState& state);
// What the settings window shows and calls.
SettingsParts settingsParts(AppState& state);
// What any editor of the state's active note reports to the state: statistics
// and outline reach the note when they differ; links, tags, status messages
// and alerts reach the state.
EditorHostCallbacks editorCallbacks(AppState& state);
// What the editor area shows and calls.
EditorArea::Parts editorAreaParts(AppState& state);

} // namespace Kelvo
