#pragma once

#include <QtGui/QColor>

namespace Platform {

// The one table of system colours, read from the application's QPalette at
// the moment of the call (so a palette change is followed). Without a GUI
// application each colour is a fixed light-appearance value.
enum class SystemColor {
    textBackground,            // behind editable text (Base)
    windowBackground,          // behind a window's content (Window)
    controlBackground,         // behind lists and fields (Base)
    label,                     // primary text (WindowText)
    secondaryLabel,            // captions, muted text (disabled WindowText)
    tertiaryLabel,             // placeholders, markers: label at 26 %
    quaternaryLabel,           // faint fills: label at 10 %
    link,                      // Link
    controlAccent,             // Highlight
    selectedContentBackground, // Highlight
    separator,                 // hairlines: label at 10 %
    findHighlight,             // the find indicator: system yellow
    systemRed,
    systemYellow,
    systemGreen,
    systemBlue,
    systemOrange,
    systemPurple,
    systemGray,
    black,
    white,
};

enum class Appearance { light, dark };

QColor systemColor(SystemColor color);
// The colour as the system draws it in the given appearance: the
// application palette's while it is of that appearance, else a fixed
// palette of the other (so a dark theme on a light desktop still gets dark
// system colours, and the reverse).
QColor systemColor(SystemColor color, Appearance appearance);

// Qt 6.4 has no colour-scheme query: a dark window background means a dark appearance.
bool isDarkAppearance();
Appearance systemAppearance();

} // namespace Platform
