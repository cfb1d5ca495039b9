#include "Platform/Appearance/SystemColors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace Platform {

namespace {

bool hasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QColor paletteColor(QPalette::ColorGroup group, QPalette::ColorRole role, QColor fallback)
{
    return hasGuiApplication() ? QGuiApplication::palette().color(group, role) : fallback;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor label() { return paletteColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 0)); }

} // namespace

bool isDarkAppearance()
{
    return hasGuiApplication() && QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QColor systemColor(SystemColor color)
{
    // The named system hues differ by appearance, as the desktop's own do.
    const bool dark = isDarkAppearance();
    switch (color) {
    case SystemColor::textBackground:
    case SystemColor::controlBackground:
        return paletteColor(QPalette::Active, QPalette::Base, QColor(255, 255, 255));
    case SystemColor::windowBackground:
        return paletteColor(QPalette::Active, QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    case SystemColor::label:
        return label();
    case SystemColor::secondaryLabel:
        return paletteColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 0, 128));
    case SystemColor::tertiaryLabel:
        return withAlpha(label(), 0.26);
    case SystemColor::quaternaryLabel:
    case SystemColor::separator:
        return withAlpha(label(), 0.1);
    case SystemColor::link:
        return paletteColor(QPalette::Active, QPalette::Link, QColor(0x00, 0x00, 0xFF));
    case SystemColor::controlAccent:
    case SystemColor::selectedContentBackground:
        return paletteColor(QPalette::Active, QPalette::Highlight, QColor(0x00, 0x7A, 0xFF));
    case SystemColor::findHighlight:
    case SystemColor::systemYellow:
        return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    case SystemColor::systemRed:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case SystemColor::systemGreen:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    case SystemColor::systemBlue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case SystemColor::systemOrange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case SystemColor::systemPurple:
        return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case SystemColor::systemGray:
        return QColor(0x8E, 0x8E, 0x93);
    case SystemColor::black:
        return QColor(0, 0, 0);
    case SystemColor::white:
        return QColor(255, 255, 255);
    }
    return label();
}

} // namespace Platform
