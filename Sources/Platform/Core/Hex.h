#pragma once

#include <QtCore/QStringView>

#include <optional>

namespace Platform {

// The value of one ASCII hexadecimal digit, either case; -1 for anything else
// (so non-ASCII digits never pass as hex in colours or percent escapes).
constexpr int hexDigitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// The channels (0–255) of a colour written as hexadecimal digits.
struct HexColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;
    friend bool operator==(const HexColor&, const HexColor&) = default;
};

// The digits of a colour without its "#": "RGB" (each digit doubled),
// "RRGGBB" or "RRGGBBAA". None for another length or a unit that is not an
// ASCII hex digit. Which lengths a format accepts is its caller's rule.
inline std::optional<HexColor> hexColor(QStringView digits)
{
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c.unicode());
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    const auto channel = [value](int shift) { return int(value >> shift & 0xFF); };
    switch (digits.size()) {
    case 3: // one digit per channel: d / 15 is exactly d × 17 / 255
        return HexColor{int(value >> 8 & 0xF) * 17, int(value >> 4 & 0xF) * 17, int(value & 0xF) * 17};
    case 6:
        return HexColor{channel(16), channel(8), channel(0)};
    default:
        return HexColor{channel(24), channel(16), channel(8), channel(0)};
    }
}

} // namespace Platform
