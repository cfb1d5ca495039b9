#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtGui/QColor>

namespace Kelvo::ChromeColors {

// The window colours a theme may set, each with the system colour that
// stands in when the theme leaves it unset. A null theme means "no theme in
// force": every colour is the system's.
QColor primaryInk(const Editor::KelvoTheme* theme);
// Under increased contrast secondary text takes the primary ink.
QColor secondaryInk(const Editor::KelvoTheme* theme, bool increasedContrast = false);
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
