#include "InlineTestSupport.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;
using InlineTest::spans;

// Flanking, pairing (either marker closes either) and marker widths.
TEST(Emphasis, PairingTable)
{
    const std::vector<std::pair<const char16_t*, const char*>> cases = {
        {u"*a*", "italic[0+3]{text[1+1]}"},
        {u"**a**", "bold[0+5]{text[2+1]}"},
        {u"***a***", "boldItalic[0+7]{text[3+1]}"},
        {u"***a*", "text[0+2] italic[2+3]{text[3+1]}"},
        {u"**a*", "text[0+1] italic[1+3]{text[2+1]}"},
        {u"snake_case_name", "text[0+15]"},
        {u"*snake*case", "italic[0+7]{text[1+5]} text[7+4]"},
        {u"_a_b", "text[0+4]"},
        {u"* a *", "text[0+5]"},
        {u"*a _b* c_", "italic[0+9]{text[1+2] italic[3+3]{text[4+1]} text[6+2]}"},
        {u"_a*", "italic[0+3]{text[1+1]}"},
        {u"**a *b* c**", "bold[0+11]{text[2+2] italic[4+3]{text[5+1]} text[7+2]}"},
        {u"*a `b*` c*", "italic[0+10]{text[1+2] code[3+4] text[7+2]}"},
        {u"****", "text[0+4]"},
        {u"a****b", "text[0+6]"},
        {u"\"*a*\"", "text[0+1] italic[1+3]{text[2+1]} text[4+1]"},
        {u"_(a)_", "italic[0+5]{text[1+3]}"},
        {u"a_(b)_", "text[0+6]"},
        {u"\u00BF*a*?", "text[0+1] italic[1+3]{text[2+1]} text[4+1]"},
        {u"*a\u3000*", "text[0+4]"},
        {u"*[a](b)*", "italic[0+8]{link(b)[1+6]{text[2+1]}}"},
        {u"[*a](b)*", "link(b)[0+7]{text[1+2]} text[7+1]"},
        {u"\\**a*", "escape(*)[0+2] italic[2+3]{text[3+1]}"},
        // Runs pair as other readers pair them: what is left of a run pairs
        // on, and a run that may open and close pairs with one whose length
        // makes a multiple of three with its own only when both are.
        {u"*a **b** c*", "italic[0+11]{text[1+2] bold[3+5]{text[5+1]} text[8+2]}"},
        {u"***a** b*", "italic[0+9]{bold[1+5]{text[3+1]} text[6+2]}"},
        {u"**a *b***", "bold[0+9]{text[2+2] italic[4+3]{text[5+1]}}"},
        {u"*a**b*", "italic[0+6]{text[1+4]}"},
        {u"x***a***y", "text[0+1] boldItalic[1+7]{text[4+1]} text[8+1]"},
        {u"****a****", "bold[0+9]{bold[2+5]{text[4+1]}}"},
        {u"*a *b**", "italic[0+7]{text[1+2] italic[3+3]{text[4+1]}}"},
    };
    for (const auto& [text, expected] : cases) {
        const QString input = QString::fromUtf16(text);
        EXPECT_EQ(spans(input), expected) << input.toStdString();
    }
    EXPECT_EQ(spans(u"*a*"_s, {}, {}, true), "italic[0+3] c1+1 m[0+1 2+1]{text[1+1]}");
    EXPECT_EQ(spans(u"***a*"_s, {}, {}, true), "text[0+2] italic[2+3] c3+1 m[2+1 4+1]{text[3+1]}");
}

// A run at the start of the note sees a line feed before it; the unit
// before a range is read from the whole text, and a run at the end of the
// range sees a line feed after it.
TEST(Emphasis, NeighboursOutsideTheRange)
{
    const InlineParser::Context context = InlineTest::context(u"a*b* c"_s);
    InlineParser::ClaimedIndex none;
    const QList<InlineParser::Delimiter> runs = InlineParser::collectDelimiters({1, 3}, context, none);
    ASSERT_EQ(runs.size(), 2);
    // "a" before the first run (outside the range): it can close too.
    EXPECT_EQ(runs[0], (InlineParser::Delimiter{u'*', 1, 1, true, true}));
    // The range ends after the second run: a line feed follows it.
    EXPECT_EQ(runs[1], (InlineParser::Delimiter{u'*', 3, 1, false, true}));
    EXPECT_EQ(InlineParser::flanking(u'_', u'\n', u'a', 1, 0, context), std::make_pair(true, false));
    EXPECT_EQ(InlineParser::flanking(u'_', u'a', u'b', 1, 0, context), std::make_pair(false, false));
    EXPECT_EQ(InlineParser::flanking(u'*', u'a', u'b', 1, 0, context), std::make_pair(true, true));
}

// Claims out of order and past the index's room in place stay sorted.
TEST(Emphasis, ClaimedRangesStaySortedPastTheRoomInPlace)
{
    InlineParser::ClaimedIndex claimed;
    for (qsizetype location = 0; location < 40; ++location)
        claimed.claim(TextRange{(location * 7) % 40 * 10, 5});
    qsizetype previous = -1;
    for (const TextRange& range : claimed.ranges()) {
        EXPECT_GT(range.location, previous);
        previous = range.location;
    }
    EXPECT_EQ(claimed.ranges().size(), 40u);
    EXPECT_TRUE(claimed.contains(394));
    EXPECT_FALSE(claimed.contains(395));
    EXPECT_FALSE(claimed.contains(7));
}

TEST(Emphasis, DelimitersInsideAtomsAreSkipped)
{
    const QString text = u"*a `*` b*"_s;
    const InlineParser::Context context = InlineTest::context(text);
    InlineParser::ClaimedIndex claimed;
    const MarkdownInlineList atoms = InlineParser::scanAtoms({0, text.size()}, context, claimed);
    ASSERT_EQ(atoms.size(), 1);
    EXPECT_TRUE(claimed.contains(4));
    EXPECT_FALSE(claimed.contains(6));
    const QList<InlineParser::Delimiter> runs = InlineParser::collectDelimiters({0, text.size()}, context, claimed);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].location, 8);
}

// A run of escapes claims its units as one range (a line of them claimed
// one range per escape), and the runs after it are still found.
TEST(Emphasis, EscapeRunsAreOneClaim)
{
    const QString text = u"\\*\\*\\_*a*"_s;
    const InlineParser::Context context = InlineTest::context(text);
    InlineParser::ClaimedIndex claimed;
    const MarkdownInlineList atoms = InlineParser::scanAtoms({0, text.size()}, context, claimed);
    ASSERT_EQ(atoms.size(), 3);
    ASSERT_EQ(claimed.ranges().size(), 1u);
    EXPECT_EQ(claimed.ranges().front(), (TextRange{0, 6}));
    const QList<InlineParser::Delimiter> runs = InlineParser::collectDelimiters({0, text.size()}, context, claimed);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].location, 6);
    EXPECT_EQ(runs[1].location, 8);
}

TEST(Emphasis, MergeFillsGapsAndDropsOverlaps)
{
    const auto span = [](qsizetype location, qsizetype length) {
        MarkdownInline result;
        result.kind = MarkdownInlineKinds::Code{};
        result.range = {location, length};
        return result;
    };
    const MarkdownInlineList merged = InlineParser::merged({span(2, 2), span(6, 1)}, {span(1, 4), span(5, 3)}, {0, 10});
    EXPECT_EQ(InlineTest::describe(merged).toStdString(), "text[0+1] code[1+4] code[5+3] text[8+2]");
}
