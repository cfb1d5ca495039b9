#include "Kelvo/Chrome/ChromeColors.h"

#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <Platform/Appearance/SystemColors.h>

namespace Kelvo::ChromeColors {

namespace {

using Platform::SystemColor;

QColor pick(const Editor::KelvoTheme* theme, std::optional<QColor> Editor::ThemeFile::Chrome::* field,
            SystemColor fallback)
{
    if (theme) {
        if (const auto& colour = theme->file.chrome.*field)
            return *colour;
    }
    return Platform::systemColor(fallback);
}

} // namespace

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primaryInk(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::text, SystemColor::label); }

QColor secondaryInk(const Editor::KelvoTheme* theme, bool increasedContrast)
{
    if (increasedContrast)
        return primaryInk(theme);
    return pick(theme, &Editor::ThemeFile::Chrome::secondaryText, SystemColor::secondaryLabel);
}

QColor hairline(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::hairline, SystemColor::separator); }
QColor field(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::field, SystemColor::controlBackground); }
QColor control(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::control, SystemColor::controlBackground); }
QColor surface(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::surface, SystemColor::controlBackground); }
QColor sidebar(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::sidebar, SystemColor::windowBackground); }
QColor accent(const Editor::KelvoTheme* theme) { return pick(theme, &Editor::ThemeFile::Chrome::accent, SystemColor::controlAccent); }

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
    const bool dark = theme && theme->file.appearance == Editor::ThemeFile::Appearance::dark;
    return MarkdownEngine::MarkdownEditorTheme::defaultTag(dark);
}

} // namespace Kelvo::ChromeColors
