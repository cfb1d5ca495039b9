#pragma once

#include "Platform/Core/FileURL.h"

namespace Platform {

// The application's support folder: `KELVO_SUPPORT_DIR` when it is set and
// not empty (a leading "~" expanded, nothing appended), else the user's data
// folder ($XDG_DATA_HOME, normally ~/.local/share) plus "Kelvo". Never a
// shared folder such as /tmp. The folder is not created here.
FileURL supportFolder();

} // namespace Platform
