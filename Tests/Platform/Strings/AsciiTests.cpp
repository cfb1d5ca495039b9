#include <Platform/Core/Ascii.h>
#include <Platform/Core/AsciiLiteralSearch.h>

#include <QtCore/QString>

#include <algorithm>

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

// The literal fast path, over UTF-16 and (where the text has a one-byte
// form) over the same text as bytes: both must give the same answer.
TEST(Ascii, LiteralSearchFindsTheTermUnitByUnit)
{
    struct Case {
        const char16_t* term;
        bool caseSensitive;
        QString text;
        qsizetype from;
        qsizetype position;
        bool scannedOnlyASCII; // read when nothing is found
    };
    const Case cases[] = {
        {u"the", false, QStringLiteral("The cat"), 0, 0, true},
        {u"the", false, QStringLiteral("The cat: the end"), 1, 9, true},
        {u"aa", false, QStringLiteral("aaa"), 1, 1, true}, // overlapping starts are found
        {u"Key", true, QStringLiteral("key KEY Key"), 0, 8, true},
        {u"Key", true, QStringLiteral("key KEY"), 0, -1, true},
        // The rarest byte is scanned for first, but no start may come before `from`.
        {u"ez", false, QStringLiteral("ez"), 1, -1, true},
        // Anchor bytes that belong to no match, in the same vector.
        {u"mutex", false, QStringLiteral("tex text MUTEX and more"), 0, 9, true},
        {u"mutex", false, QString(40, u'y') + QStringLiteral("Mutex"), 0, 40, true},
        {u"mutex", false, QString(40, u'y') + QStringLiteral("Mutexeé"), 41, -1, false},
        // Only what lies from `from` on counts for the ASCII report.
        {u"x", false, QStringLiteral("é abc"), 1, -1, true},
        {u"x", false, QStringLiteral("abc é"), 0, -1, false},
        {u"abc", false, QStringLiteral("éb"), 0, -1, false}, // shorter than the term
        {u"abc", false, QStringLiteral("ab"), 0, -1, true},
        {u"a", false, QStringLiteral("a"), 5, -1, true},
        // Characters that fold into ASCII are not ASCII here: the caller's full search decides.
        {u"kelvin", false, QStringLiteral("\u212Aelvin"), 0, -1, false},
        {u"strasse", false, QStringLiteral("straße"), 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.term).toStdString() + " in " + c.text.toStdString());
        const auto search = Ascii::LiteralSearch::make(QStringView(c.term), c.caseSensitive);
        ASSERT_TRUE(search);
        const auto hit = search->find(QStringView(c.text), c.from);
        EXPECT_EQ(hit.position, c.position);
        if (c.position < 0) {
            EXPECT_EQ(hit.scannedOnlyASCII, c.scannedOnlyASCII);
        }
        if (std::all_of(c.text.begin(), c.text.end(), [](QChar unit) { return unit.unicode() < 0x100; })) {
            const QByteArray bytes = c.text.toLatin1();
            const auto byteHit = search->find(QByteArrayView(bytes), c.from);
            EXPECT_EQ(byteHit.position, c.position);
            if (c.position < 0) {
                EXPECT_EQ(byteHit.scannedOnlyASCII, c.scannedOnlyASCII);
            }
        }
    }
    EXPECT_FALSE(Ascii::LiteralSearch::make(u"", false));
    EXPECT_FALSE(Ascii::LiteralSearch::make(u"caf\u00E9", false));
}

// Raw note bytes answer for their text only as UTF-8 without NUL and
// without a character that folds into ASCII letters; the eight-byte steps
// must not pass over one.
TEST(Ascii, BytesThatMatchTheirTextForASCIITerms)
{
    const QByteArray ascii(20, 'a');
    const struct {
        QByteArray bytes;
        bool matches;
    } cases[] = {
        {"", true},
        {"plain text of a note", true},
        {"caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \xEF\xBB\xBF", true},
        {ascii + "\xE2\x80\x94" + ascii, true},
        {ascii + QByteArray(1, '\0') + ascii, false},
        {"\xE2\x84\xAA" "elvin", false}, // the Kelvin sign
        {ascii + "stra\xC3\x9F" "e", false},
        {"\xC4\xB0stanbul", false},
        {"\xEF\xAC\x81" "le", false}, // the "fi" ligature
        {"caf\xE9", false},            // Latin-1
        {QByteArray("\xFF\xFE" "a\0b\0", 6), false}, // UTF-16
        {"\xC0\xAF", false},           // overlong
        {"\xED\xA0\x80", false},       // a surrogate
        {"\xF4\x90\x80\x80", false},   // beyond U+10FFFF
        {ascii + "\xE2\x84", false},   // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(Ascii::bytesMatchTextForASCIITerms(c.bytes), c.matches);
    }
}
