/*
 * Pins the fragments that the inline styler makes for emphasis, code, escapes, footnotes, HTML,
 * strikethrough, highlight, wiki links and images. The golden rows parse a marked note and compare
 * its whole dump, so the order of fragments counts as much as their content. The tests after them
 * mostly build MarkdownInline spans by hand and pass them straight to MarkdownInlineStyler, which
 * allows marker layouts and extension names chosen freely, without the parser. Both routes take
 * their environment from InlineSetup, where the caret decides whether markers are hidden.
 */
#include "InlineStylingTestSupport.h"

#include <MarkdownEngine/Extensions/MarkdownExtension.h>

#include <gtest/gtest.h>

using namespace InlineTest;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

namespace {

// A note with its caret written as "‸", and the fragments its inline spans
// give, one line each in the order made.
struct Golden {
    // The caret's line decides the markers. In the "`x` and ‸" row the caret shares the line with
    // the code, so both backticks are shown; in "`x`\n‸" it stands on the next line and they are
    // hidden.
    const char16_t* note;
    // Ranges read location+length, so "body 7+5" covers units 7 to 11. Parsed emphasis gives its
    // text twice: once for the span's whole content and once for the text run inside it. With
    // nesting the first line covers more, as "bold *it* b" at 2+11 is followed by its parts. The
    // "--" delimiter of the raw literals is needed because a dump may hold a parenthesis followed
    // by a quote, as in "![alt]()".
    const char16_t* expected;
};

std::string expectedDump(const char16_t* text)
{
    return QString::fromUtf16(text).mid(1).toStdString(); // the raw literal opens with a line break
}

class InlineStylerGolden : public ::testing::TestWithParam<Golden> { };

// Each row gets a new InlineSetup, so no row sees images or formulas asked for by another.
TEST_P(InlineStylerGolden, FragmentsWithTheCaretOnAndOffEachConstruct)
{
    const Note note = Note::marked(QString::fromUtf16(GetParam().note));
    EXPECT_EQ(dump(InlineSetup().style(note), note.text).toStdString(), expectedDump(GetParam().expected))
        << qPrintable(note.text);
}

// The first row is the worked example of the design: Hello and an italic world, markers hidden.
const Golden inlineGoldens[] = {
    {u"Hello *world*", uR"--(
body 0+6 p0 "Hello " {font=15.00, foregroundColor=bodyText}
body 7+5 p0 "world" {font=15.00 italic, foregroundColor=bodyText}
body 7+5 p0 "world" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 6+1 p30 hidden "*" {}
emphasisMarker 12+1 p30 hidden "*" {})--"},
    {u"Hello *wor‸ld*", uR"--(
body 0+6 p0 "Hello " {font=15.00, foregroundColor=bodyText}
body 7+5 p0 "world" {font=15.00 italic, foregroundColor=bodyText}
body 7+5 p0 "world" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 6+1 p30 "*" {foregroundColor=marker}
emphasisMarker 12+1 p30 "*" {foregroundColor=marker})--"},
    {u"`x` and ‸", uR"--(
inlineCode 0+3 p10 "`x`" {font=mono 13.80, foregroundColor=bodyText, backgroundColor=codeBackground}
codeMarker 0+1 p30 "`" {foregroundColor=marker@0.45}
codeMarker 2+1 p30 "`" {foregroundColor=marker@0.45}
body 3+5 p0 " and " {font=15.00, foregroundColor=bodyText})--"},
    {u"`x`\n‸", uR"--(
inlineCode 0+3 p10 "`x`" {font=mono 13.80, foregroundColor=bodyText, backgroundColor=codeBackground}
codeMarker 0+1 p30 hidden "`" {}
codeMarker 2+1 p30 hidden "`" {})--"},
    {u"**bold *it* b**", uR"--(
body 2+11 p0 "bold *it* b" {font=15.00 bold, foregroundColor=bodyText}
body 2+5 p0 "bold " {font=15.00 bold, foregroundColor=bodyText}
body 8+2 p0 "it" {font=15.00 italic, foregroundColor=bodyText}
body 8+2 p0 "it" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 7+1 p30 hidden "*" {}
emphasisMarker 10+1 p30 hidden "*" {}
body 11+2 p0 " b" {font=15.00 bold, foregroundColor=bodyText}
emphasisMarker 0+2 p30 hidden "**" {}
emphasisMarker 13+2 p30 hidden "**" {})--"},
    {u"*it **bold** i*", uR"--(
body 1+13 p0 "it **bold** i" {font=15.00 italic, foregroundColor=bodyText}
body 1+3 p0 "it " {font=15.00 italic, foregroundColor=bodyText}
body 6+4 p0 "bold" {font=15.00 bold, foregroundColor=bodyText}
body 6+4 p0 "bold" {font=15.00 bold, foregroundColor=bodyText}
emphasisMarker 4+2 p30 hidden "**" {}
emphasisMarker 10+2 p30 hidden "**" {}
body 12+2 p0 " i" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 0+1 p30 hidden "*" {}
emphasisMarker 14+1 p30 hidden "*" {})--"},
    {u"a \\* b‸", uR"--(
body 0+2 p0 "a " {font=15.00, foregroundColor=bodyText}
body 3+1 p0 "*" {font=15.00, foregroundColor=bodyText}
escapeMarker 2+1 p30 hidden "\" {}
body 4+2 p0 " b" {font=15.00, foregroundColor=bodyText})--"},
    {u"[^1] ref", uR"--(
footnote 0+4 p10 "[^1]" {font=11.25, foregroundColor=link, baselineOffset=4.95, Kelvo.role=footnote, Kelvo.wikiLinkID=1}
body 4+4 p0 " ref" {font=15.00, foregroundColor=bodyText})--"},
    {u"<b>x</b>", uR"--(
html 0+3 p0 "<b>" {font=mono 13.80, foregroundColor=disabledText}
body 3+1 p0 "x" {font=15.00, foregroundColor=bodyText}
html 4+4 p0 "</b>" {font=mono 13.80, foregroundColor=disabledText})--"},
    {u"~~gone **b**~~ ==hi==", uR"--(
body 2+10 p0 "gone **b**" {font=15.00, foregroundColor=bodyText, strikethroughStyle=1, strikethroughColor=strike}
emphasisMarker 0+2 p30 hidden "~~" {}
emphasisMarker 12+2 p30 hidden "~~" {}
body 14+1 p0 " " {font=15.00, foregroundColor=bodyText}
body 17+2 p0 "hi" {font=15.00, foregroundColor=bodyText, backgroundColor=highlight, KelvoHighlight=true}
emphasisMarker 15+2 p30 hidden "==" {}
emphasisMarker 19+2 p30 hidden "==" {})--"},
    {u"~~gone~~ ==hi==‸", uR"--(
body 2+4 p0 "gone" {font=15.00, foregroundColor=bodyText, strikethroughStyle=1, strikethroughColor=strike}
emphasisMarker 0+2 p30 "~~" {foregroundColor=marker}
emphasisMarker 6+2 p30 "~~" {foregroundColor=marker}
body 8+1 p0 " " {font=15.00, foregroundColor=bodyText}
body 11+2 p0 "hi" {font=15.00, foregroundColor=bodyText, backgroundColor=highlight, KelvoHighlight=true}
emphasisMarker 9+2 p30 "==" {foregroundColor=marker}
emphasisMarker 13+2 p30 "==" {foregroundColor=marker})--"},
    {u"[[Target|Shown]]‸", uR"--(
wikiLink 2+12 p0 "Target|Shown" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, Kelvo.role=wikiLink, Kelvo.wikiLinkID=Target}
linkMarker 0+2 p30 "[[" {foregroundColor=marker}
linkMarker 14+2 p30 "]]" {foregroundColor=marker})--"},
    {u"![alt]() ![a](pic.png) ![a](missing.png) ![[pic.png]]", uR"--(
imageEmbed 0+8 p0 "![alt]()" {font=mono 13.50, foregroundColor=disabledText}
body 8+1 p0 " " {font=15.00, foregroundColor=bodyText}
imageEmbed 9+13 p20 "![a](pic.png)" {font=30.00, kern=100.00, Kelvo.attachment=picture 100x50}
body 22+1 p0 " " {font=15.00, foregroundColor=bodyText}
imageEmbed 23+17 p0 "![a](missing.png)" {font=15.00, foregroundColor=disabledText}
body 40+2 p0 " !" {font=15.00, foregroundColor=bodyText}
wikiLink 44+7 p0 "pic.png" {font=15.00, foregroundColor=link, underlineStyle=1, underlineColor=link@0.35, Kelvo.role=wikiLink, Kelvo.wikiLinkID=pic.png}
linkMarker 42+2 p30 hidden "[[" {}
linkMarker 51+2 p30 hidden "]]" {})--"},
    // A picture alone in its paragraph stands as a block: no room made in a line.
    {u"![a](pic.png)", uR"--(
imageEmbed 0+13 p20 "![a](pic.png)" {Kelvo.attachment=picture 100x50})--"},
    {u"*a*\n*b*‸", uR"--(
body 1+1 p0 "a" {font=15.00 italic, foregroundColor=bodyText}
body 1+1 p0 "a" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 0+1 p30 hidden "*" {}
emphasisMarker 2+1 p30 hidden "*" {}
body 3+1 p0 "⏎" {font=15.00, foregroundColor=bodyText}
body 5+1 p0 "b" {font=15.00 italic, foregroundColor=bodyText}
body 5+1 p0 "b" {font=15.00 italic, foregroundColor=bodyText}
emphasisMarker 4+1 p30 "*" {foregroundColor=marker}
emphasisMarker 6+1 p30 "*" {foregroundColor=marker})--"},
};

// Rows are numbered from 0 in the test names, so the worked example is
// Inline/InlineStylerGolden.FragmentsWithTheCaretOnAndOffEachConstruct/0.
INSTANTIATE_TEST_SUITE_P(Inline, InlineStylerGolden, ::testing::ValuesIn(inlineGoldens));

// Builds a span without the parser. All ranges are {location, length} in the note's text: range
// covers the whole construct, content the part between the markers. Nothing checks that they agree
// with the text, so each caller has to count them out.
MarkdownInline span(MarkdownInlineKind kind, TextRange range, TextRange content, QList<TextRange> markers = {},
                    MarkdownInlineList children = {})
{
    return MarkdownInline{std::move(kind), range, content, std::move(markers), std::move(children)};
}

// Styles ready-made spans and dumps them against the text their ranges refer to. With no caret
// given, the environment shows no markers, so they come out hidden.
QString styled(const MarkdownInlineList& inlines, const InlineSetup& setup, const QString& text,
               std::optional<qsizetype> caret = std::nullopt)
{
    return dump(MarkdownInlineStyler().fragments(inlines, setup.environment(Note{text, caret})), text);
}

TEST(InlineStyler, EmptyListGivesNothing)
{
    // A default Note has empty text and no caret, so the environment must also be buildable from
    // nothing.
    EXPECT_TRUE(MarkdownInlineStyler().fragments({}, InlineSetup().environment(Note{})).empty());
}

TEST(InlineStyler, MarkersInsideTheContentOrEmptyGetNoFragment)
{
    // Hand-made: one marker lies inside the content, one is empty, one is real.
    const QString text = QStringLiteral("*abc*");
    // The content is 1..4. Marker {2,1} falls inside it and {4,0} has no length, so only the
    // closing star at {4,1} gives a fragment. The opening star is not in the list, which is why
    // the dump has no line for unit 0.
    const auto italic
        = span(MarkdownInlineKinds::Emphasis{MarkdownEmphasis::italic}, {0, 5}, {1, 3}, {{2, 1}, {4, 0}, {4, 1}});
    // Caret 0 is on the same line, so the star is shown in the marker colour. The span has no text
    // child, so the body line appears once and not twice as in the parsed rows.
    EXPECT_EQ(styled({italic}, InlineSetup(), text, 0).toStdString(),
              "body 1+3 p0 \"abc\" {font=15.00 italic, foregroundColor=bodyText}\n"
              "emphasisMarker 4+1 p30 \"*\" {foregroundColor=marker}");
}

TEST(InlineStyler, ExtensionSpansTakeOnlyTheExtensionsAttributes)
{
    const QString text = QStringLiteral("::a:: ::b::");
    // Both spans have the same shape, the second moved on by 6 units: five for "::a::" and one for
    // the space. Only the extension name differs.
    const MarkdownInlineList inlines{
        span(MarkdownInlineKinds::ExtensionSpan{QStringLiteral("highlight")}, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}),
        span(MarkdownInlineKinds::ExtensionSpan{QStringLiteral("unknown")}, {6, 5}, {8, 1}, {{6, 2}, {9, 2}})};
    // The known extension supplies a background and its own highlight key, with neither font nor
    // text colour added. The unknown one still gets its body and marker fragments, but with an
    // empty attribute set, so its markers are hidden all the same.
    EXPECT_EQ(styled(inlines, InlineSetup(), text).toStdString(),
              "directiveBody 2+1 p0 \"a\" {backgroundColor=highlight, KelvoHighlight=true}\n"
              "directiveMarker 0+2 p30 hidden \"::\" {}\n"
              "directiveMarker 3+2 p30 hidden \"::\" {}\n"
              "directiveBody 8+1 p0 \"b\" {}\n"
              "directiveMarker 6+2 p30 hidden \"::\" {}\n"
              "directiveMarker 9+2 p30 hidden \"::\" {}");
}

TEST(InlineStyler, WithoutExtensionsStrikeHasOnlyItsColourAndHighlightTheThemeBackground)
{
    InlineSetup setup;
    // environment() builds the registry from the configuration when it is called, so the list has
    // to be cleared before styled() runs.
    setup.config.extensions.clear();
    const QString text = QStringLiteral("~~a~~ ==b==");
    // The spans are made by hand, so the result does not depend on what parseOptions() gives once
    // the extensions are gone.
    const MarkdownInlineList inlines{span(MarkdownInlineKinds::Strikethrough{}, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}),
                                     span(MarkdownInlineKinds::Highlight{}, {6, 5}, {8, 1}, {{6, 2}, {9, 2}})};
    const QString dumped = styled(inlines, setup, text);
    // The closing brace belongs to the pattern and pins the full attribute list. In the golden
    // rows, with the default extensions, the same text also has strikethroughStyle=1.
    EXPECT_TRUE(dumped.contains(u"body 2+1 p0 \"a\" {font=15.00, foregroundColor=bodyText, strikethroughColor=strike}"))
        << qPrintable(dumped);
    // Here the golden rows also have KelvoHighlight=true, which must be gone, while the background
    // stays.
    EXPECT_TRUE(dumped.contains(u"body 8+1 p0 \"b\" {font=15.00, foregroundColor=bodyText, backgroundColor=highlight}"))
        << qPrintable(dumped);
}

TEST(InlineStyler, InlineCodeFontFollowsTheConfiguredNameOrFallsBackToMonospaced)
{
    const QString text = QStringLiteral("`x`");
    const auto code = span(MarkdownInlineKinds::Code{QStringLiteral("x")}, {0, 3}, {1, 1}, {{0, 1}, {2, 1}});
    // Makes a new setup for each name, so one call's configuration cannot reach the next. The code
    // fragment is made before its markers, so front() is the one that carries the font.
    const auto fontOf = [&](std::optional<QString> name) {
        InlineSetup setup;
        setup.config.inlineCode.fontName = std::move(name);
        // The body font is 15 points, so a scale of 0.8 gives the 12 points expected below for
        // both names.
        setup.config.inlineCode.fontSizeScale = 0.8;
        const auto made = MarkdownInlineStyler().fragments({code}, setup.environment(Note{text, std::nullopt}));
        return made.front().attributes.get<QFont>(Attribute::font).value_or(QFont());
    };
    // An unknown family must not reach the fragment: the family becomes the monospaced one, while
    // the scaled size is kept.
    const QFont missing = fontOf(QStringLiteral("No Such Font Family"));
    EXPECT_EQ(missing.family(), MarkdownFont::monospaced(12).family());
    EXPECT_DOUBLE_EQ(missing.pointSizeF(), 12.0);
    // Since an unknown family falls back, this expects Liberation Mono to be a family the styler
    // can find.
    const QFont named = fontOf(QStringLiteral("Liberation Mono"));
    EXPECT_EQ(named.family(), QStringLiteral("Liberation Mono"));
    EXPECT_DOUBLE_EQ(named.pointSizeF(), 12.0);
}

TEST(InlineStyler, EmbedSourceIsTrimmedOfBlanksBeforeTheImageIsAsked)
{
    InlineSetup setup;
    const QString text = QStringLiteral("![a]( pic.png\t)");
    // The 15 units split into "![" at 0, the alt text at 2 and the rest from 3 to the end. The
    // destination keeps its leading space and its tab, as the trimming under test has to happen in
    // the styler.
    const auto image = span(MarkdownInlineKinds::Image{QStringLiteral(" pic.png\t"), QStringLiteral("a"), true},
                            {0, 15}, {2, 1}, {{0, 2}, {3, 12}});
    // FakeImages answers only to the exact name "pic.png", so an untrimmed name would give the
    // dimmed text of a missing picture and no attachment.
    EXPECT_EQ(styled({image}, setup, text).toStdString(),
              "imageEmbed 0+15 p20 \"![a]( pic.png\t)\" {Kelvo.attachment=picture 100x50}");
    // The whole list is compared, so the provider must have been asked once only and with the
    // trimmed name. The setup and the services share the same FakeImages, which is why the record
    // can be read here.
    EXPECT_EQ(setup.images->asked, QStringList{QStringLiteral("pic.png")});
}

TEST(InlineStyler, WithoutAnAttachmentFactoryEmbedsAreDimmedText)
{
    InlineSetup setup;
    // Must be set before style(), which passes a null factory to the styler when this is false.
    setup.withAttachments = false;
    const Note note = Note::marked(QStringLiteral("![a](pic.png)"));
    // The result has the form of the missing.png row above: source in the body font, dimmed, at
    // priority 0 in place of the picture's 20.
    EXPECT_EQ(dump(setup.style(note), note.text).toStdString(),
              "imageEmbed 0+13 p0 \"![a](pic.png)\" {font=15.00, foregroundColor=disabledText}");
}

} // namespace
