#pragma once

#include "MarkdownEngine/MarkdownCallout.h"

#include <QtGui/QColor>

#include <map>
#include <optional>

namespace MarkdownEngine {

// Reads "#RRGGBB" or "#RRGGBBAA" (the "#" optional, blanks and line breaks
// around ignored, digits in either case) as an sRGB colour; anything else is nothing.
std::optional<QColor> colorFromKelvoHex(QStringView text);

// Platform colours used where a constant could not be read.
QColor platformAccentColor();
QColor platformSecondaryLabelColor();
QColor platformLabelColor();

using CalloutColors = std::map<MarkdownCallout, QColor>;

// A set of optional colour overrides. There is no isDark and no maths colours:
// those cannot be overridden.
struct ThemePatch {
    std::optional<QColor> background;
    std::optional<QColor> bodyText;
    std::optional<QColor> mutedText;
    std::optional<QColor> disabledText;
    std::optional<QColor> headingMarker;
    std::optional<QColor> marker;
    std::optional<QColor> link;
    std::optional<QColor> incompleteLink;
    std::optional<QColor> findMatchHighlight;
    std::optional<QColor> findCurrentMatchHighlight;
    std::optional<QColor> strikethroughColor;
    std::optional<QColor> highlightColor;
    std::optional<QColor> codeBackground;
    std::optional<QColor> quoteBar;
    std::optional<QColor> tag;
    CalloutColors calloutColors;

    bool isEmpty() const;
    friend bool operator==(const ThemePatch&, const ThemePatch&) = default;
};

// Every colour the editor engine paints with.
struct MarkdownEditorTheme {
    bool isDark = false;
    QColor background;
    QColor bodyText;
    QColor mutedText;
    QColor disabledText;
    QColor headingMarker;
    QColor marker;
    QColor link;
    QColor incompleteLink;
    QColor tag;
    QColor findMatchHighlight;
    QColor findCurrentMatchHighlight;
    QColor latexLightModeText;
    QColor latexDarkModeText;
    QColor strikethroughColor;
    QColor highlightColor;
    QColor codeBackground;
    QColor quoteBar;
    CalloutColors calloutColors; // may hold all, some or none of the kinds

    // The memberwise constructor of the design: note that tag comes last, and
    // an absent tag becomes defaultTag(isDark).
    static MarkdownEditorTheme make(bool isDark, QColor background, QColor bodyText, QColor mutedText,
                                    QColor disabledText, QColor headingMarker, QColor marker, QColor link,
                                    QColor incompleteLink, QColor findMatchHighlight, QColor findCurrentMatchHighlight,
                                    QColor latexLightModeText, QColor latexDarkModeText, QColor strikethroughColor,
                                    QColor highlightColor, QColor codeBackground, QColor quoteBar,
                                    CalloutColors calloutColors, std::optional<QColor> tag = std::nullopt);

    // The built-in palettes, built once.
    static const MarkdownEditorTheme& light();
    static const MarkdownEditorTheme& dark();
    // Follows the application's appearance at the moment of the call (light
    // without a GUI application).
    static MarkdownEditorTheme default_();
    static QColor defaultTag(bool isDark);

    // The maths text colour of this theme.
    QColor latexInk() const { return isDark ? latexDarkModeText : latexLightModeText; }
    // The theme's own entry; else the built-in colour, darkened by 15 % on a light theme.
    QColor color(MarkdownCallout callout) const;
    MarkdownEditorTheme overriding(const ThemePatch& patch) const;

    friend bool operator==(const MarkdownEditorTheme&, const MarkdownEditorTheme&) = default;
};

} // namespace MarkdownEngine
