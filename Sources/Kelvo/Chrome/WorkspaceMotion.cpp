#include "Kelvo/Chrome/WorkspaceMotion.h"

#include <Platform/Appearance/Accessibility.h>

namespace Kelvo::WorkspaceMotion {

int navigation() { return Platform::Accessibility::shared().duration(navigationMilliseconds); }

} // namespace Kelvo::WorkspaceMotion
