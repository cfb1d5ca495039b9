#pragma once

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/Reporting.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/URLCommands/URLCommandController.h"

namespace Kelvo {

// What the composition root hands the controllers it makes: the parts of the
// state each one reads and the operations it calls. The state owns the
// controllers, so these hold it by reference.

// `access`: the documents controller's own reach into the state.
DocumentsController::Parts documentsParts(AppState& state, AppState::DocumentsAccess access);
StorageController::Parts storageParts(AppState& state);
URLCommandController::Parts urlCommandParts(AppState& state);
DailyNotesController::Parts dailyNotesParts(AppState& state);
DiskSyncController::Parts diskSyncParts(AppState& state);
LinkMaintenanceController::Parts linkMaintenanceParts(AppState& state);

} // namespace Kelvo
