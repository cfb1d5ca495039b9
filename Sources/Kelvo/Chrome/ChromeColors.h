#pragma once

#include <Editor/Themes/KelvoTheme.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtGui/QColor>

namespace Kelvo::ChromeColors {

// The window colours a theme may set, each with the system colour that
// stands in when the theme leaves it unset. System colours are those of the
// theme's appearance (light when it declares none, whatever the desktop
// says); a null theme means "no theme in force": the desktop's own colours.

// Every coloured element of the window chrome, with the accessibility
// settings that change it; `color` is the one resolver behind them all.
enum class Element {
    foreground,          // text and symbols of themed content: text / label
    toolbarBackground,   // background / window background
    windowBackground,    // background / the editor theme's background
    secondaryInk,        // secondary text / secondary label; text / label with contrast
    navigationMaterial,  // what lies under the sidebar's tint: the system window background
    navigationSurface,   // sidebar / window background, at 0.65 over the material unless solid
    rowHover,            // control / control background at 0.7
    surfaceFill,         // floating cards: a material; surface / control background with contrast
    surfaceBorder,       // line / separator at 0.45; text / label with contrast
    menuSelection,       // selection / selected-content background
    menuSelectionBorder, // accent / control accent, with contrast only (else clear)
    menuIcon,            // accent / control accent
    menuIconTile,        // accent / control accent at 0.08, 0.14 in a dark theme
    accent,              // accent / control accent
    field,               // field / control background
    control,             // control / control background
    hairline,            // line / separator
};

struct Conditions {
    bool increasedContrast = false;
    bool reducedTransparency = false;
    friend bool operator==(const Conditions&, const Conditions&) = default;
};

// The accessibility settings in force now.
Conditions current();

QColor color(Element element, const Editor::KelvoTheme* theme, Conditions conditions = {});
// Whether the navigation surface is translucent over its material: normal
// contrast with transparency allowed.
bool navigationIsTranslucent(Conditions conditions);
// The system appearance behind a theme's fallbacks.
Platform::Appearance appearance(const Editor::KelvoTheme* theme);

QColor primaryInk(const Editor::KelvoTheme* theme);
// Under increased contrast secondary text takes the primary ink.
QColor secondaryInk(const Editor::KelvoTheme* theme, bool increasedContrast = false);
// Hints and counts: the theme's secondary text at 0.75, else the tertiary
// label of the theme's appearance; the secondary ink under increased
// contrast. Never the desktop's own: on a dark theme over a light desktop
// that is dark on dark.
QColor tertiaryInk(const Editor::KelvoTheme* theme, bool increasedContrast = false);
QColor hairline(const Editor::KelvoTheme* theme);
QColor field(const Editor::KelvoTheme* theme);
QColor control(const Editor::KelvoTheme* theme);
// The ground of bars over the editor (the find bar).
QColor surface(const Editor::KelvoTheme* theme);
QColor sidebar(const Editor::KelvoTheme* theme);
// The workspace accent: the theme's accent, else the system accent.
QColor accent(const Editor::KelvoTheme* theme);
// A selected row's fill: the accent at 0.24 under increased contrast, else
// the theme's selection colour as it is, else the accent at 0.12.
QColor selectionFill(const Editor::KelvoTheme* theme, const QColor& accent, bool increasedContrast = false);
QColor selectionMarker(const Editor::KelvoTheme* theme, const QColor& accent);
// The default tag colour of the theme's declared appearance (light when it
// declares none, whatever the system says).
QColor tagColor(const Editor::KelvoTheme* theme);

QColor withAlpha(QColor color, double opacity);

} // namespace Kelvo::ChromeColors
