// Parse, style, lay out and draw a note the way the live editor does, and
// look at the picture ($KELVO_LAYOUT_PICTURES/styled-note.png).
#include "StylingTestSupport.h"

#include "MarkdownEngine/Layout/LayoutFixture.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace StylingTest;
using Platform::TextRange;

namespace {

// The layout is attached to the storage, so it is declared last: members are destroyed in reverse
// order, and the layout goes before the storage and the configuration.
struct StyledNote {
    MarkdownEditorConfiguration config;
    Platform::TextStorage storage;
    MarkdownTextViewLayoutManager layout;

    StyledNote(const QString& text, MarkdownSourceEditorState selection, qreal width = 520)
        : config(LayoutTest::testConfig())
    {
        // The plain text is attached first, then replaced in the storage by the same text with its
        // styles. The layout of everything comes last, once fragments and theme are set, so that
        // the tests measure the final state. The request works on its own copy of the
        // configuration.
        LayoutTest::attach(layout, storage, config, text, width);
        const auto result = MarkdownASTStyler::style(request(text, std::move(selection), config));
        storage.setAttributedText(result.attributedString);
        layout.update(result.fragments, config.theme);
        layout.ensureLayoutOfAll();
    }

    QImage picture(QPointF insets) { return LayoutTest::previewImage(layout, config.theme.background, insets); }
};

QString pictureFixture()
{
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/Picture/note.md"));
    // ASSERT_TRUE needs a function that returns void, so a missing file is only recorded here; the
    // empty string then stops the test at its isEmpty check.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(StyledPicture, FixtureNoteEndToEnd)
{
    const QString text = pictureFixture();
    ASSERT_FALSE(text.isEmpty());
    // The caret goes to the last line, away from the callout, whose marker is expected to have no
    // width below.
    StyledNote note(text, MarkdownSourceEditorState::caret(text.indexOf(u"Last line")));
    const QPointF insets(24, 16);
    const QImage image = note.picture(insets);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(LayoutTest::savePicture(image, QStringLiteral("styled-note.png")));

    // Away from the caret the callout's marker takes no room.
    const qsizetype marker = text.indexOf(u"[!NOTE]");
    EXPECT_EQ(note.layout.boundingRect({marker, 7}).width(), 0);

    // The code box reaches the right edge of the text column, well past the code.
    const qsizetype code = text.indexOf(u"let x");
    const QRectF line = note.layout.lineFragmentRect(code);
    const QRectF glyphs = note.layout.boundingRect({code, 9});
    // Adding the insets turns layout coordinates into picture coordinates. The probe sits 30 left
    // of the line's right edge, at the height of the code, and the next check wants more than 20
    // between it and the last glyph, so the pixel shows the box and no letter.
    const QPointF probe(insets.x() + line.right() - 30, insets.y() + glyphs.center().y());
    ASSERT_GT(probe.x(), insets.x() + glyphs.right() + 20);
    EXPECT_TRUE(LayoutTest::near(image.pixelColor(probe.toPoint()), note.config.theme.codeBackground, 4))
        << image.pixelColor(probe.toPoint()).name().toStdString();
}

// Word wrapping breaks between words, a long word anywhere; clipping keeps one line.
TEST(StyledPicture, LineBreakModes)
{
    const struct {
        Platform::LineBreakMode mode;
        const char* text;
        bool wraps;
        bool breaksInsideWords;
    } cases[] = {
        {Platform::LineBreakMode::byWordWrapping, "alpha beta gamma delta epsilon zeta eta theta", true, false},
        {Platform::LineBreakMode::byWordWrapping, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", true, true},
        {Platform::LineBreakMode::byCharWrapping, "alpha beta gamma delta epsilon zeta eta theta", true, true},
        {Platform::LineBreakMode::byClipping, "alpha beta gamma delta epsilon zeta eta theta", false, false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        Platform::TextStorage storage;
        MarkdownTextViewLayoutManager layout;
        layout.setConfig(testConfiguration());
        // The cases need a width that holds each word of the first text but neither that whole
        // text nor the 52 letters without a blank.
        layout.setContainerWidth(120);
        Platform::TextParagraphStyle style;
        style.setLineBreakMode(c.mode);
        storage.setAttributedText(Platform::AttributedText(
            text, Platform::TextAttributes{{Platform::TextAttribute::font, MarkdownFont::monospaced(13)},
                                           {Platform::TextAttribute::paragraphStyle, style}}));
        layout.setTextStorage(&storage);
        const auto lines = layout.lineFragments({0, text.size()});
        EXPECT_EQ(lines.size() > 1, c.wraps) << c.text;
        bool inside = false;
        // The last line is left out: its end is the end of the text, and text[end] would read past
        // it. Comparing index + 1 also keeps an empty result from wrapping below zero.
        for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
            const qsizetype end = lines[index].characters.end();
            // A break between words has a blank on one side: after "beta " it is the character at
            // end - 1. Two letters meeting at the break mean that a word was cut.
            inside = inside || (text[end - 1] != u' ' && text[end] != u' ');
        }
        EXPECT_EQ(inside, c.breaksInsideWords) << c.text;
    }
}
