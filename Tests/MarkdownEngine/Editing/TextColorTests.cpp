/*
 * Checks how a text colour is written as an HTML span, changed, removed and read back. Marked
 * notes go through the shared notation, so a case compares both the text and the selection that
 * results. Recolouring replaces the spans it meets instead of nesting new ones, and the last test
 * covers how code spans and fenced blocks change the reach of a colour.
 */
#include "EditingNotation.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;

namespace {

// No value means taking the colour away. The word text is the placeholder that goes in, selected,
// when a colour is given to a bare caret.
Transform colour(std::optional<QString> value)
{
    return [=](const QString& t, TextRange s) { return textColor(t, s, value, u"text"_qs); };
}

} // namespace

TEST(TextColor, RecoloursRemovesOrWraps)
{
    // A caret inside a coloured span acts on the whole span. A selection that holds spans loses
    // their tags and is wrapped once, so x a y b ends in a single span. Removing where there is no
    // colour returns the text unchanged.
    const std::tuple<std::optional<QString>, const char16_t*, const char16_t*> cases[] = {
        {std::nullopt, u"a <span style=\"color:#E5484D\">re‸d</span> b", u"a re‸d b"},
        {u"#0090FF"_qs, u"<span style = 'color: red;'>«red»</span>", u"<span style=\"color:#0090FF\">«red»</span>"},
        {u"#30A46C"_qs, u"«x <span style=\"color:red\">a</span> y <SPAN style=\"color:blue\">b</span>»",
         u"<span style=\"color:#30A46C\">«x a y b»</span>"},
        {std::nullopt, u"«x <span style=\"color:red\">a</span>»", u"«x a»"},
        {u"red"_qs, u"a‸b", u"a<span style=\"color:red\">«text»</span>b"},
        {std::nullopt, u"a‸b", u"a‸b"},
        // A span whose text runs onto the next line is no span.
        {std::nullopt, u"<span style=\"color:red\">a‸\nb</span>", u"<span style=\"color:red\">a‸\nb</span>"},
    };
    for (const auto& [value, before, expected] : cases)
        EXPECT_EQ(after(colour(value), before), QString::fromUtf16(expected))
            << QString::fromUtf16(before).toStdString();
}

TEST(TextColor, ValueOfTheSpanHoldingTheSelection)
{
    // The value comes back without the space after the colon, and single quotes are read too.
    const Marked inside = parse(u"x <span style='color: #8E4EC6'>pu‸rple</span>");
    EXPECT_EQ(textColorValue(inside.text, inside.selection), u"#8E4EC6");
    const Marked outside = parse(u"x‸ <span style='color: red'>a</span>");
    EXPECT_EQ(textColorValue(outside.text, outside.selection), std::nullopt);
}

// A colour written inside code would show as code text: it goes around the
// whole code span, and a fenced block is left as it is.
TEST(TextColor, NeverWritesItsSpanInsideCode)
{
    // A selection that reaches into a code span grows to its backticks, even when it starts
    // outside. Where two backticks open the span, the lone one between a and b does not close it.
    // A caret just before the opening backtick is still outside and gets the placeholder. One end
    // of a selection within a fence is enough to leave the note unchanged.
    const std::tuple<std::optional<QString>, const char16_t*, const char16_t*> cases[] = {
        {u"red"_qs, u"a `co‸de` b", u"a <span style=\"color:red\">«`code`»</span> b"},
        {u"red"_qs, u"a `c«od»e` b", u"a <span style=\"color:red\">«`code`»</span> b"},
        {u"red"_qs, u"«a `co»de` b", u"<span style=\"color:red\">«a `code`»</span> b"},
        {u"red"_qs, u"``a ` b‸``", u"<span style=\"color:red\">«``a ` b``»</span>"},
        {u"red"_qs, u"a ‸`code`", u"a <span style=\"color:red\">«text»</span>`code`"},
        {u"blue"_qs, u"<span style=\"color:red\">`co‸de`</span>", u"<span style=\"color:blue\">«`code`»</span>"},
        {u"red"_qs, u"```\nco‸de\n```", u"```\nco‸de\n```"},
        {u"red"_qs, u"- a\n\n  ~~~\n  «x»\n  ~~~", u"- a\n\n  ~~~\n  «x»\n  ~~~"},
        {u"red"_qs, u"«a\n```\nco»de\n```", u"«a\n```\nco»de\n```"},
        {std::nullopt, u"```\n<span style=\"color:red\">a‸</span>\n```",
         u"```\n<span style=\"color:red\">a‸</span>\n```"},
        // Tags inside a code span are its text, not a colour to take away.
        {std::nullopt, u"«x `<span style=\"color:red\">a</span>`»", u"«x `<span style=\"color:red\">a</span>`»"},
        {std::nullopt, u"`<span style=\"color:red\">a‸</span>`", u"`<span style=\"color:red\">a‸</span>`"},
    };
    for (const auto& [value, before, expected] : cases)
        EXPECT_EQ(after(colour(value), before), QString::fromUtf16(expected))
            << QString::fromUtf16(before).toStdString();
}
