/*
 * Steps the editor's font size within fixed limits and reports the new size in the status line.
 */
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>

#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace Kelvo {

void AppState::zoom(double step)
{
    const double current = m_settings->fontSize();
    // Whole points: 14.6 zoomed in is 16, not 15.6.
    const double size = std::clamp(std::round(current) + step, minimumFontSize, maximumFontSize);
    // Stepping up at the maximum, or down at the minimum, clamps back to the current size: beep
    // and leave the settings alone.
    if (size == current) {
        if (m_environment.beep)
            m_environment.beep();
        else
            QApplication::beep();
        return;
    }
    m_settings->setFontSize(size);
    setStatusMessage(Editor::Localized::string(QStringLiteral("Text size %lld pt"),
                                               {QVariant::fromValue(static_cast<qlonglong>(size))}));
}

} // namespace Kelvo
