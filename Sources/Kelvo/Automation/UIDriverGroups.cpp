// The fixed places of the command groups. Each answers none for a word that
// is not its own; the groups' words arrive here one group at a time.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

std::optional<QString> UIDriver::documentCommand(const QString&, const QString&, AppState&)
{
    return std::nullopt;
}

std::optional<QString> UIDriver::tagCommand(const QString&, const QString&, AppState&)
{
    return std::nullopt;
}

std::optional<QString> UIDriver::panelCommand(const QString&, const QString&, const QStringList&, AppState&)
{
    return std::nullopt;
}

std::optional<QString> UIDriver::graphCommand(const QString&, const QString&, const QStringList&, AppState&)
{
    return std::nullopt;
}

std::optional<QString> UIDriver::editingCommand(const QString&, const QString&, const QStringList&, AppState&,
                                                EditorHandle&)
{
    return std::nullopt;
}

} // namespace Kelvo
