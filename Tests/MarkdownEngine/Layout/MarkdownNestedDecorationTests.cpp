// Boxes that span several lines (callouts, code) and decorations nested in a
// quote, drawn from notes styled by the real styler. Each case saves its
// picture to $KELVO_LAYOUT_PICTURES so a person can look at it.
#include "LayoutFixture.h"

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <Platform/Text/TextStorage.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using LayoutTest::near;
using LayoutTest::over;
using Platform::TextRange;

namespace {

struct StyledNote {
    MarkdownEditorConfiguration config = LayoutTest::testConfig();
    Platform::TextStorage storage;
    MarkdownTextViewLayoutManager layout;
    QPointF insets{24, 16};

    explicit StyledNote(const QString& text, qreal width = 420)
    {
        LayoutTest::attach(layout, storage, config, text, width);
        // The caret on the last line, so every marker above it is hidden.
        const auto factory = std::make_shared<MarkdownEditorAttachmentFactory>(MarkdownEditorServices::default_());
        const auto result = MarkdownASTStyler::style(MarkdownASTStyler::Request(
            MarkdownDocument::parse(text), MarkdownSourceEditorState::caret(text.size()), config, factory));
        storage.setAttributedText(result.attributedString);
        layout.update(result.fragments, config.theme);
        layout.ensureLayoutOfAll();
    }

    QImage picture(const QString& name)
    {
        const QImage image = LayoutTest::previewImage(layout, config.theme.background, insets);
        EXPECT_TRUE(LayoutTest::savePicture(image, name));
        return image;
    }

    QColor pixel(const QImage& image, qreal x, qreal y) const
    {
        return image.pixelColor(int(insets.x() + x), int(insets.y() + y));
    }

    TextRange range(const QString& piece) const { return {storage.string().indexOf(piece), piece.size()}; }

    // Where the text column ends on a line: the line's right edge less the
    // padding and the paragraph's tail inset.
    qreal columnRight(qsizetype location)
    {
        const auto style = storage.attributedText().attributeAs<Platform::TextParagraphStyle>(
            Platform::TextAttribute::paragraphStyle, location);
        const qreal tail = style && style->tailIndent() <= 0 ? -style->tailIndent() : 0;
        return layout.lineFragmentRect(location).right() - layout.lineFragmentPadding() - tail;
    }
};

} // namespace

// A callout's tint reaches the right edge of the text column however short
// its lines are, and stops there.
TEST(MarkdownNestedDecorations, CalloutTintSpansTheTextColumn)
{
    StyledNote note(QStringLiteral("> [!TIP]\n> Short lines.\n> Two of them.\n\nAfter.\n"));
    const QImage image = note.picture(QStringLiteral("nested-callout.png"));
    const QColor tint = over(note.config.theme.color(MarkdownCallout::tip), 0.08, note.config.theme.background);
    const TextRange line = note.range(QStringLiteral("Two of them."));
    const QRectF glyphs = note.layout.boundingRect(line);
    const qreal right = note.columnRight(line.location);
    ASSERT_GT(right, glyphs.right() + 40); // the probes lie well past the text
    const qreal y = glyphs.center().y();
    EXPECT_TRUE(near(note.pixel(image, right - 3, y), tint, 2));
    EXPECT_TRUE(near(note.pixel(image, glyphs.right() + 20, y), tint, 2));
    EXPECT_TRUE(near(note.pixel(image, right + 3, y), note.config.theme.background, 1));
}

// Code inside a quote: the quote's bar stays visible beside the code box, on
// every line of the code.
TEST(MarkdownNestedDecorations, QuoteBarStaysVisibleBesideNestedCode)
{
    for (const QString& text : {QStringLiteral("> Quoted words.\n> ```\n> let x = 1\n> ```\n\nAfter.\n"),
                                QStringLiteral("> > Deeper words.\n> > ```\n> > let x = 1\n> > ```\n\nAfter.\n")}) {
        StyledNote note(text);
        const QImage image = note.picture(text.startsWith(u"> >") ? QStringLiteral("nested-code-depth2.png")
                                                                  : QStringLiteral("nested-code.png"));
        const TextRange code = note.range(QStringLiteral("let x = 1"));
        const QRectF glyphs = note.layout.boundingRect(code);
        const qreal y = glyphs.center().y();
        // The innermost quote's bar, as the quote draws it beside its words.
        const TextRange words
            = note.range(text.startsWith(u"> >") ? QStringLiteral("Deeper words.") : QStringLiteral("Quoted words."));
        const QRectF quoted = note.layout.boundingRect(words);
        const qsizetype depth = text.startsWith(u"> >") ? 2 : 1;
        const qreal barLeft = quoted.left() - qreal(depth) * note.config.blockquote.calloutPadding + 2.0;
        const QColor barBeside = note.pixel(image, barLeft + 1.5, quoted.center().y());
        EXPECT_TRUE(near(note.pixel(image, barLeft + 1.5, y), barBeside, 6)) << text.toStdString();
        EXPECT_FALSE(near(note.pixel(image, barLeft + 1.5, y), note.config.theme.codeBackground, 6))
            << text.toStdString();
        // The code box is still there, right of the bar.
        EXPECT_TRUE(near(note.pixel(image, glyphs.right() + 20, y), note.config.theme.codeBackground))
            << text.toStdString();
    }
}

// A nested quote shows one bar per depth, side by side: its outer bar lines
// up with the enclosing quote's bar, its inner bar stands one quote padding to
// the right, and the background shows between them.
TEST(MarkdownNestedDecorations, NestedQuoteDrawsOneBarPerDepth)
{
    StyledNote note(QStringLiteral("> Outer words.\n>\n> > Inner words.\n\nAfter.\n"));
    const QImage image = note.picture(QStringLiteral("nested-quote-bars.png"));
    const qreal padding = note.config.blockquote.calloutPadding;
    ASSERT_GE(padding, 6.0); // room for a gap between two 3-point bars
    const QColor bar = over(note.config.theme.quoteBar, 0.85, note.config.theme.background);
    const QColor background = note.config.theme.background;

    const QRectF outer = note.layout.boundingRect(note.range(QStringLiteral("Outer words.")));
    const QRectF inner = note.layout.boundingRect(note.range(QStringLiteral("Inner words.")));
    const qreal outerBar = outer.left() - padding + 2.0; // where a depth-1 quote puts its bar
    const qreal y = inner.center().y();
    // The inner words start one padding further in.
    EXPECT_NEAR(inner.left(), outer.left() + padding, 0.5);
    EXPECT_TRUE(near(note.pixel(image, outerBar + 1.5, outer.center().y()), bar));
    EXPECT_TRUE(near(note.pixel(image, outerBar + 1.5, y), bar));
    EXPECT_TRUE(near(note.pixel(image, outerBar + padding + 1.5, y), bar));
    EXPECT_TRUE(near(note.pixel(image, outerBar + 3.0 + (padding - 3.0) / 2, y), background));
    EXPECT_TRUE(near(note.pixel(image, outerBar - 2.0, y), background));
}
