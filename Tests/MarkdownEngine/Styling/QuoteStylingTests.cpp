#include "StylingTestSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <gtest/gtest.h>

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
    } cases[] = {
        {"> Some **bold** words\n", "bold", true, false, theme.bodyText},
        {"> > Deep **bold** words\n", "bold", true, false, QColor()},
        {"> Some *slanted* words\n", "slanted", false, true, QColor()},
        {"> See [[Target]] now\n", "Target", false, false, theme.link},
        {"> - quoted **bold** item\n", "bold", true, false, QColor()},
        {"- plain **bold** item\n", "bold", true, false, theme.bodyText},
        {"1. see [[Target]] now\n", "Target", false, false, theme.link},
        {"> [!NOTE]\n> Some **bold** words\n", "bold", true, false, theme.color(MarkdownCallout::note)},
        {"> Plain words\n", "Plain", false, false, theme.bodyText},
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
    }
}

// A quoted HTML block keeps its code font; the quote still indents it.
TEST(QuoteStyling, QuotedHtmlBlockKeepsItsFontAndTakesTheIndent)
{
    const MarkdownEditorConfiguration config = testConfiguration();
    MarkdownParseOptions options = MarkdownParseOptions::default_();
    options.blockHtml = true;
    const QString text = u"> <div>\n> x\n> </div>\n"_qs;
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    ASSERT_FALSE(document.blocks().isEmpty());
    ASSERT_TRUE(document.blocks().first()->kind().is<MarkdownBlockKinds::HtmlBlock>());
    const auto result = MarkdownASTStyler::style(
        MarkdownASTStyler::Request(document, MarkdownSourceEditorState::none(), config, makeFactory()));
    const qsizetype at = text.indexOf(u"div");
    EXPECT_EQ(fontAt(result.attributedString, at).family(), MarkdownFont::monospaced(12).family());
    const auto style = result.attributedString.attributeAs<Platform::TextParagraphStyle>(Attribute::paragraphStyle, at);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->headIndent(), config.blockquote.calloutPadding);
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
