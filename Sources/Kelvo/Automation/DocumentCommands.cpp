// The document group: notes, folders and windows.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

std::optional<QString> UIDriver::documentCommand(const QString&, const QString&, AppState&)
{
    return std::nullopt;
}

QString UIDriver::activate(const QString&, AppState&) { return {}; }
QString UIDriver::followWikiLink(const QString&, AppState&) { return {}; }
QWidget* UIDriver::scriptWindow(const std::optional<QString>&) { return nullptr; }
QString UIDriver::place(QWidget&, const QString&) { return {}; }
QString UIDriver::screenDescription(const QWidget&) { return {}; }
QString UIDriver::resize(const QString&, const QStringList&) { return {}; }

} // namespace Kelvo
