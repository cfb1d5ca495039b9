#include <Platform/Core/Ascii.h>

#include <gtest/gtest.h>

namespace Ascii = Platform::Ascii;

TEST(Ascii, ClassesAndCaseOfEachUnit)
{
    const struct {
        char16_t unit;
        bool letter, digit;
        char16_t lower, upper;
    } cases[] = {
        {u'a', true, false, u'a', u'A'},
        {u'Z', true, false, u'z', u'Z'},
        {u'@', false, false, u'@', u'@'}, // just before 'A'
        {u'[', false, false, u'[', u'['}, // just after 'Z'
        {u'`', false, false, u'`', u'`'},
        {u'{', false, false, u'{', u'{'},
        {u'0', false, true, u'0', u'0'},
        {u'9', false, true, u'9', u'9'},
        {u'\u00C9', false, false, u'\u00C9', u'\u00C9'}, // É is not ASCII: left alone
        {u'\u212A', false, false, u'\u212A', u'\u212A'}, // the Kelvin sign too
        {u'\uFF21', false, false, u'\uFF21', u'\uFF21'}, // full-width A
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Ascii::isLetter(row.unit), row.letter) << int(row.unit);
        EXPECT_EQ(Ascii::isDigit(row.unit), row.digit) << int(row.unit);
        EXPECT_EQ(Ascii::lower(row.unit), row.lower) << int(row.unit);
        EXPECT_EQ(Ascii::upper(row.unit), row.upper) << int(row.unit);
        EXPECT_EQ(Ascii::isAscii(row.unit), row.unit < 0x80) << int(row.unit);
    }
}
