#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

// Colour operations of the theme layer. Colours are compared and written in
// sRGB; blending is linear in sRGB components, alpha included.
namespace Editor::ThemeColor {

// "#RRGGBB" in upper case, or "#RRGGBBAA" (alpha last) when the alpha does
// not round to 255. Components are scaled to 0–255 and rounded half away from zero.
QString hexString(const QColor& color);

// A theme colour text: "#" and 3, 6 or 8 hexadecimal digits (blanks around
// allowed, no sign); anything else is no colour.
std::optional<QColor> fromHexString(QStringView text);

// Each channel moved away from the mean of red, green and blue by the factor,
// then limited to 0–1; alpha kept.
QColor saturated(const QColor& color, double factor);

// fraction 0 keeps the colour, 1 gives the other; none when either colour is invalid.
std::optional<QColor> blended(const QColor& color, double fraction, const QColor& other);

} // namespace Editor::ThemeColor
