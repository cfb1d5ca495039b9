#pragma once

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

} // namespace Platform
