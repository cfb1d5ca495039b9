// Window pictures, pastes, export and printing to PDF.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

QString UIDriver::capture(const QString&) { return {}; }
QString UIDriver::sendPaste(EditorHandle&, AppState&) { return {}; }
QString UIDriver::exportDocument(const QStringList&, AppState&, EditorHandle&) { return {}; }
QString UIDriver::printPDF(const QString&, AppState&, EditorHandle&) { return {}; }

} // namespace Kelvo
