#include "StylingTestSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;
namespace Attribute = Platform::TextAttribute;

namespace {

QFont fontAt(const Platform::AttributedText& text, qsizetype position)
{
    return text.attributeAs<QFont>(Attribute::font, position).value_or(QFont());
}

QColor colorAt(const Platform::AttributedText& text, qsizetype position)
{
    return text.attributeAs<QColor>(Attribute::foregroundColor, position).value_or(QColor());
}

} // namespace

// Quotes and list items add their depth, indent and callout colour; the
// fonts and colours of the spans inside them stay as they are elsewhere.
TEST(QuoteStyling, InlineStylingSurvivesQuoting)
{
    const MarkdownEditorTheme theme = testConfiguration().theme;
    const struct {
        const char* text;
        const char* probe;
        bool bold;
        bool italic;
        QColor color; // invalid: not checked
        bool quoted;  // styled as a quote
    } cases[] = {
        {"> Some **bold** words\n", "bold", true, false, theme.bodyText, true},
        {"> > Deep **bold** words\n", "bold", true, false, QColor(), true},
        {"> Some *slanted* words\n", "slanted", false, true, QColor(), true},
        {"> See [[Target]] now\n", "Target", false, false, theme.link, true},
        {"> - quoted **bold** item\n", "bold", true, false, QColor(), true},
        {"- plain **bold** item\n", "bold", true, false, theme.bodyText, false},
        {"1. see [[Target]] now\n", "Target", false, false, theme.link, false},
        {"> [!NOTE]\n> Some **bold** words\n", "bold", true, false, theme.color(MarkdownCallout::note), true},
        {"> Plain words\n", "Plain", false, false, theme.bodyText, true},
        // A quote line right under an item is a quote, not the item's text.
        {"- second item\n> A **quoted** line\n", "quoted", true, false, theme.bodyText, true},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const qsizetype at = text.indexOf(QString::fromUtf8(c.probe));
        const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
        const QFont font = fontAt(result.attributedString, at);
        EXPECT_EQ(font.bold(), c.bold) << c.text;
        EXPECT_EQ(font.italic(), c.italic) << c.text;
        EXPECT_GT(font.pointSizeF(), 1.0) << c.text;
        if (c.color.isValid()) {
            EXPECT_EQ(colorAt(result.attributedString, at), c.color) << c.text;
        }
        EXPECT_TRUE(result.attributedString.attributeAs<qint64>(Attribute::kelvoDepth, at)) << c.text;
        const auto quotes = result.fragments.fragments(MarkdownEditorFragmentRole::blockquote);
        EXPECT_EQ(std::ranges::any_of(quotes, [&](const auto& quote) { return quote.range.contains(at); }), c.quoted)
            << c.text;
    }
}

// A hidden callout marker alone on its line leaves its kind word as the
// callout's title; with a title written after it, or the caret on its line,
// it behaves as any marker.
TEST(QuoteStyling, CalloutMarkerHidesWholeAwayFromTheCaret)
{
    const MarkdownEditorTheme theme = testConfiguration().theme;
    const struct {
        const char* text;
        const char* marker;
        bool caretOnMarkerLine;
        const char* visible; // the part of the marker left visible
        bool boldTitle;
    } cases[] = {
        {"> [!NOTE]\n> Body text\n\nafter\n", "[!NOTE]", false, "", false},
        {"> [!warning]  \n> Body text\n\nafter\n", "[!warning]", false, "", false},
        {"> [!TIP] Heads up\n> Body text\n\nafter\n", "[!TIP]", false, "", false},
        {"> [!NOTE]\n> Body text\n\nafter\n", "[!NOTE]", true, "[!NOTE]", false},
        // A fold sign belongs to the marker, not to the title.
        {"> [!tip]- Folded tip\n> Body text\n\nafter\n", "[!tip]-", false, "", false},
        {"> [!TIP]+\n> Body text\n\nafter\n", "[!TIP]+", false, "", false},
        {"> [!TIP]-\n> Body text\n\nafter\n", "[!TIP]-", true, "[!TIP]-", false},
        {"> [!TIP]-x\n> Body text\n\nafter\n", "[!TIP]-", false, "-", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const TextRange marker{text.indexOf(QString::fromUtf8(c.marker)), qsizetype(qstrlen(c.marker))};
        const qsizetype caret = c.caretOnMarkerLine ? marker.location + 1 : text.indexOf(u"after");
        const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::caret(caret)));
        QString shown;
        for (qsizetype at = marker.location; at < marker.end(); ++at)
            if (!result.fragments.isHidden(at))
                shown += text[at];
        EXPECT_EQ(shown, QString::fromUtf8(c.visible)) << c.text;
        const MarkdownCallout kind = *MarkdownCallouts::detect(text);
        if (!shown.isEmpty()) {
            const qsizetype at = text.indexOf(shown);
            EXPECT_EQ(colorAt(result.attributedString, at), theme.color(kind)) << c.text;
            EXPECT_EQ(fontAt(result.attributedString, at).bold(), c.boldTitle) << c.text;
        }
        // The body keeps the callout colour and the callout kind.
        const qsizetype body = text.indexOf(u"Body");
        EXPECT_EQ(colorAt(result.attributedString, body), theme.color(kind)) << c.text;
        EXPECT_TRUE(result.attributedString.attributeAs<QString>(Attribute::kelvoCallout, body)) << c.text;
    }
}

// A heading's and a footnote definition's fragments lie beneath the inline
// spans, and the spans build on the block's own font and colour: emphasis in
// a heading is the heading's font made italic, a link in a footnote keeps the
// link colour.
TEST(QuoteStyling, HeadingAndFootnoteFontsLieBeneathTheirSpans)
{
    const MarkdownEditorConfiguration config = testConfiguration();
    const MarkdownEditorTheme& theme = config.theme;
    const QFont body = MarkdownASTStyler::bodyFont(config);
    const QFont heading = MarkdownASTStyler::headingFont(1, config, body);
    const QString text = u"# Heading with *italic* and `code`\n\n[^1]: A *slanted* [link](x)\n"_qs;
    const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));

    // The block fragments at priority 0, beneath the spans; the spans in the
    // block's font (heading: 28.5 bold; footnote: 14.25, muted).
    EXPECT_EQ(
        dump(result.fragments.fragments(), text).toStdString(),
        R"golden(heading 0+35 p0 "# Heading with *italic* " {font=28.50 bold, foregroundColor=bodyText, paragraphStyle=indent 0/0}
headingMarker 0+2 p31 hidden "# " {font=0.10, foregroundColor=clear}
body 2+13 p0 "Heading with " {font=28.50 bold, foregroundColor=bodyText}
emphasisMarker 15+1 p30 hidden "*" {}
body 16+6 p0 "italic" {font=28.50 bold italic, foregroundColor=bodyText}
body 16+6 p0 "italic" {font=28.50 bold italic, foregroundColor=bodyText}
emphasisMarker 22+1 p30 hidden "*" {}
body 23+5 p0 " and " {font=28.50 bold, foregroundColor=bodyText}
inlineCode 28+6 p10 "`code`" {font=26.22, foregroundColor=bodyText, backgroundColor=#fff6f8fa}
codeMarker 28+1 p30 hidden "`" {}
codeMarker 33+1 p30 hidden "`" {}
footnote 36+28 p0 "[^1]: A *slanted* [link]" {font=14.25, foregroundColor=mutedText, paragraphStyle=indent 0/0}
footnoteMarker 36+2 p31 hidden "[^" {font=0.10, foregroundColor=clear}
footnoteMarker 38+1 p30 "1" {font=10.69, foregroundColor=#ff0969da, baselineOffset=4.7}
footnoteMarker 39+2 p31 hidden "]:" {font=0.10, foregroundColor=clear}
body 42+2 p0 "A " {font=14.25, foregroundColor=mutedText}
emphasisMarker 44+1 p30 hidden "*" {}
body 45+7 p0 "slanted" {font=14.25 italic, foregroundColor=mutedText}
body 45+7 p0 "slanted" {font=14.25 italic, foregroundColor=mutedText}
emphasisMarker 52+1 p30 hidden "*" {}
body 53+1 p0 " " {font=14.25, foregroundColor=mutedText}
linkMarker 54+1 p31 hidden "[" {foregroundColor=clear}
link 55+4 p0 "link" {font=14.25, foregroundColor=#ff0969da, underlineStyle=1, underlineColor=#590969da}
body 55+4 p0 "link" {font=14.25, foregroundColor=#ff0969da, underlineStyle=1, underlineColor=#590969da}
linkMarker 59+1 p31 hidden "]" {foregroundColor=clear}
linkMarker 60+3 p31 hidden "(x)" {foregroundColor=clear}
)golden");

    const struct {
        const char* probe;
        qreal size;
        bool italic;
        QString family; // empty: not checked
        QColor color;
    } probes[] = {
        {"Heading", heading.pointSizeF(), false, heading.family(), theme.bodyText},
        {"italic", heading.pointSizeF(), true, heading.family(), theme.bodyText},
        {"code", heading.pointSizeF() * config.inlineCode.fontSizeScale, false, {}, theme.bodyText},
        {"A ", body.pointSizeF() * 0.95, false, body.family(), theme.mutedText},
        {"slanted", body.pointSizeF() * 0.95, true, body.family(), theme.mutedText},
        {"link", body.pointSizeF() * 0.95, false, body.family(), theme.link},
    };
    for (const auto& probe : probes) {
        const qsizetype at = text.indexOf(QString::fromUtf8(probe.probe));
        const QFont font = fontAt(result.attributedString, at);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), probe.size) << probe.probe;
        EXPECT_EQ(font.italic(), probe.italic) << probe.probe;
        if (!probe.family.isEmpty()) {
            EXPECT_EQ(font.family(), probe.family) << probe.probe;
        }
        EXPECT_EQ(colorAt(result.attributedString, at), probe.color) << probe.probe;
    }
}

// Each quote level indents both sides and draws a bar; past the deepest
// drawn level nothing grows, so a quote nested thousands deep keeps its text
// a column to stand in. Normal depths are drawn as they always were.
TEST(QuoteStyling, IndentAndBarsStopGrowingPastTheDeepestDrawnLevel)
{
    const MarkdownEditorConfiguration config = testConfiguration();
    const qreal padding = config.blockquote.calloutPadding;
    const struct {
        qsizetype depth;
        qsizetype drawn;
        bool listItem;
    } cases[] = {
        {1, 1, false},   {2, 2, false},   {8, 8, false},    {16, 16, false},
        {17, 16, false}, {200, 16, false}, {10'000, 16, false}, {10'000, 16, true},
    };
    for (const auto& row : cases) {
        const QString text = QString(u"> "_qs).repeated(row.depth) + (row.listItem ? u"- "_qs : QString())
                             + u"deep text\n"_qs;
        const qsizetype at = text.indexOf(u"deep text");
        const auto result = MarkdownASTStyler::style(request(text, MarkdownSourceEditorState::none()));
        const auto style = result.attributedString.attributeAs<Platform::TextParagraphStyle>(
            Platform::TextAttribute::paragraphStyle, at);
        ASSERT_TRUE(style) << row.depth;
        if (row.listItem) {
            // The item's hanging indent comes on top of the quote's.
            EXPECT_LT(style->headIndent(), row.drawn * padding + 4 * config.lists.indentPerLevel) << row.depth;
        } else {
            EXPECT_EQ(style->headIndent(), row.drawn * padding) << row.depth;
            EXPECT_EQ(style->firstLineHeadIndent(), row.drawn * padding) << row.depth;
        }
        EXPECT_EQ(style->tailIndent(), -row.drawn * padding) << row.depth;
        const auto quotes = result.fragments.fragments(MarkdownEditorFragmentRole::blockquote);
        const auto quote = std::ranges::find_if(quotes, [&](const auto& fragment) {
            return fragment.range.contains(at) && fragment.attributes.template get<qint64>(Attribute::kelvoDepth);
        });
        ASSERT_NE(quote, quotes.end()) << row.depth;
        EXPECT_EQ(*quote->attributes.template get<qint64>(Attribute::kelvoDepth), row.drawn) << row.depth;
    }
}

// A line of only ">" between a quote's paragraphs is blank, so it parts them
// and no block owns it; it is styled as a line of its quote all the same: the
// bar at its depth, the indent of its neighbours, its markers hidden away
// from the caret and in the bar's colour on the caret's line. A restyle of
// the caret's lines gives what the full pass gives there.
TEST(QuoteStyling, AQuotedBlankLineIsALineOfItsQuote)
{
    const MarkdownEditorConfiguration config = testConfiguration();
    const qreal padding = config.blockquote.calloutPadding;
    const struct {
        const char* text;
        int line;        // the line looked at, from 0
        qsizetype depth; // 0: not styled as a quote line of its own
    } cases[] = {
        {"> first\n>\n> second\n", 1, 1},
        {"> a\n> \n> b\n", 1, 1},
        {"> > a\n> >\n> > b\n", 1, 2},
        {"> > a\n>\n> > b\n", 1, 1},
        {"> - a\n>\n> - b\n", 1, 1},
        {"> a\n>\n>\n> b", 2, 1},
        {"> [!NOTE]\n> a\n>\n> b\n", 2, 1},
        {"Text.\n\n>\n\nMore.\n", 2, 1},
        {"> a\n>", 1, 1},
        {">\n", 0, 1},
        // Owned by a block, which styles it.
        {"```\n>\n```\n", 1, 0},
        {"> ```\n>\n> ```\n", 1, 0},
    };
    for (const auto& row : cases) {
        const QString text = QString::fromUtf8(row.text);
        const QStringList lines = text.split(u'\n');
        qsizetype start = 0;
        for (int line = 0; line < row.line; ++line)
            start += lines[line].size() + 1;
        const TextRange line{start, std::min(text.size(), start + lines[row.line].size() + 1) - start};
        for (const bool caretOnLine : {false, true}) {
            SCOPED_TRACE(std::string(row.text) + (caretOnLine ? ", caret on the line" : ", caret away"));
            const MarkdownSourceEditorState caret
                = caretOnLine ? MarkdownSourceEditorState::caret(line.location) : MarkdownSourceEditorState::none();
            const auto styled = MarkdownASTStyler::style(request(text, caret));
            const auto quotes = styled.fragments.fragments(MarkdownEditorFragmentRole::blockquote);
            const auto own = std::ranges::find_if(quotes, [&](const auto& quote) { return quote.range == line; });
            if (row.depth == 0) {
                EXPECT_EQ(own, quotes.end());
                continue;
            }
            ASSERT_NE(own, quotes.end());
            EXPECT_EQ(own->attributes.template get<qint64>(Attribute::kelvoDepth), row.depth);
            const auto style = styled.attributedString.attributeAs<Platform::TextParagraphStyle>(
                Attribute::paragraphStyle, line.location);
            ASSERT_TRUE(style);
            EXPECT_EQ(style->firstLineHeadIndent(), row.depth * padding);
            EXPECT_EQ(style->tailIndent(), -row.depth * padding);
            for (qsizetype at = line.location; at < line.end(); ++at) {
                if (text[at] != u'>')
                    continue;
                EXPECT_EQ(styled.fragments.isHidden(at), !caretOnLine) << at;
                if (caretOnLine) {
                    EXPECT_EQ(colorAt(styled.attributedString, at), config.theme.quoteBar) << at;
                }
            }

            // The caret come to the line from the text's start.
            const auto moved = request(text, caret);
            const QList<TextRange> affected
                = MarkdownASTStyler::activeLineRanges(caret, text)
                  + MarkdownASTStyler::activeLineRanges(MarkdownSourceEditorState::caret(0), text);
            const auto partial = MarkdownASTStyler::selectionFragments(moved, affected);
            std::vector<MarkdownEditorFragment> expected;
            for (const MarkdownEditorFragment& fragment : styled.fragments.fragments())
                if (std::ranges::any_of(partial.ranges,
                                        [&](TextRange range) { return fragment.range.intersects(range); }))
                    expected.push_back(fragment);
            EXPECT_EQ(dump(MarkdownEditorFragmentStore(partial.fragments).fragments(), text).toStdString(),
                      dump(expected, text).toStdString());
            EXPECT_TRUE(std::ranges::any_of(partial.ranges, [&](TextRange range) { return range.contains(line); }));
        }
    }
}
