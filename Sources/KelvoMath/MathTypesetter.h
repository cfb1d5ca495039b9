#pragma once

#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace KelvoMath {

namespace MathTypesetter {
inline constexpr const char* version = "1.0";
}

// The ink of formulas: the palette's text colour.
inline QColor texInk()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

} // namespace KelvoMath
