/*
 * Pins how links are styled: the text, the brackets around it and the destination, for inline,
 * automatic, reference and bare links. The golden rows send marked notes through the parser and
 * compare full dumps, with the caret on or off the link's line. The tests after them read single
 * attributes to check the configured alphas, compare two notes that differ only in their title,
 * and style a hand-made link whose markers lie in unusual places. Everything runs in the
 * environment of InlineSetup, so the caret's line alone decides whether markers show.
 */
#include "InlineStylingTestSupport.h"

#include <gtest/gtest.h>

using namespace InlineTest;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

namespace {

struct Golden {
    // A row without a caret sign has no caret at all, so its markers are hidden.
    const char16_t* note;
    const char16_t* expected;
};

// The type shares the name Golden with those of the other test files; the unnamed namespace keeps
// them apart.
class LinkStylingGolden : public ::testing::TestWithParam<Golden> { };

// The text of a parsed link appears twice, once under the link role for the whole text and once
// for the run inside it. Spans within the text take over the link's underline and URL, but code
// keeps its own text colour, as the row with "`c`" shows. Web destinations carry KelvoLink, while
// mail and relative ones only look like links.
TEST_P(LinkStylingGolden, FragmentsWithTheCaretOnAndOffTheLink)
{
    const Note note = Note::marked(QString::fromUtf16(GetParam().note));
    // The mid(1) drops the line break that opens each raw literal. The message adds the note
    // without its caret sign, as the row's own fields are bare pointers.
    EXPECT_EQ(dump(InlineSetup().style(note), note.text).toStdString(),
              QString::fromUtf16(GetParam().expected).mid(1).toStdString())
        << qPrintable(note.text);
}

// Complete and incomplete links, web and other destinations, spans inside the
// text, autolinks and reference links, each with markers hidden and shown.
const Golden linkGoldens[] = {
    {u"[text](https://example.com \"T\")", uR"--(
link 1+4 p0 "text" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://example.com}
body 1+4 p0 "text" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://example.com}
linkMarker 0+1 p31 hidden "[" {foregroundColor=clear}
linkMarker 5+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 6+25 p31 hidden "(https://example.com "T")" {foregroundColor=clear})--"},
    {u"[text](https://example.com)‸", uR"--(
link 1+4 p0 "text" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://example.com}
body 1+4 p0 "text" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://example.com}
linkMarker 0+1 p0 "[" {foregroundColor=marker}
linkMarker 5+1 p0 "]" {foregroundColor=marker}
linkDestination 6+21 p0 "(https://example.com)" {font=mono 13.50, foregroundColor=disabledText})--"},
    {u"[text]( ) [x]()‸", uR"--(
link 1+4 p0 "text" {font=15.00, foregroundColor=incompleteLink}
body 1+4 p0 "text" {font=15.00, foregroundColor=incompleteLink}
linkMarker 0+1 p0 "[" {foregroundColor=marker}
linkMarker 5+1 p0 "]" {foregroundColor=marker}
linkDestination 6+3 p0 "( )" {font=mono 13.50, foregroundColor=disabledText}
body 9+1 p0 " " {font=15.00, foregroundColor=bodyText}
link 11+1 p0 "x" {font=15.00, foregroundColor=incompleteLink}
body 11+1 p0 "x" {font=15.00, foregroundColor=incompleteLink}
linkMarker 10+1 p0 "[" {foregroundColor=marker}
linkMarker 12+1 p0 "]" {foregroundColor=marker}
linkDestination 13+2 p0 "()" {font=mono 13.50, foregroundColor=disabledText})--"},
    {u"[mail](mailto:a@b.c) [rel](notes/a.md)", uR"--(
link 1+4 p0 "mail" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}
body 1+4 p0 "mail" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}
linkMarker 0+1 p31 hidden "[" {foregroundColor=clear}
linkMarker 5+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 6+14 p31 hidden "(mailto:a@b.c)" {foregroundColor=clear}
body 20+1 p0 " " {font=15.00, foregroundColor=bodyText}
link 22+3 p0 "rel" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}
body 22+3 p0 "rel" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}
linkMarker 21+1 p31 hidden "[" {foregroundColor=clear}
linkMarker 25+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 26+12 p31 hidden "(notes/a.md)" {foregroundColor=clear})--"},
    {u"[**b** `c`](https://e.org)", uR"--(
link 1+9 p0 "**b** `c`" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 3+1 p0 "b" {font=15.00 bold, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 3+1 p0 "b" {font=15.00 bold, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
emphasisMarker 1+2 p30 hidden "**" {}
emphasisMarker 4+2 p30 hidden "**" {}
body 6+1 p0 " " {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
inlineCode 7+3 p10 "`c`" {font=mono 13.80, foregroundColor=bodyText, backgroundColor=codeBackground, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
codeMarker 7+1 p30 hidden "`" {}
codeMarker 9+1 p30 hidden "`" {}
linkMarker 0+1 p31 hidden "[" {foregroundColor=clear}
linkMarker 10+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 11+15 p31 hidden "(https://e.org)" {foregroundColor=clear})--"},
    {u"<https://e.org>", uR"--(
link 1+13 p0 "https://e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 1+13 p0 "https://e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
linkMarker 0+1 p31 hidden "<" {foregroundColor=clear}
linkMarker 14+1 p31 hidden ">" {foregroundColor=clear})--"},
    {u"<https://e.org>‸", uR"--(
link 1+13 p0 "https://e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 1+13 p0 "https://e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
linkMarker 0+1 p0 "<" {foregroundColor=marker}
linkMarker 14+1 p0 ">" {foregroundColor=marker})--"},
    {u"[ref][r]‸\n\n[r]: https://e.org", uR"--(
link 1+3 p0 "ref" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 1+3 p0 "ref" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
linkMarker 0+1 p0 "[" {foregroundColor=marker}
linkMarker 4+1 p0 "]" {foregroundColor=marker}
linkDestination 5+3 p0 "[r]" {font=mono 13.50, foregroundColor=disabledText})--"},
    {u"[ref][r]\n\n[r]: https://e.org", uR"--(
link 1+3 p0 "ref" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
body 1+3 p0 "ref" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=https://e.org}
linkMarker 0+1 p31 hidden "[" {foregroundColor=clear}
linkMarker 4+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 5+3 p31 hidden "[r]" {foregroundColor=clear})--"},
    // Bare addresses: link text with nothing to hide; a web one carries its URL.
    {u"see www.e.org or a@b.org‸", uR"--(
body 0+4 p0 "see " {font=15.00, foregroundColor=bodyText}
link 4+9 p0 "www.e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=http://www.e.org}
body 4+9 p0 "www.e.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, KelvoLink=http://www.e.org}
body 13+4 p0 " or " {font=15.00, foregroundColor=bodyText}
link 17+7 p0 "a@b.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}
body 17+7 p0 "a@b.org" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35})--"},
};

// The rows are numbered from 0 in the test names, so
// Links/LinkStylingGolden.FragmentsWithTheCaretOnAndOffTheLink/2 is the one with the two
// incomplete links.
INSTANTIATE_TEST_SUITE_P(Links, LinkStylingGolden, ::testing::ValuesIn(linkGoldens));

// A missing key gives a default QColor, so the caller's comparison fails in the usual way and no
// empty optional is read.
QColor colorOf(const MarkdownEditorFragment& fragment, Platform::AttributeKey key)
{
    return fragment.attributes.get<QColor>(key).value_or(QColor());
}

TEST(LinkStyling, AlphasComeFromTheLinkStyle)
{
    InlineSetup setup;
    // Three different values, so a mix-up between the link, incomplete link and underline alphas
    // cannot pass unseen.
    setup.config.link.activeLinkAlpha = 0.5;
    setup.config.link.incompleteLinkAlpha = 0.25;
    setup.config.link.underlineAlpha = 0.2;
    // The first link has a destination and is complete; the second has empty parentheses and is
    // incomplete.
    const Note note = Note::marked(QStringLiteral("[a](x.md) [b]()"));
    const auto made = setup.style(note);
    std::vector<MarkdownEditorFragment> links;
    // Keeps only the link role. The body runs inside the links repeat the same colours and would
    // double the count.
    std::copy_if(made.begin(), made.end(), std::back_inserter(links),
                 [](const MarkdownEditorFragment& fragment) { return fragment.role == Role::link; });
    // Has to stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(links.size(), 2u);
    const MarkdownEditorTheme& theme = setup.config.theme;
    // Channels and alpha are checked apart: rgb() ignores alpha, so the hue must be the theme's
    // own whatever the fading.
    EXPECT_EQ(colorOf(links[0], Attribute::foregroundColor).rgb(), theme.link.rgb());
    // A tolerance is needed because QColor stores its alpha as a whole number, so 0.5 does not
    // come back exactly.
    EXPECT_NEAR(colorOf(links[0], Attribute::foregroundColor).alphaF(), 0.5, 1e-3);
    EXPECT_NEAR(colorOf(links[0], Attribute::underlineColor).alphaF(), 0.2, 1e-3);
    EXPECT_EQ(colorOf(links[1], Attribute::foregroundColor).rgb(), theme.incompleteLink.rgb());
    EXPECT_NEAR(colorOf(links[1], Attribute::foregroundColor).alphaF(), 0.25, 1e-3);
    // An incomplete link has no underline at all, so underlineAlpha has nothing to act on there.
    EXPECT_FALSE(links[1].attributes.contains(Attribute::underlineStyle));
}

TEST(LinkStyling, TheTitleNeverChangesTheStyling)
{
    const InlineSetup setup;
    // Both titles take four units with their quotes, so the two notes have equal length and the
    // fragment ranges can match. A longer title in one of them would move the end of its last
    // marker and break the comparison for a reason other than styling.
    const Note first = Note::marked(QStringLiteral("[a](https://e.org \"T1\")"));
    const Note second = Note::marked(QStringLiteral("[a](https://e.org 'T2')"));
    EXPECT_EQ(setup.style(first), setup.style(second));
}

TEST(LinkStyling, AHiddenMarkerInsideTheTextGetsNoFragmentAndAnEmptyOneStillCounts)
{
    // Hand-made: a marker inside the content and an empty marker after it (an
    // empty range touches no line, so its markers never show).
    const QString text = QStringLiteral("[a|b](u)");
    // The eight units are "[" at 0, "a|b" at 1..4, "]" at 4 and "(u)" at 5..8. The markers leave
    // out the "]", put one on the "|" inside the content and add an empty one at 4. There are no
    // children, so the dumps have no body line.
    const MarkdownInline link{MarkdownInlineKinds::Link{QStringLiteral("u"), std::nullopt},
                              {0, 8},
                              {1, 3},
                              {{0, 1}, {2, 1}, {4, 0}, {5, 3}},
                              {}};
    const InlineSetup setup;
    // Without a caret every marker is hidden. The one on "|" is dropped, as hiding it would remove
    // a part of the visible text, but the empty one at 4 still gives a fragment of length 0.
    EXPECT_EQ(
        dump(MarkdownInlineStyler().fragments({link}, setup.environment(Note{text, std::nullopt})), text).toStdString(),
        "link 1+3 p0 \"a|b\" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}\n"
        "linkMarker 0+1 p31 hidden \"[\" {foregroundColor=clear}\n"
        "linkMarker 4+0 p31 hidden \"\" {foregroundColor=clear}\n"
        "linkMarker 5+3 p31 hidden \"(u)\" {foregroundColor=clear}");
    // With the caret on the line, the marker inside the text is shown like the opening bracket and
    // does get a fragment. The empty one stays hidden at priority 31 between shown neighbours,
    // which proves that each marker is judged by its own range and not by the link's.
    EXPECT_EQ(dump(MarkdownInlineStyler().fragments({link}, setup.environment(Note{text, 0})), text).toStdString(),
              "link 1+3 p0 \"a|b\" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35}\n"
              "linkMarker 0+1 p0 \"[\" {foregroundColor=marker}\n"
              "linkMarker 2+1 p0 \"|\" {foregroundColor=marker}\n"
              "linkMarker 4+0 p31 hidden \"\" {foregroundColor=clear}\n"
              "linkDestination 5+3 p0 \"(u)\" {font=mono 13.50, foregroundColor=disabledText}");
}

} // namespace
