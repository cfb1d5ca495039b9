#pragma once

#include <Platform/Core/Hex.h>

#include <QtCore/QStringView>

// Character classes and case of plain ASCII, for formats whose keywords,
// tags and numbers are ASCII by definition. Every other character is in no
// class and keeps its case: for text in general, Unicode.h and the full
// case folding of Strings.h are what to use. Takes UTF-16 units, or bytes
// for case.
namespace Platform::Ascii {

constexpr bool isASCII(char16_t unit)
{
    return unit < 0x80;
}
constexpr bool isDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}
constexpr bool isUpper(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z';
}
constexpr bool isLower(char16_t unit)
{
    return unit >= u'a' && unit <= u'z';
}
constexpr bool isLetter(char16_t unit)
{
    return isUpper(unit) || isLower(unit);
}
constexpr bool isAlphanumeric(char16_t unit)
{
    return isLetter(unit) || isDigit(unit);
}
constexpr bool isHexDigit(char16_t unit)
{
    return hexDigitValue(unit) >= 0;
}
// The printable ASCII characters that are neither letters, digits nor space.
constexpr bool isPunctuation(char16_t unit)
{
    return (unit >= 0x21 && unit <= 0x2F) || (unit >= 0x3A && unit <= 0x40) || (unit >= 0x5B && unit <= 0x60)
           || (unit >= 0x7B && unit <= 0x7E);
}

// Only A–Z change (to a–z, and back): "İ", the Kelvin sign and "ß" stay.
template <typename Unit> constexpr Unit toLower(Unit unit)
{
    return unit >= Unit('A') && unit <= Unit('Z') ? Unit(unit + ('a' - 'A')) : unit;
}
template <typename Unit> constexpr Unit toUpper(Unit unit)
{
    return unit >= Unit('a') && unit <= Unit('z') ? Unit(unit - ('a' - 'A')) : unit;
}

// Whether `text` starts with, or contains, `lowerNeedle` with the text's
// ASCII letters lowered. The needle is given in lower case; an empty one is
// always found.
constexpr bool startsWithIgnoringCase(QStringView text, QStringView lowerNeedle)
{
    if (text.size() < lowerNeedle.size())
        return false;
    for (qsizetype i = 0; i < lowerNeedle.size(); ++i)
        if (toLower(text[i].unicode()) != lowerNeedle[i].unicode())
            return false;
    return true;
}

constexpr bool containsIgnoringCase(QStringView text, QStringView lowerNeedle)
{
    if (lowerNeedle.isEmpty())
        return true;
    const char16_t first = lowerNeedle[0].unicode();
    for (qsizetype i = 0; i + lowerNeedle.size() <= text.size(); ++i)
        if (toLower(text[i].unicode()) == first && startsWithIgnoringCase(text.sliced(i), lowerNeedle))
            return true;
    return false;
}

} // namespace Platform::Ascii
