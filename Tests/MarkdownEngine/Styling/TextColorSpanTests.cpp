/*
 * Checks how colour span tags are recognised, paired and painted. A marked note becomes a text
 * with an optional caret, and the inline styler turns it into fragments. The golden cases compare
 * those fragments as text, colourAt() applies them to the text and reads the colour left at one
 * position, and the last tests count them by role and priority. In these results a tag left as
 * HTML has priority 0, a paired tag 30, and the colour over its contents 5 or, one level deeper,
 * 6.
 */
#include "InlineStylingTestSupport.h"

#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>

#include <gtest/gtest.h>

using namespace InlineTest;
namespace Attribute = Platform::TextAttribute;

namespace {

// One note and the fragments it must give, each line holding role, start+length, priority,
// "hidden" where it applies, the covered text and the attributes. Offsets count UTF-16 units
// without the caret mark "‸": in the first note "a " takes 0 to 1, the opening tag 24 units from
// 2, "word" starts at 26, the closing tag at 30 and " b" at 37. The second note has the same
// offsets although it ends in the mark.
struct Golden {
    const char16_t* note;
    const char16_t* expected;
};

// A closing tag pairs with the nearest opening tag still waiting, so in nested spans the inner
// pair is listed first. The priority of a colour is 5 plus the number of opening tags waiting
// around it, even if those never close: with the outer span left open, the blue "b" still gets 6
// while the outer tag stays dimmed HTML. Pairing ends with the block, so a span opened before a
// blank line and closed after it gives two unpaired tags.
class TextColorSpanGolden : public ::testing::TestWithParam<Golden> { };

TEST_P(TextColorSpanGolden, PairingAndPainting)
{
    const Note note = Note::marked(QString::fromUtf16(GetParam().note));
    // The raw strings start with a line break after their opening bracket, which mid(1) drops.
    // Comparing as std::string lets a failure print both sides as readable text.
    EXPECT_EQ(dump(InlineSetup().style(note), note.text).toStdString(),
              QString::fromUtf16(GetParam().expected).mid(1).toStdString())
        << qPrintable(note.text);
}

// Paired tags become markers (hidden, or shown on the caret's line) and lose
// their dimmed HTML look; anything unpaired or not exactly a colour tag stays HTML.
const Golden colorGoldens[] = {
    {u"a <span style=\"color:red\">word</span> b", uR"--(
body 0+2 p0 "a " {font=15.00, foregroundColor=bodyText}
body 26+4 p0 "word" {font=15.00, foregroundColor=bodyText}
body 37+2 p0 " b" {font=15.00, foregroundColor=bodyText}
html 2+24 p30 hidden "<span style="color:red">" {}
html 30+7 p30 hidden "</span>" {}
body 26+4 p5 "word" {foregroundColor=red})--"},
    {u"a <span style=\"color:red\">word</span> b‸", uR"--(
body 0+2 p0 "a " {font=15.00, foregroundColor=bodyText}
body 26+4 p0 "word" {font=15.00, foregroundColor=bodyText}
body 37+2 p0 " b" {font=15.00, foregroundColor=bodyText}
html 2+24 p30 "<span style="color:red">" {font=mono 12.00, foregroundColor=marker}
html 30+7 p30 "</span>" {font=mono 12.00, foregroundColor=marker}
body 26+4 p5 "word" {foregroundColor=red})--"},
    {u"<SPAN STYLE=\"COLOR:Red\">x</SPAN > <span style='color: #00ff00;'>y</span>", uR"--(
body 24+1 p0 "x" {font=15.00, foregroundColor=bodyText}
body 33+1 p0 " " {font=15.00, foregroundColor=bodyText}
body 64+1 p0 "y" {font=15.00, foregroundColor=bodyText}
html 0+24 p30 hidden "<SPAN STYLE="COLOR:Red">" {}
html 25+8 p30 hidden "</SPAN >" {}
html 34+30 p30 hidden "<span style='color: #00ff00;'>" {}
html 65+7 p30 hidden "</span>" {}
body 24+1 p5 "x" {foregroundColor=red}
body 64+1 p5 "y" {foregroundColor=#ff00ff00})--"},
    {u"<span style=\"color:red; font-weight:bold\">x</span>", uR"--(
html 0+42 p0 "<span style="color:red; font-weight:bold">" {font=mono 13.80, foregroundColor=disabledText}
body 42+1 p0 "x" {font=15.00, foregroundColor=bodyText}
html 43+7 p0 "</span>" {font=mono 13.80, foregroundColor=disabledText})--"},
    {u"<span class=\"a\" style=\"color:red\">x</span>", uR"--(
html 0+34 p0 "<span class="a" style="color:red">" {font=mono 13.80, foregroundColor=disabledText}
body 34+1 p0 "x" {font=15.00, foregroundColor=bodyText}
html 35+7 p0 "</span>" {font=mono 13.80, foregroundColor=disabledText})--"},
    {u"<span style=\"color:red\">a <span style=\"color:blue\">b</span> c</span>", uR"--(
body 24+2 p0 "a " {font=15.00, foregroundColor=bodyText}
body 51+1 p0 "b" {font=15.00, foregroundColor=bodyText}
body 59+2 p0 " c" {font=15.00, foregroundColor=bodyText}
html 26+25 p30 hidden "<span style="color:blue">" {}
html 52+7 p30 hidden "</span>" {}
html 0+24 p30 hidden "<span style="color:red">" {}
html 61+7 p30 hidden "</span>" {}
body 51+1 p6 "b" {foregroundColor=blue}
body 24+37 p5 "a <span style="color:blue">b</span> c" {foregroundColor=red})--"},
    {u"<span style=\"color:red\">a <span style=\"color:blue\">b</span>", uR"--(
html 0+24 p0 "<span style="color:red">" {font=mono 13.80, foregroundColor=disabledText}
body 24+2 p0 "a " {font=15.00, foregroundColor=bodyText}
body 51+1 p0 "b" {font=15.00, foregroundColor=bodyText}
html 26+25 p30 hidden "<span style="color:blue">" {}
html 52+7 p30 hidden "</span>" {}
body 51+1 p6 "b" {foregroundColor=blue})--"},
    {u"</span> <span style=\"color:red\">x", uR"--(
html 0+7 p0 "</span>" {font=mono 13.80, foregroundColor=disabledText}
body 7+1 p0 " " {font=15.00, foregroundColor=bodyText}
html 8+24 p0 "<span style="color:red">" {font=mono 13.80, foregroundColor=disabledText}
body 32+1 p0 "x" {font=15.00, foregroundColor=bodyText})--"},
    {u"<span style=\"color:red\"></span>‸", uR"--(
html 0+24 p30 "<span style="color:red">" {font=mono 12.00, foregroundColor=marker}
html 24+7 p30 "</span>" {font=mono 12.00, foregroundColor=marker})--"},
    {u"<span style=\"color:navy\">x</span>", uR"--(
body 25+1 p0 "x" {font=15.00, foregroundColor=bodyText}
html 0+25 p30 hidden "<span style="color:navy">" {}
html 26+7 p30 hidden "</span>" {})--"},
    {u"*<span style=\"color:red\">x</span>*", uR"--(
body 1+32 p0 "<span style="color:red">x</span>" {font=15.00 italic, foregroundColor=bodyText}
body 25+1 p0 "x" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 0+1 p30 hidden "*" {}
emphasisMarker 33+1 p30 hidden "*" {}
html 1+24 p30 hidden "<span style="color:red">" {}
html 26+7 p30 hidden "</span>" {}
body 25+1 p5 "x" {foregroundColor=red})--"},
    {u"<span style=\"color:red\">a\n\nb</span>", uR"--(
html 0+24 p0 "<span style="color:red">" {font=mono 13.80, foregroundColor=disabledText}
body 24+1 p0 "a" {font=15.00, foregroundColor=bodyText}
body 27+1 p0 "b" {font=15.00, foregroundColor=bodyText}
html 28+7 p0 "</span>" {font=mono 13.80, foregroundColor=disabledText})--"},
    {u"<span style=\"color:red\">`c`</span>", uR"--(
inlineCode 24+3 p10 "`c`" {font=mono 13.80, foregroundColor=bodyText, backgroundColor=codeBackground}
codeMarker 24+1 p30 hidden "`" {}
codeMarker 26+1 p30 hidden "`" {}
html 0+24 p30 hidden "<span style="color:red">" {}
html 27+7 p30 hidden "</span>" {}
body 24+3 p5 "`c`" {foregroundColor=red})--"},
};

// Each row runs as a test of its own, numbered by its place in the table, so a row added at the
// end leaves the other numbers alone. Pairing does not depend on painting: "navy" gives hidden
// tags and no colour fragment, and an empty span gives two markers with nothing between them to
// colour.
INSTANTIATE_TEST_SUITE_P(ColourSpans, TextColorSpanGolden, ::testing::ValuesIn(colorGoldens));

// What the reader sees once the fragments are laid in priority order.
QColor colourAt(const QString& marked, qsizetype position)
{
    const InlineSetup setup;
    const Note note = Note::marked(marked);
    Platform::AttributedText text(note.text);
    // The store needs the base attributes the note was styled with, so the same setup supplies
    // both. Where no colour is set the result is an invalid QColor, which equals none of the
    // expected ones.
    MarkdownEditorFragmentStore(setup.style(note)).apply(text, setup.environment(note).baseAttributes);
    return text.attributes(position).get<QColor>(Attribute::foregroundColor).value_or(QColor());
}

TEST(TextColorSpans, InnerSpansWinAndInlineCodeKeepsItsColour)
{
    // The opening tag fills 0 to 23, so 24 is "a", 51 is "b" and 60 is "c". The outer red covers
    // 24 to 60 including "b", where blue wins by its priority of 6 over 5; after the inner span
    // red shows again.
    const QString nested = QStringLiteral("<span style=\"color:red\">a <span style=\"color:blue\">b</span> c</span>");
    EXPECT_EQ(colourAt(nested, 24), MarkdownTextColors::color(MarkdownTextColor::red));
    EXPECT_EQ(colourAt(nested, 51), MarkdownTextColors::color(MarkdownTextColor::blue));
    EXPECT_EQ(colourAt(nested, 60), MarkdownTextColors::color(MarkdownTextColor::red));
    // Here 25 is the "c" between the backticks and 28 the "d" after them. Inline code has priority
    // 10 and sets its own text colour, so it covers the red at 5, which remains on "d".
    const QString code = QStringLiteral("<span style=\"color:red\">`c` d</span>");
    EXPECT_EQ(colourAt(code, 25), MarkdownEditorTheme::light().bodyText);
    EXPECT_EQ(colourAt(code, 28), MarkdownTextColors::color(MarkdownTextColor::red));
}

// An opening tag's keywords in any case, each character folded in full as a
// caseless match folds it ("ſ" is "s", the ligatures "ﬅ" and "ﬆ" are "st"),
// spaced by any White_Space character (not U+200B); one quote of either kind
// on each side; one semicolon at most, after the value.
TEST(TextColorSpans, OpeningTagsInAnyCase)
{
    // The rows hold what stands between "<" and ">". A closing tag may have white space before its
    // slash, while an opening tag may have none before its name. The two quotes need not be of the
    // same kind. Only the form counts: a value of one blank passes although it names no colour,
    // whereas an empty value fails.
    const struct {
        const char16_t* inside;
        bool isTag;
    } rows[] = {
        {u"span style=\"color:red\"", true},
        {u"SPAN STYLE=\"COLOR: Red\"", true},
        {u"Span sTyLe = ' color : red ; ' ", true},
        {u"\u017Fpan style=\"color:red\"", true},
        {u"span \uFB06yle=\"color:red\"", true},
        {u"span \uFB05YLE=\"color:red\"", true},
        {u"span style=\"color:red\"\n", true},
        {u"span\u00A0style=\"color:\u00A0blue\u3000\"", true},
        {u"span style=\"color:red'", true},
        {u"span style=\"color: \"", true}, // white space alone is a value
        {u" /SPAN\t", true},
        {u"span\u200Bstyle=\"color:red\"", false},
        {u"sp\u0430n style=\"color:red\"", false}, // Cyrillic a
        {u"span style=\"\u212Aolor:red\"", false}, // the Kelvin sign folds to k
        {u"span style=\"color:red; font-weight:bold\"", false},
        {u"span style=\"color:red;;\"", false},
        {u"span style=\"color:a<b\"", false},
        {u"span style=\"color:\"", false},
        {u"span style=\"color:;\"", false},
        {u"spanstyle=\"color:red\"", false},
        {u"span style=\"colour:red\"", false},
        {u"span style=\"color:red\"x", false},
        {u"span style=color:red", false},
        {u" span style=\"color:red\"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MarkdownInlineStyler::isTextColorTag(QString::fromUtf16(row.inside)), row.isTag)
            << qPrintable(QString::fromUtf16(row.inside));

    // The value is trimmed of white space before it is read as a colour.
    const QString spaced = QStringLiteral("<Span sTyLe = ' COLOR :\tblue ; ' >x</span>");
    // The tag itself contains no "x", so the first one found is the span's content.
    EXPECT_EQ(colourAt(spaced, spaced.indexOf(u'x')), MarkdownTextColors::color(MarkdownTextColor::blue));
}

TEST(TextColorSpans, ABlockWithoutOpeningTagsIsLeftAlone)
{
    const InlineSetup setup;
    const Note note = Note::marked(QStringLiteral("a</span> <b>x</b>"));
    const auto made = setup.style(note);
    // The three are the stray closing tag and the two "b" tags. With nothing at priority 5 or
    // above there is neither a paired marker nor a colour.
    EXPECT_EQ(std::count_if(made.begin(), made.end(),
                            [](const MarkdownEditorFragment& f) { return f.role == MarkdownEditorFragmentRole::html; }),
              3);
    EXPECT_TRUE(
        std::none_of(made.begin(), made.end(), [](const MarkdownEditorFragment& f) { return f.priority >= 5; }));
}

// Thousands of tags in one paragraph: every pair found, in a bounded time.
TEST(TextColorSpans, ManyTagsInOneParagraphAllPair)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("<span style=\"color:red\">x</span> ");
    // The note is built directly, without a caret. The spans follow one another and none is
    // nested, so each colour has priority 5 exactly and the count must equal the number of pairs.
    const auto made = InlineSetup().style(Note{text, std::nullopt});
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const MarkdownEditorFragment& f) { return f.priority == 5; }),
              5000);
    // An unpaired tag would remain as an html fragment at priority 0, so a count of zero shows
    // that all 10000 tags found their partner.
    EXPECT_EQ(std::count_if(made.begin(), made.end(),
                            [](const MarkdownEditorFragment& f) {
                                return f.role == MarkdownEditorFragmentRole::html && f.priority == 0;
                            }),
              0);
}

} // namespace
