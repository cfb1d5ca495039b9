// The tag and panel groups, with the template picker's words.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

std::optional<QString> UIDriver::tagCommand(const QString&, const QString&, AppState&)
{
    return std::nullopt;
}

std::optional<QString> UIDriver::panelCommand(const QString&, const QString&, const QStringList&, AppState&)
{
    return std::nullopt;
}

QString UIDriver::openSearchHit(const QStringList&, AppState&) { return {}; }

std::optional<QString> UIDriver::templateCommand(const QString&, const QString&, const QStringList&, AppState&)
{
    return std::nullopt;
}

} // namespace Kelvo
