/*
 * Resolves the colours of the window chrome from a theme, the system colours and the accessibility
 * conditions. Most requests end in pick, which prefers the theme's own value and otherwise goes to
 * system, which reads the system colour in the theme's appearance. The named functions are
 * shortcuts to color or pick, some with rules of their own. The accessibility settings are read
 * only in current; the resolvers take them as arguments, so a caller that wants the live settings
 * has to pass them in. A null theme is accepted throughout.
 */
#include "Kelvo/Chrome/ChromeColors.h"

#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <Platform/Appearance/Accessibility.h>

namespace Kelvo::ChromeColors {

namespace {

using Platform::SystemColor;
using Chrome = Editor::ThemeFile::Chrome;

// Passing the theme's appearance keeps a dark theme on dark system colours over a light desktop.
// Without a theme the choice is left to the platform.
QColor system(const Editor::KelvoTheme* theme, SystemColor fallback)
{
    return theme ? Platform::systemColor(fallback, appearance(theme)) : Platform::systemColor(fallback);
}

// The pointer to member lets one function serve every optional chrome colour. Only presence is
// tested, so a theme colour that is set but fully transparent still wins over the fallback.
QColor pick(const Editor::KelvoTheme* theme, std::optional<QColor> Chrome::*field, SystemColor fallback)
{
    if (theme) {
        if (const auto& colour = theme->file.chrome.*field)
            return *colour;
    }
    return system(theme, fallback);
}

} // namespace

Conditions current()
{
    const auto& accessibility = Platform::Accessibility::shared();
    // The order must match the fields of Conditions; both are bool, so a swap would compile
    // unnoticed.
    return {accessibility.increaseContrast(), accessibility.reduceTransparency()};
}

Platform::Appearance appearance(const Editor::KelvoTheme* theme)
{
    if (!theme)
        return Platform::systemAppearance();
    return theme->isDark() ? Platform::Appearance::dark : Platform::Appearance::light;
}

bool navigationIsTranslucent(Conditions conditions)
{
    return !conditions.increasedContrast && !conditions.reducedTransparency;
}

QColor color(Element element, const Editor::KelvoTheme* theme, Conditions conditions)
{
    switch (element) {
    case Element::foreground:
        return pick(theme, &Chrome::text, SystemColor::label);
    case Element::toolbarBackground:
        return pick(theme, &Chrome::background, SystemColor::windowBackground);
    case Element::windowBackground:
        // Not a case for pick: a theme without a chrome background falls back to its editor
        // background, so that the window matches the text area. The system colour is used only
        // when there is no theme.
        if (theme && theme->file.chrome.background)
            return *theme->file.chrome.background;
        if (theme)
            return theme->theme().background;
        return Platform::systemColor(SystemColor::textBackground);
    case Element::secondaryInk:
        // The recursion ends after one step, because foreground does not look at the conditions.
        if (conditions.increasedContrast)
            return color(Element::foreground, theme, conditions);
        return pick(theme, &Chrome::secondaryText, SystemColor::secondaryLabel);
    case Element::navigationMaterial:
        return system(theme, SystemColor::windowBackground);
    case Element::navigationSurface: {
        const QColor fill = pick(theme, &Chrome::sidebar, SystemColor::windowBackground);
        return navigationIsTranslucent(conditions) ? withAlpha(fill, 0.65) : fill;
    }
    case Element::rowHover:
        return withAlpha(pick(theme, &Chrome::control, SystemColor::controlBackground), 0.7);
    case Element::surfaceFill:
        // The theme's surface colour counts only under increased contrast. Otherwise the plate is
        // fixed by light or dark alone, at alpha 242 of 255, about 0.95.
        if (conditions.increasedContrast)
            return pick(theme, &Chrome::surface, SystemColor::controlBackground);
        // The regular material: a nearly opaque plate of the appearance.
        return appearance(theme) == Platform::Appearance::dark ? QColor(40, 40, 44, 242) : QColor(250, 250, 252, 242);
    case Element::surfaceBorder:
        if (conditions.increasedContrast)
            return pick(theme, &Chrome::text, SystemColor::label);
        return withAlpha(pick(theme, &Chrome::hairline, SystemColor::separator), 0.45);
    case Element::menuSelection:
        return pick(theme, &Chrome::selection, SystemColor::selectedContentBackground);
    case Element::menuSelectionBorder:
        return conditions.increasedContrast ? pick(theme, &Chrome::accent, SystemColor::controlAccent)
                                            : QColor(Qt::transparent);
    case Element::menuIcon:
    case Element::accent:
        return pick(theme, &Chrome::accent, SystemColor::controlAccent);
    case Element::menuIconTile:
        return withAlpha(pick(theme, &Chrome::accent, SystemColor::controlAccent),
                         appearance(theme) == Platform::Appearance::dark ? 0.14 : 0.08);
    case Element::field:
        return pick(theme, &Chrome::field, SystemColor::controlBackground);
    case Element::control:
        return pick(theme, &Chrome::control, SystemColor::controlBackground);
    case Element::hairline:
        return pick(theme, &Chrome::hairline, SystemColor::separator);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new element is not handled.
    return pick(theme, &Chrome::text, SystemColor::label);
}

// Multiplies the colour's own alpha instead of replacing it, so a theme colour that is already
// translucent gets fainter: alpha 0.8 at opacity 0.65 gives 0.52. The opacity is expected to lie
// between 0 and 1.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primaryInk(const Editor::KelvoTheme* theme)
{
    return color(Element::foreground, theme);
}

QColor secondaryInk(const Editor::KelvoTheme* theme, bool increasedContrast)
{
    // Transparency is passed as false because the secondary ink does not depend on it.
    return color(Element::secondaryInk, theme, {increasedContrast, false});
}

QColor tertiaryInk(const Editor::KelvoTheme* theme, bool increasedContrast)
{
    if (increasedContrast)
        return secondaryInk(theme, true);
    if (theme && theme->file.chrome.secondaryText)
        return withAlpha(*theme->file.chrome.secondaryText, 0.75);
    return system(theme, SystemColor::tertiaryLabel);
}

QColor hairline(const Editor::KelvoTheme* theme)
{
    return color(Element::hairline, theme);
}
QColor field(const Editor::KelvoTheme* theme)
{
    return color(Element::field, theme);
}
QColor control(const Editor::KelvoTheme* theme)
{
    return color(Element::control, theme);
}
// Differs from Element::surfaceFill, which ignores the theme's surface colour at normal contrast;
// here that colour applies at any contrast.
QColor surface(const Editor::KelvoTheme* theme)
{
    return pick(theme, &Chrome::surface, SystemColor::controlBackground);
}
// The tint at full strength, without the 0.65 that navigationSurface applies when translucent.
QColor sidebar(const Editor::KelvoTheme* theme)
{
    return pick(theme, &Chrome::sidebar, SystemColor::windowBackground);
}
QColor accent(const Editor::KelvoTheme* theme)
{
    return color(Element::accent, theme);
}

// The contrast test comes first so that a theme's own selection colour can't weaken the highlight.
// The accent is the caller's and need not be the theme's.
QColor selectionFill(const Editor::KelvoTheme* theme, const QColor& accent, bool increasedContrast)
{
    if (increasedContrast)
        return withAlpha(accent, 0.24);
    if (theme && theme->file.chrome.selection)
        return *theme->file.chrome.selection;
    return withAlpha(accent, 0.12);
}

QColor selectionMarker(const Editor::KelvoTheme* theme, const QColor& accent)
{
    if (theme && theme->file.chrome.selectionMarker)
        return *theme->file.chrome.selectionMarker;
    return accent;
}

QColor tagColor(const Editor::KelvoTheme* theme)
{
    // Reads the appearance the theme declares, so no theme means light here, whereas appearance()
    // would ask the system.
    const bool dark = theme && theme->file.appearance == Editor::ThemeFile::Appearance::dark;
    return MarkdownEngine::MarkdownEditorTheme::defaultTag(dark);
}

} // namespace Kelvo::ChromeColors
