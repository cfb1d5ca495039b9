/*
 * Covers trimming, literal search, splitting text into grapheme clusters, and matching by
 * canonical equivalence. The cluster tests share one sample text and its hand-written cluster
 * list, and query every position of it. A randomized test then compares the position queries with
 * the clusters found for the whole text. Positions and lengths are UTF-16 units, except for the
 * budget in the last test, which is in UTF-8 bytes.
 */
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <gtest/gtest.h>

using Platform::TextRange;

// Both trims run on the same text, so a row shows where they differ: with "\n ab" the first stops
// at once at the newline and keeps the blank behind it.
TEST(Trimming, TheTwoTrimSets)
{
    struct Case {
        const char16_t* text;
        const char16_t* whitespace; // horizontal white space only
        const char16_t* whitespaceAndNewlines;
    };
    const Case cases[] = {
        {u" \tab \u00A0", u"ab", u"ab"},
        {u"\n ab \u3000\n", u"\n ab \u3000\n", u"ab"}, // a line break stops the first set
        {u"\u2028ab\u0085", u"\u2028ab\u0085", u"ab"},
        {u"\r\na b\r\n", u"\r\na b\r\n", u"a b"},
        {u"\u200Bab\u200B", u"\u200Bab\u200B", u"\u200Bab\u200B"}, // zero width space is not white space
        {u"  ", u"", u""},
        {u"", u"", u""},
        {u"\u2003𝐀\u2003", u"𝐀", u"𝐀"}, // a surrogate pair at the edge is kept whole
    };
    for (const Case& c : cases) {
        const QStringView text(c.text);
        EXPECT_EQ(Platform::trimmedWhitespace(text), QStringView(c.whitespace)) << text.toString().toStdString();
        EXPECT_EQ(Platform::trimmedWhitespaceAndNewlines(text), QStringView(c.whitespaceAndNewlines))
            << text.toString().toStdString();
    }
    // The predicate version returns a range instead of text. Only the outer dashes go; the one
    // between a and b stays, which leaves three units from 2.
    EXPECT_EQ(Platform::trimmedRange(u"--a-b--", [](char32_t c) { return c == U'-'; }), (TextRange{2, 3}));
}

TEST(LiteralSearch, FindTextWithAndWithoutCase)
{
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        Qt::CaseSensitivity sensitivity;
        TextRange range;
        std::optional<TextRange> found;
    };
    // Longer than every text in the table, so these rows also rely on the range being clamped to
    // the text.
    const TextRange all{0, 1000};
    // The last "note" covers units 10 to 13. The range {3, 11} ends at 14 and holds it, while {3,
    // 10} ends at 13 and cuts off its e; both start too late for the Note at 2. An empty needle is
    // never found.
    const Case cases[] = {
        {u"a Note, a note", u"note", Qt::CaseSensitive, all, TextRange{10, 4}},
        {u"a Note, a note", u"note", Qt::CaseInsensitive, all, TextRange{2, 4}},
        {u"a Note, a note", u"note", Qt::CaseInsensitive, {3, 11}, TextRange{10, 4}},
        {u"a Note, a note", u"note", Qt::CaseInsensitive, {3, 10}, std::nullopt}, // must fit in the range
        {u"DIE STRASSE", u"straße", Qt::CaseInsensitive, all, TextRange{4, 7}},
        {u"a.b*(c", u".b*(", Qt::CaseInsensitive, all, TextRange{1, 4}}, // no metacharacters
        {u"😀ΟΔΟΣ", u"οδος", Qt::CaseInsensitive, all, TextRange{2, 4}},
        {u"abc", u"", Qt::CaseInsensitive, all, std::nullopt},
        {u"abc", u"", Qt::CaseSensitive, all, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " / " + QString::fromUtf16(c.needle).toStdString());
        EXPECT_EQ(Platform::findText(c.text, c.needle, c.sensitivity, c.range), c.found);
    }
}

namespace {

// Text of many kinds of clusters, and the clusters it is made of.
const QStringView clusterText
    = u"a👨‍👩‍👧‍👦b🇯🇵🇫🇷👍🏽e\u0301\r\n\u1100\u1161\u11A8x\u0308\u0323\n";
// The ranges must adjoin without gaps, because the tests below take the entry before as the
// previous cluster. The family is 11 long: four people of two units each and three joiners of one.
const QList<TextRange> expectedClusters = {
    {0, 1},  // a
    {1, 11}, // family: four people joined by ZWJs
    {12, 1}, // b
    {13, 4}, // flag JP
    {17, 4}, // flag FR: regional indicators pair up, not 🇵🇫
    {21, 4}, // thumbs up with a skin tone
    {25, 2}, // e + combining acute
    {27, 2}, // CRLF is one cluster
    {29, 3}, // a Hangul syllable from conjoining jamo
    {32, 3}, // x with two combining marks
    {35, 1}, // LF
};

} // namespace

TEST(Graphemes, ClustersOfMixedText)
{
    EXPECT_EQ(Platform::graphemeClusters(clusterText), expectedClusters);
    EXPECT_EQ(Platform::graphemeCount(clusterText), expectedClusters.size());
    EXPECT_EQ(Platform::graphemeCount(u""), 0);
    EXPECT_TRUE(Platform::graphemeClusters(u"").isEmpty());
}

TEST(Graphemes, QueriesAtEveryPosition)
{
    const QStringView text = clusterText;
    for (qsizetype i = 0; i < expectedClusters.size(); ++i) {
        const TextRange cluster = expectedClusters[i];
        // Visits positions inside clusters too, even between the halves of a surrogate pair, where
        // the queries must still answer for the whole cluster.
        for (qsizetype p = cluster.location; p < cluster.end(); ++p) {
            SCOPED_TRACE("position " + std::to_string(p));
            EXPECT_EQ(Platform::graphemeCluster(text, p), cluster);
            EXPECT_EQ(Platform::isGraphemeBoundary(text, p), p == cluster.location);
            EXPECT_EQ(Platform::nextGraphemeBoundary(text, p), cluster.end());
            // From inside a cluster the previous boundary is its own start, from its start it is
            // the start of the one before, and at 0 it stays 0. In the family, position 5 gives 1
            // and position 1 gives 0.
            const qsizetype previous = p > cluster.location ? cluster.location
                                       : i > 0              ? expectedClusters[i - 1].location
                                                            : 0;
            EXPECT_EQ(Platform::previousGraphemeBoundary(text, p), previous);
        }
    }
    // The end of the text is a valid position: it is a boundary, its cluster is empty, and the
    // next boundary does not move past it.
    EXPECT_EQ(Platform::graphemeCluster(text, text.size()), (TextRange{text.size(), 0}));
    EXPECT_EQ(Platform::previousGraphemeBoundary(text, text.size()), expectedClusters.last().location);
    EXPECT_EQ(Platform::nextGraphemeBoundary(text, text.size()), text.size());
    EXPECT_TRUE(Platform::isGraphemeBoundary(text, text.size()));
}

TEST(Graphemes, RandomTextsAgreeWithWholeTextClusters)
{
    // Queries look at a stretch between certain boundaries; whole-text
    // clusters are the reference. Pieces include every line end, regional
    // indicators that pair across positions, joiners, modifiers, jamo, a
    // prepended sign before ASCII and lone surrogates.
    const char16_t* pieces[] = {
        u"a",      u"\u0301", u"\r",   u"\n",     u"\r\n",   u"\u0085", u"\u2028", u"\u2029", u"🇯",  u"🇵",
        u"\u200D", u"👩",      u"🏽", u"\u1100", u"\u1161", u"\u11A8", u"\uFE0F", u" ",      u"b1", u"\u0600",
    };
    const char16_t loneSurrogates[] = {0xD800, 0xDC00};
    // The fixed seed gives the same texts on each run, so a round number in a failure is enough to
    // find its text again.
    quint32 seed = 12345;
    // A linear congruential generator that relies on unsigned wraparound. Its low bits repeat
    // quickly, so eight are shifted out before the remainder is taken. The result is below bound,
    // which must not be 0.
    const auto random = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random(24));
        for (int i = 0; i < length; ++i) {
            // One value past the last index stands for a lone surrogate. Two such picks in a row
            // may still form a valid pair.
            const quint32 pick = random(std::size(pieces) + 1);
            if (pick == std::size(pieces))
                text += QChar(loneSurrogates[random(2)]);
            else
                text += QStringView(pieces[pick]);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const QList<TextRange> clusters = Platform::graphemeClusters(text);
        qsizetype covered = 0;
        for (const TextRange& cluster : clusters) {
            // Each cluster must start where the last one ended, so gaps and overlaps both fail.
            EXPECT_EQ(cluster.location, covered);
            covered = cluster.end();
            for (qsizetype p = cluster.location; p < cluster.end(); ++p) {
                EXPECT_EQ(Platform::graphemeCluster(text, p), cluster) << "position " << p;
                EXPECT_EQ(Platform::isGraphemeBoundary(text, p), p == cluster.location) << "position " << p;
                EXPECT_EQ(Platform::nextGraphemeBoundary(text, p), cluster.end()) << "position " << p;
                // The search looks strictly before its position, hence p + 1: even from the end of
                // a cluster it must come back to that cluster's start.
                EXPECT_EQ(Platform::previousGraphemeBoundary(text, p + 1), cluster.location) << "position " << p;
            }
        }
        // Nothing may be left over after the last cluster; an empty text gives no clusters and 0.
        EXPECT_EQ(covered, text.size());
    }
}

TEST(CanonicalMatching, PrefixAndContainmentByWholeCharacters)
{
    // A part matches only where it begins and ends on cluster edges of the text, with é equal in
    // both its forms. Unlike the literal search above, an empty part counts as found.
    const struct {
        const char16_t* text;
        const char16_t* part;
        bool prefix;
        bool contained;
    } cases[] = {
        {u"caf\u00E9", u"cafe\u0301", true, true}, // either form of é
        {u"cafe\u0301", u"caf\u00E9", true, true},
        {u"caf\u00E9", u"cafe", false, false}, // e is not é
        {u"e\u0301x", u"e", false, false},
        {u"x\u00E9y", u"e\u0301y", false, true},
        {u"\U0001F468\u200D\U0001F469 a", u"\U0001F468", false, false}, // half a family is no character
        {u"abc", u"", true, true},
        {u"abc", u"bc", false, true},
        {u"ab", u"abc", false, false},
        {u"a\u00E9a\u00E9", u"a\u00E9", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " / " + QString::fromUtf16(c.part).toStdString());
        EXPECT_EQ(Platform::hasPrefixCanonically(QStringView(c.text), QStringView(c.part)), c.prefix);
        EXPECT_EQ(Platform::containsCanonically(QStringView(c.text), QStringView(c.part)), c.contained);
    }
}

TEST(Graphemes, TheLongestStartWithinAByteBudgetKeepsWholeClusters)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // 18 bytes, one cluster
    struct Case {
        QString text;
        qsizetype bytes;
        QString kept;
    };
    // The family takes 3 × 4 bytes for its people and 2 × 3 for its joiners. After an a it needs
    // 19, so a budget of 18 drops it whole rather than splitting it. The kept text may therefore
    // use less than the budget, or be empty.
    const QList<Case> cases = {
        {u"abc"_qs, 3, u"abc"_qs},
        {u"abcd"_qs, 3, u"abc"_qs},
        {QString::fromUtf8("aé"), 2, u"a"_qs},                          // é takes 2 bytes
        {QString::fromUtf8("e\u0301x"), 2, u""_qs},                      // e with its mark: 3 bytes, one cluster
        {u"a"_qs + family, 18, u"a"_qs},
        {u"a"_qs + family, 19, u"a"_qs + family},
        {QString(10'000, u'x'), 255, QString(255, u'x')},
        {u"abc"_qs, 0, u""_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::graphemesWithinUtf8(c.text, c.bytes).toString(), c.kept) << c.text.toStdString();
}
