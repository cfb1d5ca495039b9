#pragma once

#include <QtCore/QString>

namespace KelvoTest {

// Points HOME, the XDG folders and KELVO_SUPPORT_DIR at a fresh temporary
// folder and pins fonts and the Qt platform, so no test reads or writes the
// real home and results do not depend on the machine. Call before the
// application object exists.
void prepareEnvironment();

// The temporary home made by prepareEnvironment().
QString temporaryHome();

} // namespace KelvoTest
