#pragma once

// ASCII character tests and case mapping for hot loops over UTF-16 units:
// anything beyond ASCII is no letter or digit here and maps to itself. Full
// Unicode case handling is in Unicode.h.
namespace Platform::Ascii {

constexpr bool isAscii(char16_t unit) { return unit < 0x80; }
constexpr bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
constexpr bool isUpper(char16_t unit) { return unit >= u'A' && unit <= u'Z'; }
constexpr bool isLower(char16_t unit) { return unit >= u'a' && unit <= u'z'; }
constexpr bool isLetter(char16_t unit) { return isUpper(unit) || isLower(unit); }

constexpr char16_t lower(char16_t unit) { return isUpper(unit) ? char16_t(unit + (u'a' - u'A')) : unit; }
constexpr char16_t upper(char16_t unit) { return isLower(unit) ? char16_t(unit - (u'a' - u'A')) : unit; }

} // namespace Platform::Ascii
