/*
 * Derives the graph's colours from a theme, and sizes and label opacities from node weight and
 * zoom. paletteFor() takes each theme colour it finds and otherwise falls back on a system colour
 * or on a palette entry set earlier, so the order of its assignments matters. The functions of
 * weight and zoom only read the style's constants.
 */
#include "Editor/Graph/GraphStyle.h"

#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/ThemeColor.h"

#include <Platform/Appearance/SystemColors.h>

#include <algorithm>
#include <cmath>

namespace Editor {

namespace {

using Platform::SystemColor;
using Platform::systemColor;

QColor themeColor(const KelvoTheme& theme, const char16_t* key, SystemColor fallback)
{
    return theme.color(QString::fromUtf16(key)).value_or(systemColor(fallback));
}

} // namespace

// The colours are fixed except the accent, which is asked of the system at each call.
GraphStyle::Palette GraphStyle::Palette::light()
{
    return Palette{QColor(255, 255, 255),
                   QColor(255, 255, 255),
                   QColor(0, 0, 0),
                   QColor(0x8E, 0x8E, 0x93),
                   QColor(0x00, 0x7A, 0xFF),
                   systemColor(SystemColor::controlAccent),
                   QColor(0x8E, 0x8E, 0x93),
                   QColor(0x8E, 0x8E, 0x93),
                   QColor(0xAF, 0x52, 0xDE),
                   QColor(255, 255, 255),
                   false};
}

QColor GraphStyle::Palette::node(const QColor& color, double alpha)
{
    QColor result = color;
    result.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return result;
}

const GraphStyle& GraphStyle::standard()
{
    static const GraphStyle style;
    return style;
}

GraphStyle::Palette GraphStyle::paletteFor(const KelvoTheme& theme)
{
    const bool isDark = theme.isDark();
    Palette palette;
    palette.background = themeColor(theme, u"background", SystemColor::textBackground);
    // Needs the background set above.
    palette.surface = theme.surface().value_or(palette.background);
    palette.text = themeColor(theme, u"bodyText", SystemColor::label);
    palette.secondaryText = themeColor(theme, u"mutedText", SystemColor::secondaryLabel);
    palette.link = themeColor(theme, u"link", SystemColor::link);
    palette.accent = theme.accent().value_or(systemColor(SystemColor::controlAccent));
    palette.hairline = theme.hairline().value_or(systemColor(SystemColor::separator));
    palette.missing = theme.color(QStringLiteral("incompleteLink")).value_or(palette.secondaryText);
    const QColor tagBase = theme.color(QStringLiteral("callout.note")).value_or(palette.link);
    // Reads the accent and link colours, so both must be set before; without a blend the tag takes
    // the link colour.
    palette.tag = ThemeColor::blended(tagBase, isDark ? 0.25 : 0.15, palette.accent).value_or(palette.link);
    palette.dimmed = isDark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    palette.isDark = isDark;
    return palette;
}

double GraphStyle::radius(double weight, double scale) const
{
    double t = 0;
    if (weight > 0) {
        // With the default constants, weight 2.4 is half of 4.8 and gives t of about 0.29, a
        // radius of about 3.7 before scaling.
        t = std::pow(weight, radiusExponent) / std::pow(4.8, radiusExponent);
        // Written as a negation so that a NaN ends up as 0 too.
        if (!(t > 0))
            t = 0;
        if (t > 1)
            t = 1;
    }
    return scale * (minimumRadius + t * (maximumRadius - minimumRadius));
}

double GraphStyle::labelVisibility(double zoom, double weight) const
{
    // The 0.01 floor avoids a division by zero when both zooms are equal.
    const double t = std::clamp((zoom - minimumZoom) / std::max(labelAllZoom - minimumZoom, 0.01), 0.0, 1.0);
    const double fade = std::clamp(zoom / std::max(labelHubZoom, 0.01), 0.0, 1.0);
    const double threshold = labelHubWeight * (1 - t);
    // Full from the threshold up, nothing from 0.5 below it. By default, zoom 0.93 gives t 0.5 and
    // threshold 1.75; weight 1.5 then gives u 0.5, and the label gets half of labelOpacity, 0.44.
    const double u = std::clamp(2 * (weight - threshold) + 1, 0.0, 1.0);
    return fade * u * u * (3 - 2 * u) * labelOpacity;
}

double GraphStyle::edgeWidthFor(double weight) const
{
    // Weights above 3 add no more width; by default 1.5 gives 0.55 + 0.175 = 0.725.
    return edgeWidth + std::min(weight, 3.0) / 3.0 * edgeWidthBonus;
}

} // namespace Editor
