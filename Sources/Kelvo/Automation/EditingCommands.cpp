// The editing group, the last asked: the editor, pauses, menus, and the
// dispatch of the settings, capture, paste and export words.

#include "Kelvo/Automation/UIDriver.h"

namespace Kelvo {

std::optional<QString> UIDriver::editingCommand(const QString&, const QString&, const QStringList&, AppState&,
                                                EditorHandle&)
{
    return std::nullopt;
}

QString UIDriver::select(const QString&, EditorHandle&) { return {}; }
QString UIDriver::performMenu(const QString&) { return {}; }

} // namespace Kelvo
