// "set" and "theme": preferences and the current theme.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

QString UIDriver::apply(const QString&, AppState&) { return {}; }
QString UIDriver::selectTheme(const QString&, AppState&) { return {}; }

} // namespace Kelvo
