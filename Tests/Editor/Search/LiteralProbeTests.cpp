/*
 * Checks a quick filter that says whether a text could contain an ASCII term. The first test pins
 * its answers from a table, for decoded text and for UTF-8 bytes; the second builds random texts
 * and compares the probe with a regular expression for the same term. The two kinds of error do
 * not weigh the same: a needless yes leaves the decision to a later comparison, while a wrong no
 * loses a match.
 */
#include <Editor/Search/LiteralProbe.h>

#include "Editor/Model/TestSupport.h"

#include <Platform/Core/Regex.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using Editor::WorkspaceSearch::LiteralProbe;

namespace {

TEST(LiteralProbe, RulesOutOnlyWhatCannotMatch)
{
    struct Case {
        QString term;
        bool caseSensitive;
        QString text;
        bool mayMatch;
    };
    // Length alone cannot rule a text out once folding is in play: "file" has four characters and
    // still has to pass for the three of the ligature spelling, while "ab" against the plain "a"
    // is a no.
    const QList<Case> cases = {
        {u"needle"_qs, false, u"a haystack"_qs, false},
        {u"needle"_qs, false, u"NeEdLe"_qs, true},
        {u"needle"_qs, true, u"NeEdLe"_qs, false},
        {u"needle"_qs, false, u"café"_qs, false},       // é never becomes ASCII
        {u"kelvin"_qs, false, u"\u212Aelvin"_qs, true}, // KELVIN SIGN folds to k
        {u"strasse"_qs, false, u"straße"_qs, true},
        {u"file"_qs, false, u"\uFB01le"_qs, true}, // the fi ligature
        {u"i"_qs, false, u"\u0130"_qs, true},
        {u"kelvin"_qs, true, u"\u212Aelvin"_qs, false},
        {u"a.b"_qs, false, u"a.b"_qs, true},
        {u"ab"_qs, false, u"a"_qs, false},
        {u"x"_qs, false, QString(40, u'y') + u"X"_qs, true}, // past the vector width
        {u"x"_qs, false, QString(40, u'\u00E9') + u"X"_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term.toStdString() + " in " + c.text.toStdString());
        const auto probe = LiteralProbe::make(c.term, c.caseSensitive);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->mayMatch(QStringView(c.text)), c.mayMatch);
        // Bytes beyond ASCII always leave it to the decoded text.
        const QByteArray bytes = c.text.toUtf8();
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; });
        // The byte form may be less exact: for "needle" in "café" the decoded text gives no, but
        // the two bytes of é turn the expected answer into yes.
        EXPECT_EQ(probe->mayMatch(QByteArrayView(bytes)), c.mayMatch || !ascii);
    }
    // A term that is empty or holds a non-ASCII character gets no probe, so a caller has to check
    // the result before using it.
    EXPECT_FALSE(LiteralProbe::make(u"café", false));
    EXPECT_FALSE(LiteralProbe::make(u"", false));
}

// Whatever ICU finds, the probe lets through: random texts full of
// characters that fold into ASCII.
TEST(LiteralProbe, NeverHidesAMatchICUWouldFind)
{
    const QStringList pieces
        = {u"k"_qs, u"K"_qs,      u"\u212A"_qs, u"s"_qs, u"S"_qs, u"\u017F"_qs, u"ß"_qs,  u"\uFB01"_qs, u"f"_qs,
           u"i"_qs, u"\u0130"_qs, u"\u0131"_qs, u"é"_qs, u"😀"_qs, u" "_qs,      u"\n"_qs, u"a"_qs};
    const QStringList terms = {u"k"_qs, u"ks"_qs, u"ss"_qs, u"fi"_qs, u"fis"_qs, u"i"_qs, u"si"_qs, u"a k"_qs};
    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(0, 40));
        for (int index = 0; index < length; ++index)
            text += pieces[random.bounded(pieces.size())];
        for (const QString& term : terms) {
            for (const bool caseSensitive : {false, true}) {
                const auto expression = Platform::Regex::compile(
                    Platform::Regex::escapedPattern(term),
                    caseSensitive ? Platform::Regex::Options{}
                                  : Platform::Regex::Options{Platform::Regex::caseInsensitive});
                // The check runs one way only: when the expression finds nothing, the probe may
                // answer either way, so the combination is skipped.
                if (!expression->hasMatch(text))
                    continue;
                SCOPED_TRACE(term.toStdString() + " in " + text.toStdString());
                const auto probe = LiteralProbe::make(term, caseSensitive);
                ASSERT_TRUE(probe->mayMatch(QStringView(text)));
                ASSERT_TRUE(probe->mayMatch(QByteArrayView(text.toUtf8())));
            }
        }
    }
}

} // namespace
