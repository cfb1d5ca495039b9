// The graph group.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

std::optional<QString> UIDriver::graphCommand(const QString&, const QString&, const QStringList&, AppState&)
{
    return std::nullopt;
}

} // namespace Kelvo
