// The live editor's sections of the dump.

#include "Kelvo/Automation/UIDump.h"

namespace Kelvo {

QString UIDump::liveEditorSection(AppState&, EditorHandle&) { return {}; }
QString UIDump::attributeSection(EditorHandle&) { return {}; }
QString UIDump::lineSection(EditorHandle&) { return {}; }

} // namespace Kelvo
