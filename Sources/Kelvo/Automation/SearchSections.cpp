// The folder search and quick open lines of the dump.

#include "Kelvo/Automation/UIDump.h"

namespace Kelvo {

QString UIDump::folderSearchSection(AppState&) { return {}; }
QString UIDump::quickOpenSection(AppState&) { return {}; }

} // namespace Kelvo
