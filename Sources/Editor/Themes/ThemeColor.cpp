/*
 * Turns theme colours into text and back, and derives new colours from given ones. The functions
 * that take a colour convert it to RGB first, so a colour held in another model, such as HSV, is
 * handled by the same channels. They share no state. For an invalid colour hexString writes opaque
 * black, saturated hands its input back and blended gives none.
 */
#include "Editor/Themes/ThemeColor.h"

#include <Platform/Core/Hex.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>
#include <cmath>

namespace Editor::ThemeColor {

namespace {

int component(double value)
{
    // The clamp keeps the result within two hex digits; 0.5 gives 127.5, which rounds to 128 and
    // is written as 80.
    return int(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

} // namespace

QString hexString(const QColor& color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    const int alpha = component(rgb.alphaF());
    QString text = QStringLiteral("#%1%2%3")
                       .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
                       .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
                       .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'));
    // The rounded alpha decides: 0.999 gives 254.745, so 255, and the text stays at six digits.
    if (alpha != 255)
        text += QStringLiteral("%1").arg(alpha, 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

std::optional<QColor> fromHexString(QStringView text)
{
    const QStringView trimmed = Platform::trimmed(text, Platform::Unicode::isWhitespace);
    if (!trimmed.startsWith(u'#'))
        return std::nullopt;
    const auto color = Platform::hexColor(trimmed.sliced(1));
    if (!color)
        return std::nullopt;
    return QColor(color->red, color->green, color->blue, color->alpha);
}

QColor saturated(const QColor& color, double factor)
{
    if (!color.isValid())
        return color;
    const QColor rgb = color.toRgb();
    const double mean = (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3.0;
    // Factor 0 gives the grey of the mean and 1 changes nothing. With 0.8, 0.4 and 0.3 the mean is
    // 0.5, and factor 2 gives 1.1 limited to 1.0, then 0.3 and 0.1.
    const auto channel = [&](double value) { return std::clamp(mean + factor * (value - mean), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(rgb.redF())), float(channel(rgb.greenF())), float(channel(rgb.blueF())),
                            rgb.alphaF());
}

std::optional<QColor> blended(const QColor& color, double fraction, const QColor& other)
{
    if (!color.isValid() || !other.isValid())
        return std::nullopt;
    const QColor a = color.toRgb();
    const QColor b = other.toRgb();
    // A fraction outside 0–1 acts as the nearer end, so mix cannot overshoot either colour.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](double x, double y) { return float(x * (1.0 - f) + y * f); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace Editor::ThemeColor
