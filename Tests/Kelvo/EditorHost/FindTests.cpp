/*
 * Checks literal text search at two levels: FindEngine::matches called directly, and the find
 * state that sits between the search bar, the open note and the editor. The engine is held to a
 * table of fixed ranges, then to a regex search over generated texts. The FindTest cases open a
 * note, set a query, and read back the index, count label, status message and document text. A
 * query is normally followed by refreshFind, which recounts the matches and resets the index. Only
 * the highlights test attaches an editor.
 */
#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Kelvo/EditorHost/EditorHost.h>
#include <Kelvo/EditorHost/FindEngine.h>

#include <Platform/Core/Regex.h>

namespace {

using namespace KelvoStateTest;
using Platform::TextRange;
using Ranges = QList<TextRange>;

TEST(FindEngine, MatchesAsTheFindBarMeansThem)
{
    struct Case {
        const char* label;
        QString text;
        QString query;
        bool caseSensitive;
        bool wholeWord;
        // Ranges are {location, length} in UTF-16 units, so each emoji counts two and the "a"
        // characters in "😀a😀a" stand at 2 and 5. A range's length can differ from the query's:
        // "strasse" has seven units but matches the six of "Straße", because ß folds to "ss".
        Ranges expected;
    } const cases[] = {
        {"empty query", u"anything"_qs, u""_qs, false, false, {}},
        {"any case", u"cat Cat CAT"_qs, u"cat"_qs, false, false, {{0, 3}, {4, 3}, {8, 3}}},
        {"case sensitive", u"cat Cat CAT"_qs, u"cat"_qs, true, false, {{0, 3}}},
        {"inside words", u"concat cats"_qs, u"cat"_qs, false, false, {{3, 3}, {7, 3}}},
        {"whole word", u"concat cat cats"_qs, u"cat"_qs, false, true, {{7, 3}}},
        {"whole word, case", u"Cat cat"_qs, u"cat"_qs, true, true, {{4, 3}}},
        // A non-word character at an end needs a word character just outside it.
        {"whole word, symbol end", u"a.b a. .b"_qs, u"a."_qs, false, true, {{0, 2}}},
        {"dot is literal", u"a.c abc"_qs, u"a.c"_qs, false, false, {{0, 3}}},
        {"bracket is literal", u"x[1] x1"_qs, u"[1]"_qs, false, false, {{1, 3}}},
        {"metacharacters, whole word", u"a+b a+ a"_qs, u"a+"_qs, false, true, {{0, 2}}},
        {"backslash, whole word", u"x\\E y \\E"_qs, u"\\E"_qs, true, true, {{1, 2}}},
        {"no overlap", u"aaaa"_qs, u"aa"_qs, false, false, {{0, 2}, {2, 2}}},
        {"full case folding", u"Straße STRASSE"_qs, u"strasse"_qs, false, false, {{0, 6}, {7, 7}}},
        {"surrogate pairs", u"😀a😀a"_qs, u"a"_qs, false, false, {{2, 1}, {5, 1}}},
        {"sharp s and long s", u"Maße masse maſse"_qs, u"MASSE"_qs, false, false, {{0, 4}, {5, 5}, {11, 5}}},
        {"Kelvin sign", u"\u212Aelvo kelvo"_qs, u"kelvo"_qs, false, false, {{0, 5}, {6, 5}}},
        {"non-ASCII query", u"Café CAFÉ cafe"_qs, u"café"_qs, false, false, {{0, 4}, {5, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kelvo::FindEngine::matches(c.text, c.query, c.caseSensitive, c.wholeWord), c.expected) << c.label;
}

// The quick path for ASCII queries must find exactly what the full folding
// search finds, near characters that fold to ASCII and far from them.
TEST(FindEngine, AnyCaseSearchAgreesWithFullCaseFolding)
{
    // Holds characters whose case folding reaches ASCII: ß gives "ss", U+212A gives "k", U+017F
    // gives "s" and U+FB00 gives "ff". A query such as "sss" can therefore begin or end inside one
    // character's expansion.
    const QString alphabet = u"aAsSkK \u00DF\u212A\u017F\uFB00f\u00E9\u0130i\u0307"_qs;
    const QString queries[] = {u"s"_qs, u"ss"_qs, u"sss"_qs, u"Ka"_qs, u"ff"_qs, u"aa"_qs, u"i"_qs, u"as s"_qs};
    // A fixed seed yields the same texts on each run, so a failure can be reproduced.
    quint32 seed = 7;
    // The unsigned product wraps modulo 2^32 by definition. The shift drops the low bits, which
    // repeat with short periods in this kind of generator and would show up in the small
    // remainders taken below.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 400; ++round) {
        QString text;
        // Lengths run from 0 to 39, so empty texts and texts shorter than the query occur too.
        const int length = int(next() % 40);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(next() % alphabet.size()));
        for (const QString& query : queries) {
            Ranges expected;
            const auto literal = Platform::Regex::compile(query, Platform::Regex::caseInsensitive
                                                                     | Platform::Regex::ignoreMetacharacters);
            for (const Platform::RegexMatch& match : literal->matches(text))
                expected.append(match.range());
            ASSERT_EQ(Kelvo::FindEngine::matches(text, query, false, false), expected)
                << qPrintable(text) << " / " << qPrintable(query);
        }
    }
}

// The state's find operations over an open note, with and without an editor.
class FindTest : public AppStateTest {
protected:
    // Puts the caret at the start, so a test does not depend on where opening the note leaves it.
    Kelvo::OpenDocument* note(const QByteArray& text)
    {
        Kelvo::OpenDocument* document = openNote("Find.md", text);
        document->setCaret(0);
        return document;
    }

    void showEditor(Kelvo::OpenDocument* document)
    {
        host = std::make_unique<Kelvo::EditorHost>(
            Kelvo::EditorHostValue{document, state->configuration(document), &state->editor(), {}});
    }

    // Passes false to refreshFind; the highlights test passes true and then expects the first
    // match to be selected.
    void find(const QString& query)
    {
        state->find().setFindQuery(query);
        state->find().refreshFind(false);
    }

    // Null until showEditor runs, so the other tests work with no editor. As a member of the
    // derived class it is destroyed before the members of AppStateTest.
    std::unique_ptr<Kelvo::EditorHost> host;
};

TEST_F(FindTest, CountTextFollowsTheQueryAndTheIndex)
{
    note("a b a c a d a e a");
    // With no query the label is empty; "No Results" needs a query that matches nothing.
    EXPECT_EQ(state->find().findCountLabel(), "");
    find("zzz");
    EXPECT_EQ(state->find().findCountLabel(), "No Results");
    find("a");
    EXPECT_EQ(state->find().findCountLabel(), "1 of 5");

    // Steps wrap at both ends: from index 0, -1 goes to 4, and +1 from there returns to 0. The
    // index counts from zero, the label from one.
    struct Step {
        int by;
        int index;
        const char* label;
    } const steps[] = {{-1, 4, "5 of 5"}, {+1, 0, "1 of 5"}, {+1, 1, "2 of 5"}, {-1, 0, "1 of 5"}};
    for (const Step& step : steps) {
        state->find().step(step.by);
        EXPECT_EQ(state->find().findIndex(), step.index);
        EXPECT_EQ(state->find().findCountLabel(), step.label);
    }
    EXPECT_TRUE(state->find().isFindVisible()) << "stepping shows the find bar";

    // An index left over from a longer list: the count stays within it.
    state->find().setFindIndex(9);
    EXPECT_EQ(state->find().findCountLabel(), "5 of 5");
    // For the same index 9 the range is that of the first match, while the label stops at the
    // last.
    EXPECT_EQ(state->find().currentMatchRange(), (TextRange{0, 1}));
}

TEST_F(FindTest, RefreshReportsTwoOrMoreMatchesAndResetsTheIndex)
{
    note("one two one");
    state->statusLine().setMessage(QStringLiteral("before"));
    state->find().setFindIndex(1);
    find("two");
    EXPECT_EQ(state->find().findIndex(), 0);
    // A single match leaves the earlier message standing; only the next query, with two matches,
    // overwrites it.
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("before"));
    find("one");
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("2 matches found"));
}

TEST_F(FindTest, ReplaceAllReplacesEachWhereItWasFound)
{
    Kelvo::OpenDocument* document = note("xaxbxc");
    state->find().setFindIndex(2);
    state->find().setFindQuery("x");
    state->find().setFindReplacement("yz");
    state->find().replaceAllMatches();
    // The replacement is longer than the match, so later places shift: x at 0, 2 and 4 becomes yz
    // at 0, 3 and 6.
    EXPECT_EQ(document->text(), "yzayzbyzc");
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(state->find().findIndex(), 0);
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("3 matches found"));
}

TEST_F(FindTest, ReplacingTheCurrentMatchKeepsTheIndexOnTheNextOne)
{
    Kelvo::OpenDocument* document = note("cat cat cat");
    find("cat");
    state->find().step(+1);
    state->find().setFindReplacement("dog");
    state->find().replaceCurrentMatch();
    EXPECT_EQ(document->text(), "cat dog cat");
    // The second match, at 4, is gone, so index 1 now means the one at 8 without any step.
    EXPECT_EQ(state->find().findIndex(), 1);
    EXPECT_EQ(state->find().currentMatchRange(), (TextRange{8, 3}));
    EXPECT_TRUE(document->isDirty());
}

TEST_F(FindTest, WithoutANoteNothingIsFoundOrChanged)
{
    find("a");
    EXPECT_TRUE(state->find().matches().isEmpty());
    EXPECT_EQ(state->find().findCountLabel(), "No Results");
    state->find().setFindReplacement("b");
    state->find().replaceAllMatches();
    state->find().replaceCurrentMatch();
    state->find().step(1);
    // Stepping shows the bar when a note is open, but not here.
    EXPECT_FALSE(state->find().isFindVisible());
    EXPECT_EQ(state->statusLine().message(), std::nullopt);
}

// The editor showing the note takes a replacement at once, as one undo step.
TEST_F(FindTest, HighlightsFollowTheBarAndTheEditorTakesReplacementsAsOneUndoStep)
{
    Kelvo::OpenDocument* document = note("one two one");
    showEditor(document);
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = host->view().coordinator();
    state->find().setFindVisible(true);
    state->find().setFindQuery("one");
    state->find().refreshFind(true);
    EXPECT_EQ(coordinator.findHighlights(), (Ranges{{0, 3}, {8, 3}}));
    EXPECT_EQ(coordinator.selectedRange(), (TextRange{0, 3}));
    state->find().step(+1);
    EXPECT_EQ(coordinator.selectedRange(), (TextRange{8, 3}));

    state->find().setFindReplacement("1");
    state->find().replaceAllMatches();
    EXPECT_EQ(coordinator.text(), "1 two 1");
    EXPECT_EQ(document->text(), "1 two 1");
    // One undo must bring back both words; a separate step for each replacement would leave one of
    // them as "1".
    host->view().textView().undo();
    EXPECT_EQ(coordinator.text(), "one two one");
    EXPECT_EQ(document->text(), "one two one");
    host->view().textView().redo();
    EXPECT_EQ(document->text(), "1 two 1");

    state->find().setFindQuery("");
    state->find().refreshFind(false);
    EXPECT_TRUE(coordinator.findHighlights().isEmpty());
    state->find().setFindQuery("two");
    state->find().refreshFind(false);
    state->find().setFindVisible(false);
    // "two" still matches the text at this point, so the empty list comes from the hidden bar and
    // not from the query.
    state->find().highlightFindMatches();
    EXPECT_TRUE(coordinator.findHighlights().isEmpty());
}

} // namespace
