#include <Platform/Core/Ascii.h>

#include <gtest/gtest.h>

namespace Ascii = Platform::Ascii;

// Every unit next to a class's bounds, and the non-ASCII characters whose
// Unicode case would reach an ASCII letter, keep out of the classes and
// keep their case.
TEST(Ascii, ClassesAndCaseAtTheirBounds)
{
    struct Case {
        char16_t unit;
        bool digit, upper, lower, hex;
        char16_t lowered, uppered;
    };
    const Case cases[] = {
        {u'/', false, false, false, false, u'/', u'/'},
        {u'0', true, false, false, true, u'0', u'0'},
        {u'9', true, false, false, true, u'9', u'9'},
        {u':', false, false, false, false, u':', u':'},
        {u'@', false, false, false, false, u'@', u'@'},
        {u'A', false, true, false, true, u'a', u'A'},
        {u'F', false, true, false, true, u'f', u'F'},
        {u'G', false, true, false, false, u'g', u'G'},
        {u'Z', false, true, false, false, u'z', u'Z'},
        {u'[', false, false, false, false, u'[', u'['},
        {u'`', false, false, false, false, u'`', u'`'},
        {u'a', false, false, true, true, u'a', u'A'},
        {u'f', false, false, true, true, u'f', u'F'},
        {u'z', false, false, true, false, u'z', u'Z'},
        {u'{', false, false, false, false, u'{', u'{'},
        {u'À', false, false, false, false, u'À', u'À'},
        {u'ß', false, false, false, false, u'ß', u'ß'},
        {u'İ', false, false, false, false, u'İ', u'İ'},
        {u'\u212A', false, false, false, false, u'\u212A', u'\u212A'}, // Kelvin sign
        {u'\uFF21', false, false, false, false, u'\uFF21', u'\uFF21'}, // fullwidth A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.unit));
        EXPECT_EQ(Ascii::isDigit(c.unit), c.digit);
        EXPECT_EQ(Ascii::isUpper(c.unit), c.upper);
        EXPECT_EQ(Ascii::isLower(c.unit), c.lower);
        EXPECT_EQ(Ascii::isLetter(c.unit), c.upper || c.lower);
        EXPECT_EQ(Ascii::isHexDigit(c.unit), c.hex);
        EXPECT_EQ(Ascii::toLower(c.unit), c.lowered);
        EXPECT_EQ(Ascii::toUpper(c.unit), c.uppered);
    }
    EXPECT_TRUE(Ascii::isASCII(0x7F));
    EXPECT_FALSE(Ascii::isASCII(0x80));
}

TEST(Ascii, CaseOfBytes)
{
    EXPECT_EQ(Ascii::toLower('Q'), 'q');
    EXPECT_EQ(Ascii::toUpper('q'), 'Q');
    // A UTF-8 lead byte is negative as a char: no letter.
    EXPECT_EQ(Ascii::toLower(char(0xC3)), char(0xC3));
    EXPECT_EQ(Ascii::toUpper(char(0xE1)), char(0xE1));
}

TEST(Ascii, PrefixAndContainmentIgnoringCase)
{
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        bool startsWith;
        bool contains;
    };
    const Case cases[] = {
        {u"<DIV class=x>", u"<div", true, true},
        {u"<di", u"<div", false, false},
        {u"x</Script>", u"</script>", false, true},
        {u"x</Scrip", u"</script>", false, false},
        {u"anything", u"", true, true},
        {u"", u"", true, true},
        {u"", u"a", false, false},
        // Only ASCII letters are lowered: the Kelvin sign is not "k".
        {u"\u212Aey", u"key", false, false},
        {u"KEY", u"key", true, true},
        // The needle is taken as given: upper case in it never matches.
        {u"KEY", u"Key", false, false},
        // A first letter seen early must not stop the search.
        {u"sscript", u"script", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " / " + QString::fromUtf16(c.needle).toStdString());
        EXPECT_EQ(Ascii::startsWithIgnoringCase(c.text, c.needle), c.startsWith);
        EXPECT_EQ(Ascii::containsIgnoringCase(c.text, c.needle), c.contains);
    }
    static_assert(Ascii::containsIgnoringCase(u"a</TITLE>", u"</title>"));
}
