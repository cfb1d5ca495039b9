// The inks: the colours and fonts of the window chrome, each the first of its
// candidates that the theme sets, ending in a system colour.
#include "Editor/Themes/KelvoTheme.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Appearance/SystemColors.h>

namespace Editor {

namespace {

using Platform::SystemColor;

// The order of the list is the priority. A candidate counts as soon as it holds a value, even a
// fully transparent one, and the system colour is fetched only when none does.
QColor first(std::initializer_list<std::optional<QColor>> candidates, SystemColor fallback)
{
    for (const auto& candidate : candidates)
        if (candidate)
            return *candidate;
    return Platform::systemColor(fallback);
}

} // namespace

QColor KelvoTheme::backgroundInk() const
{
    return first({file.chrome.background, file.colors.background}, SystemColor::textBackground);
}

QColor KelvoTheme::sidebarInk() const
{
    // The window background comes before the editor's, so a theme with a dark window around a
    // light page keeps its sidebar dark.
    return first({file.chrome.sidebar, file.chrome.background, file.colors.background}, SystemColor::windowBackground);
}

QColor KelvoTheme::surfaceInk() const
{
    // There is no step to the background colours: a theme that sets only those gets the system
    // colour here.
    return first({file.chrome.surface}, SystemColor::controlBackground);
}

QColor KelvoTheme::textInk() const
{
    return first({file.chrome.text, file.colors.text}, SystemColor::label);
}

QColor KelvoTheme::secondaryInk() const
{
    return first({file.chrome.secondaryText, file.colors.mutedText}, SystemColor::secondaryLabel);
}

QColor KelvoTheme::disabledInk() const
{
    // Without disabledText this tries the same two colours as secondaryInk in the same order, so
    // the two inks are equal when the theme sets either of them.
    return first({file.colors.disabledText, file.chrome.secondaryText, file.colors.mutedText},
                 SystemColor::tertiaryLabel);
}

QColor KelvoTheme::hairlineInk() const
{
    return first({file.chrome.hairline}, SystemColor::separator);
}

// accentInk and linkInk take the same two colours in opposite orders.
QColor KelvoTheme::accentInk() const
{
    return first({file.chrome.accent, file.colors.link}, SystemColor::controlAccent);
}

QColor KelvoTheme::linkInk() const
{
    return first({file.colors.link, file.chrome.accent}, SystemColor::link);
}

QColor KelvoTheme::tagInk() const
{
    return tagColor();
}

QColor KelvoTheme::selectionInk() const
{
    return first({file.chrome.selection}, SystemColor::selectedContentBackground);
}

std::optional<QColor> KelvoTheme::selectionMarkerInk() const
{
    // No system fallback: nullopt means that the theme sets no marker colour, and callers must
    // handle that.
    return file.chrome.selectionMarker;
}

QColor KelvoTheme::fieldInk() const
{
    return first({file.chrome.field}, SystemColor::controlBackground);
}

QColor KelvoTheme::controlInk() const
{
    return first({file.chrome.control}, SystemColor::controlBackground);
}

QColor KelvoTheme::insetInk() const
{
    return first({file.colors.codeBackground}, SystemColor::controlBackground);
}

QColor KelvoTheme::highlightInk() const
{
    return first({file.colors.highlight}, SystemColor::findHighlight);
}

QFont KelvoTheme::ink(FontRole role, double size, QFont::Weight weight) const
{
    // The stored name as it is: the keywords of applyTypography name no
    // installed family and so give the system font here.
    if (const auto name = font(role))
        if (const auto family = MarkdownEngine::MarkdownFont::resolvedFamily(*name)) {
            QFont result = MarkdownEngine::MarkdownFont::named(*family, size);
            // The call to named passes only family and size, so the weight is set afterwards.
            result.setWeight(weight);
            return result;
        }
    // Reached both when no name is stored for the role and when the stored one resolves to no
    // family.
    return MarkdownEngine::MarkdownFont::systemFont(size, weight);
}

QFont KelvoTheme::bodyInk(double size) const
{
    return ink(FontRole::text, size, QFont::Normal);
}

QFont KelvoTheme::headingInk(double size) const
{
    // The weight follows the theme even when the family falls back to the system font, since ink
    // applies it either way.
    return ink(FontRole::heading, size, headingIsBold() ? QFont::Bold : QFont::Normal);
}

} // namespace Editor
