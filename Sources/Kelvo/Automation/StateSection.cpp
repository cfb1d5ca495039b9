// The state section: the dump's first piece.

#include "Kelvo/Automation/UIDump.h"

namespace Kelvo {

QString UIDump::stateSection(AppState&, EditorHandle&)
{
    return QStringLiteral("== state ==\n");
}

} // namespace Kelvo
