#pragma once

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/State/Reporting.h"
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/URLCommands/URLCommandController.h"

namespace Kelvo {

class AppState;

// What the composition root hands the controllers it makes: the parts of the
// state each one reads and the operations it calls. The state owns the
// controllers, so these hold it by reference.

// The state's alert and status line.
Reporting reporting(AppState& state);
StorageController::Parts storageParts(AppState& state);
URLCommandController::Parts urlCommandParts(AppState& state);
DailyNotesController::Parts dailyNotesParts(AppState& state);
DiskSyncController::Parts diskSyncParts(AppState& state);

} // namespace Kelvo
