/*
 * Turns a named system colour into a concrete one in two steps. `paletteFor` picks either the
 * application's palette or a fixed one, then `colorIn` reads a palette role, derives a fainter
 * label colour or takes a constant hue. Nothing is cached between calls. Both `systemColor` forms
 * must pass a dark flag that fits the chosen palette, or the hues would belong to the other
 * appearance.
 */
#include "Platform/Appearance/SystemColors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace Platform {

namespace {

bool hasGuiApplication()
{
    // The cast gives null both without an application object and with a plain QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool isDark(const QPalette& palette)
{
    // Lightness is the mean of the largest and smallest channel: the fixed dark window, 0x32
    // throughout, gives about 0.20, and the light one, 0xEF, about 0.94.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

// The system palette of an appearance the desktop is not in (and of both
// without a GUI application): the usual light and dark desktop colours.
QPalette fixedPalette(Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    const QColor window = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEF, 0xEF, 0xEF);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF);
    const QColor ink = dark ? QColor(0xFF, 0xFF, 0xFF, 0xD9) : QColor(0x00, 0x00, 0x00);
    // This constructor takes the button colour first and the window second, and derives the
    // remaining roles from them; the loop then replaces the ones that matter here.
    QPalette palette(base, window);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::Link, dark ? QColor(0x41, 0x9C, 0xFF) : QColor(0x00, 0x00, 0xFF));
        palette.setColor(group, QPalette::Highlight, dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF));
    }
    // Set apart from the loop because `colorIn` reads this group for secondaryLabel, which must
    // look weaker than the label.
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     dark ? QColor(0xFF, 0xFF, 0xFF, 0x8C) : QColor(0x00, 0x00, 0x00, 0x80));
    return palette;
}

// No GUI application: the fixed palettes; else the application's while it
// is of the appearance asked for.
QPalette paletteFor(std::optional<Appearance> appearance)
{
    if (!hasGuiApplication())
        return fixedPalette(appearance.value_or(Appearance::light));
    const QPalette application = QGuiApplication::palette();
    // On a light desktop, a request for light matches (false == false) and gets the application's
    // palette, while a request for dark goes on to the fixed one.
    if (!appearance || isDark(application) == (*appearance == Appearance::dark))
        return application;
    return fixedPalette(*appearance);
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the alpha the colour already has instead of replacing it: the fixed dark label has
    // 0xD9, about 0.85, so a factor of 0.26 gives about 0.22.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor colorIn(const QPalette& palette, SystemColor color, bool dark)
{
    // Roles are read from the Active group, so a colour does not fade when a window loses focus.
    const auto role = [&](QPalette::ColorRole which) { return palette.color(QPalette::Active, which); };
    const QColor label = role(QPalette::WindowText);
    // The named system hues differ by appearance, as the desktop's own do.
    switch (color) {
    case SystemColor::textBackground:
    case SystemColor::controlBackground:
        return role(QPalette::Base);
    case SystemColor::windowBackground:
        return role(QPalette::Window);
    case SystemColor::label:
        return label;
    case SystemColor::secondaryLabel:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case SystemColor::tertiaryLabel:
        return withAlpha(label, 0.26);
    case SystemColor::quaternaryLabel:
    case SystemColor::separator:
        return withAlpha(label, 0.1);
    case SystemColor::link:
        return role(QPalette::Link);
    case SystemColor::controlAccent:
    case SystemColor::selectedContentBackground:
        return role(QPalette::Highlight);
    case SystemColor::findHighlight:
    case SystemColor::systemYellow:
        // `dark` matters only for hues like this one; the role colours above already carry the
        // appearance of their palette.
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
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new enumerator is not handled.
    return label;
}

} // namespace

bool isDarkAppearance()
{
    return hasGuiApplication() && isDark(QGuiApplication::palette());
}

Appearance systemAppearance()
{
    return isDarkAppearance() ? Appearance::dark : Appearance::light;
}

QColor systemColor(SystemColor color)
{
    // Without a GUI application both arguments come out light: the palette falls back to light and
    // `isDarkAppearance` returns false.
    return colorIn(paletteFor(std::nullopt), color, isDarkAppearance());
}

QColor systemColor(SystemColor color, Appearance appearance)
{
    // The flag follows the appearance asked for, not the desktop's, just as the palette does.
    return colorIn(paletteFor(appearance), color, appearance == Appearance::dark);
}

} // namespace Platform
