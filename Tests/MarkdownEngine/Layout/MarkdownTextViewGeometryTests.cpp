/*
 * Checks the numbers and text lookups behind a Markdown text view: scroll space and offsets, caret
 * rectangles, caret positions in tables, focused paragraphs and the attributes the next typed
 * character gets. Some calls take plain numbers, rectangles or strings; those that need layout or
 * styling read a Note whose fragments the test writes by hand, or a bare TextStorage. Carets and
 * ranges count UTF-16 units, line terminators included, so the expected values hold only for the
 * exact literals.
 */
#include "LayoutFixture.h"

#include <MarkdownEngine/Layout/MarkdownTextViewGeometry.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <gtest/gtest.h>

using namespace LayoutTest;
namespace Geometry = MarkdownEngine::MarkdownTextViewGeometry;

TEST(MarkdownTextViewGeometry, OverscrollAndContentHeight)
{
    auto config = testConfig();
    config.overscroll.percent = 0.25;
    config.overscroll.minPoints = 80;
    config.overscroll.maxPoints = 200;
    // A quarter of the viewport, clamped to 80..200: 600 gives 150, 100 gives 25 and is raised to
    // 80, 2000 gives 500 and is cut to 200.
    EXPECT_DOUBLE_EQ(Geometry::overscroll(config.overscroll, 600), 150);
    EXPECT_DOUBLE_EQ(Geometry::overscroll(config.overscroll, 100), 80);
    EXPECT_DOUBLE_EQ(Geometry::overscroll(config.overscroll, 2000), 200);
    config.textInsets.vertical = 10;
    // The vertical inset adds to the overscroll: 150 + 10.
    EXPECT_DOUBLE_EQ(Geometry::bottomSpace(config, 600), 160);
    // The inset counts twice, once above the text and once within the bottom space. The sum of
    // 1170.2 rounds up to 1171, so the last fraction of a point can still be scrolled to.
    EXPECT_DOUBLE_EQ(Geometry::contentHeight(config, 600, 1000.2), std::ceil(160 + 10 + 1000.2));
    // Short content, 180 in total, is stretched to fill the viewport.
    EXPECT_DOUBLE_EQ(Geometry::contentHeight(config, 600, 10), 600);
    config.typewriterMode = true;
    // Typewriter mode leaves half the viewport below the text, so that even the last line can be
    // scrolled to the middle.
    EXPECT_DOUBLE_EQ(Geometry::bottomSpace(config, 600), 300);
}

TEST(MarkdownTextViewGeometry, TypewriterCentresTheCaretLine)
{
    // The line's middle, 1010, plus the inset of 10, less half the viewport, gives 720. The next
    // two would land at -280 and 4700; they are held to 0 and to 5000 - 600, the furthest scroll
    // position.
    EXPECT_DOUBLE_EQ(Geometry::typewriterScrollOffset(QRectF(0, 1000, 100, 20), 10, 600, 5000), 1010 + 10 - 300);
    EXPECT_DOUBLE_EQ(Geometry::typewriterScrollOffset(QRectF(0, 10, 100, 20), 0, 600, 5000), 0);
    EXPECT_DOUBLE_EQ(Geometry::typewriterScrollOffset(QRectF(0, 4990, 100, 20), 0, 600, 5000), 4400);

    Note note(QStringLiteral("one\ntwo\n"));
    note.style({});
    // Offset 8 follows the final line feed, where no character exists, so the rectangle comes from
    // the extra line fragment. Offset 5 lies within "two" and uses that line's used rectangle.
    EXPECT_EQ(Geometry::caretLineRect(note.layout, 8, note.config), note.layout.extraLineFragmentRect());
    EXPECT_EQ(Geometry::caretLineRect(note.layout, 5, note.config), note.layout.lineFragmentUsedRect(5));
    Note empty(QString{});
    EXPECT_DOUBLE_EQ(Geometry::caretLineRect(empty.layout, 0, empty.config).top(), 0);
}

TEST(MarkdownTextViewGeometry, FocusedParagraphsOfTheSelection)
{
    const QString text = QStringLiteral("first\nsecond\r\nthird");
    EXPECT_TRUE(Geometry::focusedParagraphRanges(text, {{7, 0}}, false).empty());
    // Paragraph ranges include their terminator: "second" with its CRLF is 6+8. Results keep the
    // selection's order and are not sorted by position.
    EXPECT_EQ(Geometry::focusedParagraphRanges(text, {{7, 0}, {0, 1}}, true), (std::vector<TextRange>{{6, 8}, {0, 6}}));
    // A selection past the end falls back to the last paragraph.
    EXPECT_EQ(Geometry::focusedParagraphRanges(text, {{100, 5}}, true), (std::vector<TextRange>{{14, 5}}));
}

TEST(MarkdownTextViewGeometry, CaretIsFittedToTheFontNextToIt)
{
    // A 16-point font with ascender 15.2 and descender -3.8 on a 30-point line: 20 tall, centred.
    const QRectF caret = Geometry::textAlignedCaretRect(QRectF(10, 100, 1, 30), 16, 15.2, -3.8);
    EXPECT_EQ(caret, QRectF(10, 105, 1, 20));
    // The line is shorter than the fitted 20 points, so the caret keeps the line's 18 and doesn't
    // stick out.
    EXPECT_EQ(Geometry::textAlignedCaretRect(QRectF(10, 100, 1, 18), 16, 15.2, -3.8), QRectF(10, 100, 1, 18));
    EXPECT_EQ(Geometry::textAlignedCaretRect(QRectF(10, 100, 1, 30), std::nullopt), QRectF(10, 100, 1, 30));
    EXPECT_EQ(Geometry::fallbackCaretRect(QPointF(0, 12), std::nullopt), QRectF(0, 12, 0, 14));

    Note note(QStringLiteral("**b**\n"));
    const QFont bold = MarkdownEngine::MarkdownFont::applying(QFont::Bold, note.config.bodyFont());
    note.style({fragment({0, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({3, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({2, 1}, Role::body, {{TextAttribute::font, bold}})});
    // The character after offset 3 is a hidden marker, so the font comes from the "b" before it.
    // At offset 6 the only neighbour is the line feed, which has no visible font, and the supplied
    // typing font is used.
    EXPECT_EQ(Geometry::caretFont(&note.storage, 3, std::nullopt), bold);
    EXPECT_FALSE(Geometry::visibleFont(note.storage, 4)); // hidden
    EXPECT_FALSE(Geometry::visibleFont(note.storage, 5)); // line feed
    EXPECT_EQ(Geometry::caretFont(&note.storage, 6, QFont(QStringLiteral("Typing"))), QFont(QStringLiteral("Typing")));
}

TEST(MarkdownTextViewGeometry, TableCaretStaysOffTheOuterPipes)
{
    // Two grid rows; a third line is plain text.
    const QString text = QStringLiteral("| a | b |\n| c | d |\nplain");
    Platform::AttributedText styled(text);
    // The range covers both rows with their line feeds. Row one's outer pipes are at 0 and 8, row
    // two's at 10 and 18, so carets may stand at 1..8 and 11..18.
    styled.addAttribute(TextAttribute::kelvoTableGrid, true, TextRange{0, 20});
    Platform::TextStorage storage(styled);
    struct Case {
        const char* name;
        qsizetype caret, previous, expected;
    };
    // The previous caret tells a step from a jump: 9 reached from 8 moves on to the next row,
    // while 9 reached from 4 is pulled back to 8.
    const Case cases[] = {
        {"click before the opening pipe", 0, 5, 1},
        {"after the closing pipe moves before it", 9, 4, 8},
        {"Right past the closing pipe goes to the next row, after its pipe", 9, 8, 11},
        {"Left past the opening pipe goes before the previous closing pipe", 10, 11, 8},
        {"Left past the first row's opening pipe stays", 0, 1, 1},
        {"inside a cell is left alone", 4, 3, 4},
        {"a line without the grid is left alone", 22, 21, 22},
    };
    for (const Case& row : cases)
        EXPECT_EQ(Geometry::tableAdjustedCaret(&storage, row.caret, row.previous, false), row.expected) << row.name;
    EXPECT_EQ(Geometry::tableAdjustedCaret(&storage, 0, 5, true), 0);
    EXPECT_EQ(Geometry::tableAdjustedCaret(nullptr, 0, 5, false), 0);

    // The same pipes without the grid attribute: the attribute decides what is a table, not the
    // text.
    Platform::TextStorage plain{Platform::AttributedText(text)};
    EXPECT_EQ(Geometry::tableAdjustedCaret(&plain, 0, 5, false), 0);
}

// The whole line with its terminator decides, whichever end of the line
// the caret stands at and whatever ends it.
TEST(MarkdownTextViewGeometry, CaretLineIsBlankReadsTheWholeLine)
{
    // UTF-16 literals make each caret a direct index into the QString, also around the Unicode
    // separators.
    const struct {
        const char16_t* text;
        qsizetype caret;
        bool blank;
    } rows[] = {
        {u"", 0, true},
        {u"  \t", 1, true},
        {u"a\n  \nb", 3, true},
        {u"a\n  \nb", 2, true},
        {u"a\n  \nb", 5, false},
        {u"  x  ", 0, false},
        {u"  x  ", 5, false},
        {u"x  \n", 3, false},
        {u"x\n", 2, true},
        // Inside a CRLF pair: the line that pair ends.
        {u"x\r\n  ", 2, false},
        {u"x\r\n  ", 3, true},
        {u" \r\nx", 2, true},
        // A lone CR and the Unicode separators end lines too.
        {u"x\r  ", 3, true},
        {u"x\u2028 \u2029x", 2, true},
        {u"x\u2028 \u2029x", 1, false},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(Geometry::caretLineIsBlank(text, row.caret), row.blank) << text.toStdString() << " at " << row.caret;
    }
}

TEST(MarkdownTextViewGeometry, TypingAttributesComeFromVisibleTextNextToTheCaret)
{
    Note note(QStringLiteral("**bold**\n\n# Head\n"));
    const QFont bold = MarkdownEngine::MarkdownFont::applying(QFont::Bold, note.config.bodyFont());
    note.style({fragment({0, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({6, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({2, 4}, Role::body, {{TextAttribute::font, bold}})});
    const auto base = Geometry::typingAttributes(note.config, std::nullopt);
    auto fontAt = [&](qsizetype caret) {
        return Geometry::inheritedTypingAttributes(&note.storage, note.layout.fragments(), caret, note.config)
            .get<QFont>(TextAttribute::font);
    };
    // Between the last bold letter and the hidden closing markers: bold continues.
    EXPECT_EQ(fontAt(6), bold);
    // On the blank line: the base attributes.
    EXPECT_EQ(fontAt(9), base.get<QFont>(TextAttribute::font));
    EXPECT_EQ(base.get<QColor>(TextAttribute::foregroundColor), note.config.theme.bodyText);

    Note end(QStringLiteral("**bold**"));
    end.style({fragment({0, 2}, Role::emphasisMarker, {}, true, 31),
               fragment({6, 2}, Role::emphasisMarker, {}, true, 31),
               fragment({2, 4}, Role::body, {{TextAttribute::font, bold}})});
    // Only the characters touching the caret count: the hidden closing marker stands between it
    // and the bold letters, so the base font applies.
    EXPECT_EQ(Geometry::inheritedTypingAttributes(&end.storage, end.layout.fragments(), 8, end.config)
                  .get<QFont>(TextAttribute::font),
              base.get<QFont>(TextAttribute::font));

    // The role comes along with the font: a letter typed into prose already
    // looks as the pass will style it, so the pass rewrites nothing and
    // nothing is laid out again.
    Note prose(QStringLiteral("Prose\nnext"));
    prose.style({fragment({0, 5}, Role::body, {{TextAttribute::font, bold}})});
    const auto typing = Geometry::inheritedTypingAttributes(&prose.storage, prose.layout.fragments(), 3, prose.config);
    EXPECT_EQ(typing.get<QFont>(TextAttribute::font), bold);
    // Both lookups could come back empty and still compare equal, so the role must be present
    // first.
    ASSERT_TRUE(typing.get<QString>(TextAttribute::kelvoRole));
    EXPECT_EQ(typing.get<QString>(TextAttribute::kelvoRole),
              prose.storage.attributedText().attributes(3).get<QString>(TextAttribute::kelvoRole));

    // Raw source mode: monospaced, always the base paragraph style.
    auto raw = note.config;
    // Set on a copy, so that note.config still describes the styled mode for the last check, where
    // the indent of 30 is kept.
    raw.rawSourceMode = true;
    Platform::TextParagraphStyle indented;
    indented.setHeadIndent(30);
    const auto rawAttributes = Geometry::typingAttributes(raw, indented);
    // QFontInfo describes the font actually matched on this machine, not the one requested.
    EXPECT_TRUE(QFontInfo(*rawAttributes.get<QFont>(TextAttribute::font)).fixedPitch());
    EXPECT_EQ(rawAttributes.get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle)->headIndent(), 0);
    EXPECT_EQ(Geometry::typingAttributes(note.config, indented)
                  .get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle)
                  ->headIndent(),
              30);
}
