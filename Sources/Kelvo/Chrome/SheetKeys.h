#pragma once

#include <QtCore/QObject>
#include <QtWidgets/QDialog>

namespace Kelvo {

// A sheet over a window, answered or dismissed however, hands the keys back
// to that window (and its focused control) at once. Without a window manager
// nothing else makes the window active again: typed letters still reach its
// focused control, but no shortcut fires until a click.
inline void handKeysBackWhenFinished(QDialog& sheet)
{
    QObject::connect(&sheet, &QDialog::finished, &sheet, [&sheet] {
        QWidget* over = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
        if (over && over->isVisible())
            over->activateWindow();
    });
}

} // namespace Kelvo
