/*
 * Builds the editor's colour themes and answers colour questions about them. Hex text goes through
 * colorFromKelvoHex, and a platform colour steps in when it cannot be read. The light and dark
 * palettes are assembled by make on first use and then shared, while default_ and overriding hand
 * out separate copies. Callout colours are looked up in the theme's own map first and derived from
 * the built-in colour only when the kind is absent.
 */
#include "MarkdownEngine/MarkdownEditorTheme.h"

#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/Hex.h>

namespace MarkdownEngine {

namespace {

QColor hex(const char16_t* text)
{
    return colorFromKelvoHex(QStringView(text)).value_or(platformAccentColor());
}

// Fills in every kind, so a palette built with this map answers color() from its own entries and
// never reaches the darkening step there.
CalloutColors builtInCalloutColors()
{
    CalloutColors colors;
    for (const MarkdownCallout callout : MarkdownCallouts::allCases)
        colors[callout] = MarkdownCallouts::color(callout);
    return colors;
}

} // namespace

// One "#" at most is dropped, and blanks are trimmed only before that. "#FFF" leaves three digits
// and "##AABBCC" leaves seven characters, so both give nothing.
std::optional<QColor> colorFromKelvoHex(QStringView text)
{
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // Any character that is not an ASCII hex digit fails, so counting code
    // units here counts the user-perceived characters that can succeed.
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    const auto color = Platform::hexColor(digits);
    if (!color)
        return std::nullopt;
    return QColor(color->red, color->green, color->blue, color->alpha);
}

QColor platformAccentColor()
{
    return Platform::systemColor(Platform::SystemColor::controlAccent);
}

QColor platformSecondaryLabelColor()
{
    return Platform::systemColor(Platform::SystemColor::secondaryLabel);
}

QColor platformLabelColor()
{
    return Platform::systemColor(Platform::SystemColor::label);
}

// Compares with a default patch, so a field that is set counts even if it holds an invalid QColor,
// and so does a single callout entry.
bool ThemePatch::isEmpty() const
{
    return *this == ThemePatch();
}

// Most parameters are QColors in a row, so swapped arguments still compile. Check the order
// against the declaration when adding or moving one.
MarkdownEditorTheme MarkdownEditorTheme::make(bool isDark, QColor background, QColor bodyText, QColor mutedText,
                                              QColor disabledText, QColor headingMarker, QColor marker, QColor link,
                                              QColor incompleteLink, QColor findMatchHighlight,
                                              QColor findCurrentMatchHighlight, QColor latexLightModeText,
                                              QColor latexDarkModeText, QColor strikethroughColor,
                                              QColor highlightColor, QColor codeBackground, QColor quoteBar,
                                              CalloutColors calloutColors, std::optional<QColor> tag)
{
    MarkdownEditorTheme theme;
    theme.isDark = isDark;
    theme.background = background;
    theme.bodyText = bodyText;
    theme.mutedText = mutedText;
    theme.disabledText = disabledText;
    theme.headingMarker = headingMarker;
    theme.marker = marker;
    theme.link = link;
    theme.incompleteLink = incompleteLink;
    theme.tag = tag ? *tag : defaultTag(isDark);
    theme.findMatchHighlight = findMatchHighlight;
    theme.findCurrentMatchHighlight = findCurrentMatchHighlight;
    theme.latexLightModeText = latexLightModeText;
    theme.latexDarkModeText = latexDarkModeText;
    theme.strikethroughColor = strikethroughColor;
    theme.highlightColor = highlightColor;
    theme.codeBackground = codeBackground;
    theme.quoteBar = quoteBar;
    theme.calloutColors = std::move(calloutColors);
    return theme;
}

// The static is initialised on the first call, thread-safely, and any platform colour used as a
// fallback is fixed from then on.
const MarkdownEditorTheme& MarkdownEditorTheme::light()
{
    static const MarkdownEditorTheme theme = make(
        false, hex(u"#FFFFFF"), hex(u"#1F2328"), hex(u"#6E7781"), hex(u"#8C959F"), hex(u"#8C959F"), hex(u"#AFB8C1"),
        hex(u"#0969DA"), hex(u"#CF222E"), hex(u"#FFF8C5"), hex(u"#FFD33D"), hex(u"#1F2328"), hex(u"#FFFFFF"),
        hex(u"#6E7781"), hex(u"#FFF8C5"), hex(u"#F6F8FA"), hex(u"#D0D7DE"), builtInCalloutColors(), hex(u"#8250DF"));
    return theme;
}

const MarkdownEditorTheme& MarkdownEditorTheme::dark()
{
    static const MarkdownEditorTheme theme = make(
        true, hex(u"#0D1117"), hex(u"#E6EDF3"), hex(u"#8B949E"), hex(u"#6E7681"), hex(u"#6E7681"), hex(u"#6E7681"),
        hex(u"#4493F8"), hex(u"#F85149"), hex(u"#3A2D00"), hex(u"#9E6A03"), hex(u"#1F2328"), hex(u"#E6EDF3"),
        hex(u"#8B949E"), hex(u"#3B2F00"), hex(u"#161B22"), hex(u"#30363D"), builtInCalloutColors(), hex(u"#A371F7"));
    return theme;
}

// Returns a copy, so a theme already obtained does not change when the appearance does; callers
// must ask again.
MarkdownEditorTheme MarkdownEditorTheme::default_()
{
    return Platform::isDarkAppearance() ? dark() : light();
}

// Uses the same tag colours as the two built-in palettes, so a change to one should be made in the
// other.
QColor MarkdownEditorTheme::defaultTag(bool isDark)
{
    return colorFromKelvoHex(isDark ? u"#A371F7" : u"#8250DF").value_or(platformSecondaryLabelColor());
}

QColor MarkdownEditorTheme::color(MarkdownCallout callout) const
{
    // An entry in the map is returned as it is, on light themes too, without darkening.
    if (const auto found = calloutColors.find(callout); found != calloutColors.end())
        return found->second;
    const QColor builtIn = MarkdownCallouts::color(callout);
    if (isDark)
        return builtIn;
    // Blend 15 % towards opaque black, alpha included.
    constexpr float fraction = 0.15f;
    // Black adds nothing to the colour channels, so they are just scaled by 0.85: #4493f8 has red
    // 68, which becomes about 58. Alpha moves towards 1 instead, so an opaque colour stays opaque:
    // 0.85 + 0.15 = 1.
    const QColor rgb = builtIn.toRgb();
    return QColor::fromRgbF(rgb.redF() * (1 - fraction), rgb.greenF() * (1 - fraction), rgb.blueF() * (1 - fraction),
                            rgb.alphaF() * (1 - fraction) + fraction);
}

// Works on a copy and leaves this theme untouched. Fields absent from the patch keep their value,
// as do isDark and the two maths colours, which a patch cannot carry. A new patchable colour needs
// its own take line here, or its override is silently ignored.
MarkdownEditorTheme MarkdownEditorTheme::overriding(const ThemePatch& patch) const
{
    MarkdownEditorTheme result = *this;
    auto take = [](QColor& field, const std::optional<QColor>& value) {
        if (value)
            field = *value;
    };
    take(result.background, patch.background);
    take(result.bodyText, patch.bodyText);
    take(result.mutedText, patch.mutedText);
    take(result.disabledText, patch.disabledText);
    take(result.headingMarker, patch.headingMarker);
    take(result.marker, patch.marker);
    take(result.link, patch.link);
    take(result.incompleteLink, patch.incompleteLink);
    take(result.findMatchHighlight, patch.findMatchHighlight);
    take(result.findCurrentMatchHighlight, patch.findCurrentMatchHighlight);
    take(result.strikethroughColor, patch.strikethroughColor);
    take(result.highlightColor, patch.highlightColor);
    take(result.codeBackground, patch.codeBackground);
    take(result.quoteBar, patch.quoteBar);
    take(result.tag, patch.tag);
    // Merges kind by kind: a patch holding only a tip colour replaces or adds that entry and keeps
    // the others.
    for (const auto& [callout, color] : patch.calloutColors)
        result.calloutColors[callout] = color;
    return result;
}

} // namespace MarkdownEngine
