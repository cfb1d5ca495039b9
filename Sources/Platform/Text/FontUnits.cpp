/*
 * Converts typographic points to logical pixels from the primary screen's vertical DPI, using 96
 * DPI when no GUI application or screen exists.
 */
#include "Platform/Text/FontUnits.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace Platform {

qreal pixelsPerPoint()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->logicalDotsPerInchY() / 72 : 96.0 / 72;
}

} // namespace Platform
