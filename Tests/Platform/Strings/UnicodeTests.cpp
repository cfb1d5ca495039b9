/*
 * Tests the character-level functions: reading code points, classifying them, mapping case,
 * normalizing and comparing. Tables give the expected answer of several related functions for one
 * input, so that a row also shows how they differ from each other. The comparisons range from
 * plain code point order through case folding and canonical equivalence to the order of the
 * default locale. That last test changes process-wide state and puts it back at the end.
 */
#include <Platform/Core/Unicode.h>

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace Unicode = Platform::Unicode;

TEST(Unicode, CodePointsAcrossSurrogates)
{
    const QStringView text = u"a😀b";
    // The emoji fills units 1 and 2. Reading forward from 1 or backward from 3 joins both halves,
    // but starting at 2 in either direction sees only one of them.
    EXPECT_EQ(Unicode::codePointAt(text, 1), U'😀');
    EXPECT_EQ(Unicode::codePointAt(text, 2), char32_t(0xDE00)); // the low half alone
    EXPECT_EQ(Unicode::codePointBefore(text, 3), U'😀');
    EXPECT_EQ(Unicode::codePointBefore(text, 2), char32_t(0xD83D));
    // Reading off either end gives 0 instead of failing.
    EXPECT_EQ(Unicode::codePointBefore(text, 0), char32_t(0));
    EXPECT_EQ(Unicode::codePointAt(text, 4), char32_t(0));
    EXPECT_EQ(Unicode::codePointCount(text), 3);

    // The closing 0 ends the text and is not counted. Each unpaired surrogate counts as one code
    // point, which makes four.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(Unicode::codePointAt(lone, 1), char32_t(0xD800));
    EXPECT_EQ(Unicode::codePointBefore(lone, 4), char32_t(0xDC00));
    EXPECT_EQ(Unicode::codePointCount(lone), 4);
}

TEST(Unicode, CharacterClasses)
{
    // Columns: white space, newline, white space or newline, letter, decimal
    // digit, number, alphanumeric, punctuation, symbol, control.
    struct Case {
        char32_t c;
        bool whitespace, newline, whitespaceOrNewline, letter, digit, number, alphanumeric, punctuation, symbol,
            control;
    };
    // The columns depend on each other: the third is the first or the second, and alphanumeric is
    // letter or number. Every decimal digit is also a number, but not the reverse, as Ⅻ and ½
    // show.
    const Case cases[] = {
        {U' ', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {U'\t', 1, 0, 1, 0, 0, 0, 0, 0, 0, 1},
        {U'\n', 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {U'\r', 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {0x85, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {0x2028, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0x2029, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0x00A0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0x3000, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0x200B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, // zero width space is a format character
        {U'é', 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
        {0x0301, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, // combining marks count as letters
        {U'東', 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
        {U'𝐀', 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, // beyond U+FFFF
        {U'٣', 0, 0, 0, 0, 1, 1, 1, 0, 0, 0},
        {U'Ⅻ', 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},
        {U'½', 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},
        {U'_', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {U'。', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {U'«', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {U'€', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {U'+', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {U'😀', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The label is the hexadecimal code, because several of these characters do not print.
        SCOPED_TRACE("U+" + QString::number(uint(c.c), 16).toUpper().toStdString());
        EXPECT_EQ(Unicode::isWhitespace(c.c), c.whitespace);
        EXPECT_EQ(Unicode::isNewline(c.c), c.newline);
        EXPECT_EQ(Unicode::isWhitespaceOrNewline(c.c), c.whitespaceOrNewline);
        EXPECT_EQ(Unicode::isLetter(c.c), c.letter);
        EXPECT_EQ(Unicode::isDecimalDigit(c.c), c.digit);
        EXPECT_EQ(Unicode::isNumber(c.c), c.number);
        EXPECT_EQ(Unicode::isAlphanumeric(c.c), c.alphanumeric);
        EXPECT_EQ(Unicode::isPunctuation(c.c), c.punctuation);
        EXPECT_EQ(Unicode::isSymbol(c.c), c.symbol);
        EXPECT_EQ(Unicode::isControl(c.c), c.control);
    }
    // This property spans blanks and line separators alike, whereas isWhitespace rejects U+2028 in
    // the table above.
    EXPECT_TRUE(Unicode::hasWhiteSpaceProperty(0x2028));
    EXPECT_TRUE(Unicode::hasWhiteSpaceProperty(0x3000));
    EXPECT_FALSE(Unicode::hasWhiteSpaceProperty(0x200B));
}

TEST(Unicode, FullCaseMappingWithoutLocale)
{
    struct Case {
        const char16_t* text;
        const char16_t* lower;
        const char16_t* upper;
        const char16_t* folded;
    };
    // Mappings may change the length: the six units of Straße become seven in STRASSE. Folding is
    // not the same as lower-casing, since a closing Σ folds to σ but lower-cases to ς.
    const Case cases[] = {
        {u"Straße", u"straße", u"STRASSE", u"strasse"},
        {u"ﬁx", u"ﬁx", u"FIX", u"fix"},                                   // ligature expands
        {u"ΟΔΟΣ", u"οδος", u"ΟΔΟΣ", u"οδοσ"},                             // final sigma when lower-casing
        {u"İstanbul", u"i\u0307stanbul", u"İSTANBUL", u"i\u0307stanbul"}, // no Turkish rules
        {u"Iı", u"iı", u"II", u"iı"},
        {u"𐐀", u"𐐨", u"𐐀", u"𐐨"},                                     // Deseret: a surrogate pair maps to another
        {u"AZ@[`{az09", u"az@[`{az09", u"AZ@[`{AZ09", u"az@[`{az09"}, // ASCII alone: letters only
        {u"ABÇ", u"abç", u"ABÇ", u"abç"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(Unicode::lowercased(c.text), QStringView(c.lower));
        EXPECT_EQ(Unicode::uppercased(c.text), QStringView(c.upper));
        EXPECT_EQ(Unicode::caseFolded(c.text), QStringView(c.folded));
    }
}

TEST(Unicode, CanonicalEquivalence)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    const Case cases[] = {
        {u"café", u"cafe\u0301", true},
        {u"\u00C5", u"A\u030A", true},
        {u"\u212B", u"\u00C5", true},             // the Ångström sign is canonically Å
        {u"\u1E0B\u0323", u"\u1E0D\u0307", true}, // marks reordered
        {u"e", u"é", false},
        {u"ﬁ", u"fi", false}, // compatibility only
        {u"한", u"\u1112\u1161\u11AB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.a).toStdString());
        EXPECT_EQ(Unicode::canonicallyEqual(c.a, c.b), c.equal);
        // Ordering and equality must agree: a comparison gives 0 exactly when the texts are
        // canonically equal.
        EXPECT_EQ(Unicode::compareCanonically(c.a, c.b) == 0, c.equal);
    }
    EXPECT_EQ(Unicode::nfc(u"cafe\u0301"), QStringView(u"café"));
    EXPECT_EQ(Unicode::nfd(u"café"), QStringView(u"cafe\u0301"));
}

TEST(Unicode, Comparisons)
{
    // Code point order differs from UTF-16 order above U+FFFF.
    EXPECT_LT(QStringView(u"😀").compare(QStringView(u"\uFFFD")), 0);
    // In UTF-16 the emoji starts with the unit D83D, below FFFD, but its code point 1F600 is above
    // it, so the two orders disagree.
    EXPECT_GT(Unicode::compareByCodePoint(u"😀", u"\uFFFD"), 0);
    EXPECT_LT(Unicode::compareByCodePoint(u"a", u"ab"), 0);
    EXPECT_EQ(Unicode::compareByCodePoint(u"", u""), 0);
    EXPECT_LT(Unicode::compareByCodePoint(QString(), u"A"), 0); // a null text is the empty text
    EXPECT_GT(Unicode::compareCaseInsensitive(u"a", QString()), 0);
    // Compared as "café": é sorts after f, though e alone sorts before it.
    EXPECT_GT(Unicode::compareCanonically(u"cafe\u0301", u"caff"), 0);
    // Code point order does not normalize: the bare e is compared with f and decides the result
    // before the accent is reached.
    EXPECT_LT(Unicode::compareByCodePoint(u"cafe\u0301", u"caff"), 0);

    EXPECT_EQ(Unicode::compareCaseInsensitive(u"STRASSE", u"straße"), 0);
    EXPECT_EQ(Unicode::compareCaseInsensitive(u"Ab", u"aB"), 0);
    // By code point B (0x42) would come before a (0x61); folding both first turns the order round.
    EXPECT_LT(Unicode::compareCaseInsensitive(u"a", u"B"), 0);
    EXPECT_TRUE(Unicode::equalsCaseInsensitive(u"ΟΔΟΣ", u"οδος"));
    EXPECT_FALSE(Unicode::equalsCaseInsensitive(u"café", u"cafe"));
}

TEST(Unicode, LocalizedStandardOrder)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        // Compared exactly and not just by sign, so the function has to return -1, 0 or 1.
        int order;
    };
    // Runs of digits compare by value, so 2 comes before 10. In the last row 9 equals 09, and the
    // extra b decides.
    const Case cases[] = {
        {u"tag2", u"tag10", -1}, {u"File 2.md", u"file 10.md", -1},  {u"Note", u"note", 0}, {u"alpha", u"Zeta", -1},
        {u"a", u"ä", -1},        {u"Chapter 9", u"chapter 09b", -1},
    };
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        // The compare call takes no locale, so the test sets the default one, which the whole
        // process shares.
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + QString::fromUtf16(c.a).toStdString());
            EXPECT_EQ(Unicode::localizedStandardCompare(c.a, c.b), c.order);
            // Swapping the arguments must flip the sign, and equal texts stay at 0.
            EXPECT_EQ(Unicode::localizedStandardCompare(c.b, c.a), -c.order);
        }
    }
    // Leaves the C locale as the default, so that tests run later do not inherit the German one.
    QLocale::setDefault(QLocale::c());
}
