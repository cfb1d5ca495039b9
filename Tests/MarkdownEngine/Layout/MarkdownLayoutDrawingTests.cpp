/*
 * Checks where the layout manager puts list markers, checkboxes, quote bars, rules, table grids,
 * attachments and code boxes, and that they are painted there. Tests build a Note, style it with
 * hand-made fragments, ask the layout for rectangles and then sample pixels of a rendered image at
 * points derived from them. The same fragment is usually given both to the styling and to the
 * rectangle query, so the two must agree on range, role and attributes. The last test styles a
 * whole fixture note and saves its picture for a person to look at.
 */
#include "LayoutFixture.h"

#include <MarkdownEngine/Layout/MarkdownLayoutPreview.h>
#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

using namespace LayoutTest;
using Layout = MarkdownEngine::MarkdownTextViewLayoutManager;

namespace {

// Sets the first line's indent along with that of wrapped lines, so the whole paragraph keeps
// clear of the gutter where markers and bars are drawn.
Platform::TextParagraphStyle indented(qreal indent)
{
    Platform::TextParagraphStyle style;
    style.setHeadIndent(indent);
    style.setFirstLineHeadIndent(indent);
    return style;
}

// Styles the preview fixture the way the styling passes would, by hand.
std::vector<MarkdownEditorFragment> styleFixture(const QString& text,
                                                 const MarkdownEngine::MarkdownEditorConfiguration& config)
{
    std::vector<MarkdownEditorFragment> fragments;
    // Hidden fragments take the syntax characters out of the drawing. Their priority of 31 is
    // above that of the other fragments made here, which use 0 or 10.
    auto hide = [&](TextRange range, Role role) { fragments.push_back(fragment(range, role, {}, true, 31)); };
    // Gives the full line holding the n-th occurrence of a piece of text, so callers need only its
    // first words.
    auto line = [&](const QString& start, int occurrence = 0) {
        return Platform::lineRange(text, find(text, start, occurrence).location);
    };
    const QFont body = config.bodyFont();
    const QFont mono = MarkdownEngine::MarkdownFont::monospaced(13);

    const TextRange heading = line(QStringLiteral("# A heading"));
    hide({heading.location, 2}, Role::headingMarker);
    fragments.push_back(fragment(
        heading, Role::heading,
        {{TextAttribute::font,
          MarkdownEngine::MarkdownFont::withSize(24, MarkdownEngine::MarkdownFont::applying(QFont::Bold, body))}}));

    // "**bold**" is eight characters: two hidden at each end, and the four letters from offset 2
    // set in bold.
    const TextRange bold = find(text, QStringLiteral("**bold**"));
    hide({bold.location, 2}, Role::emphasisMarker);
    hide({bold.end() - 2, 2}, Role::emphasisMarker);
    fragments.push_back(fragment({bold.location + 2, 4}, Role::body,
                                 {{TextAttribute::font, MarkdownEngine::MarkdownFont::applying(QFont::Bold, body)}}));
    const TextRange code = find(text, QStringLiteral("`code`"));
    hide({code.location, 1}, Role::codeMarker);
    hide({code.end() - 1, 1}, Role::codeMarker);
    fragments.push_back(fragment({code.location + 1, 4}, Role::inlineCode, {{TextAttribute::font, mono}}));
    const TextRange marked = find(text, QStringLiteral("==marked=="));
    hide({marked.location, 2}, Role::emphasisMarker);
    hide({marked.end() - 2, 2}, Role::emphasisMarker);
    fragments.push_back(
        fragment({marked.location + 2, 6}, Role::body, {{TextAttribute::backgroundColor, QColor(255, 220, 80)}}));

    const TextRange quote = line(QStringLiteral("> A quoted"));
    hide({quote.location, 2}, Role::blockquoteMarker);
    fragments.push_back(
        fragment(quote, Role::blockquote,
                 {{TextAttribute::kelvoDepth, qint64(1)}, {TextAttribute::paragraphStyle, indented(14)}}));
    const TextRange nested = line(QStringLiteral("> > A nested"));
    hide({nested.location, 4}, Role::blockquoteMarker);
    fragments.push_back(
        fragment(nested, Role::blockquote,
                 {{TextAttribute::kelvoDepth, qint64(2)}, {TextAttribute::paragraphStyle, indented(22)}}));

    // An item takes three fragments: the indent for its line, the hidden source marker, and a
    // visible decoration over the same characters. The marker length counts the space behind it,
    // so "- [ ] " is 6 and "10. " is 4.
    auto listItem = [&](const QString& start, int markerLength, Platform::TextAttributes decoration, Role role) {
        const TextRange item = line(start);
        fragments.push_back(fragment(item, Role::listItem, {{TextAttribute::paragraphStyle, indented(28)}}));
        hide({item.location, markerLength}, Role::listMarker);
        fragments.push_back(fragment({item.location, markerLength}, role, decoration, false, 10));
    };
    listItem(QStringLiteral("- First"), 2, {{TextAttribute::kelvoListMarker, QStringLiteral("•")}}, Role::bullet);
    listItem(QStringLiteral("- [ ] Open"), 6, {{TextAttribute::taskCheckbox, false}}, Role::taskCheckbox);
    listItem(QStringLiteral("- [x] Done"), 6, {{TextAttribute::taskCheckbox, true}}, Role::taskCheckbox);
    listItem(QStringLiteral("10. Numbered"), 4, {{TextAttribute::kelvoListMarker, QStringLiteral("10.")}},
             Role::bullet);

    // The newline in the search passes over dashes followed by something else on their line; the
    // fragment itself covers just the three dashes.
    const TextRange rule = find(text, QStringLiteral("---\n"));
    fragments.push_back(fragment({rule.location, 3}, Role::thematicBreak, {}, true, 31));

    // Runs from the start of the header row to the end of the line starting with "| b", so the
    // grid gets its rows as one range.
    const TextRange table
        = TextRange::fromBounds(find(text, QStringLiteral("| Name")).location,
                                Platform::lineRange(text, find(text, QStringLiteral("| b")).location).end());
    fragments.push_back(fragment(table, Role::table,
                                 {{TextAttribute::kelvoTableGrid, true},
                                  {TextAttribute::font, mono},
                                  {TextAttribute::paragraphStyle, indented(6)}}));

    // Takes the first two runs of backticks in the note as the opening and closing fence, so the
    // fixture must not have others before them.
    const TextRange fenceOpen = line(QStringLiteral("```"));
    const TextRange fenceClose = line(QStringLiteral("```"), 1);
    fragments.push_back(fragment(TextRange::fromBounds(fenceOpen.location, fenceClose.end()), Role::fence,
                                 {{TextAttribute::kelvoFenceBox, true},
                                  {TextAttribute::font, mono},
                                  {TextAttribute::paragraphStyle, indented(12)}}));
    hide({fenceOpen.location, 3}, Role::fenceMarker);
    hide({fenceClose.location, 3}, Role::fenceMarker);
    return fragments;
}

QString fixtureText()
{
    // The folder comes from the build and is joined to the file name at compile time. If the file
    // can't be opened the test fails and goes on with an empty text.
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/preview.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The side does not grow in proportion to the font: a body size of 15 gives 12, twice that gives
// 16, and 10 still gives 11.
TEST(MarkdownLayoutDrawing, CheckboxSizesFollowTheBodyFont)
{
    for (const auto& [bodySize, side] : {std::pair{15.0, 12.0}, std::pair{10.0, 11.0}, std::pair{30.0, 16.0}}) {
        Note note(QStringLiteral("- [ ] task\n"), 420, bodySize);
        // Kept in a variable because the layout is later asked about the very fragment it was
        // styled with.
        const auto box = fragment({0, 6}, Role::taskCheckbox, {{TextAttribute::taskCheckbox, false}}, false, 10);
        note.style({fragment({0, 11}, Role::listItem, {{TextAttribute::paragraphStyle, indented(28)}}),
                    fragment({0, 6}, Role::listMarker, {}, true, 31), box});
        const auto rect = note.layout.listDecorationRect(box);
        ASSERT_TRUE(rect) << bodySize;
        EXPECT_DOUBLE_EQ(rect->width(), side) << bodySize;
        EXPECT_DOUBLE_EQ(rect->height(), side) << bodySize;
        // It ends 6 points before the content indent (28 + padding 5).
        EXPECT_DOUBLE_EQ(rect->right(), 28 + 5 - 6.0) << bodySize;

        // Hit slop: 3 points outside still hits, 5 does not.
        EXPECT_TRUE(note.layout.taskCheckbox(QPointF(rect->left() - 3, rect->center().y())));
        EXPECT_TRUE(note.layout.taskCheckbox(QPointF(rect->center().x(), rect->bottom() + 3)));
        // The accepted margin ends somewhere between 3 and 5 points; the test leaves the exact
        // limit open.
        EXPECT_FALSE(note.layout.taskCheckbox(QPointF(rect->left() - 5, rect->center().y())));
        EXPECT_FALSE(note.layout.taskCheckbox(QPointF(rect->center().x(), rect->top() - 5)));
    }
}

// "10. ten" and its newline fill offsets 0 to 7, so the bullet's marker starts at 8. The content
// begins at 35, an indent of 30 plus the padding of 5.
TEST(MarkdownLayoutDrawing, ListMarkersSitInTheGutterWithTheirGaps)
{
    Note note(QStringLiteral("10. ten\n- dot\n"));
    const auto number
        = fragment({0, 4}, Role::bullet, {{TextAttribute::kelvoListMarker, QStringLiteral("10.")}}, false, 10);
    const auto dot = fragment({8, 2}, Role::bullet, {{TextAttribute::kelvoListMarker, QStringLiteral("•")}}, false, 10);
    note.style({fragment({0, 14}, Role::listItem, {{TextAttribute::paragraphStyle, indented(30)}}),
                fragment({0, 4}, Role::listMarker, {}, true, 31), fragment({8, 2}, Role::listMarker, {}, true, 31),
                number, dot});
    // The number is measured in the variant of the body font with digits of equal width; measuring
    // with the plain font could give another width.
    const QFontMetricsF metrics(MarkdownEngine::MarkdownFont::tabularDigits(note.config.bodyFont()));
    const auto numberRect = note.layout.listDecorationRect(number);
    const auto dotRect = note.layout.listDecorationRect(dot);
    ASSERT_TRUE(numberRect && dotRect);
    // A number stands one space's width before the content, while a bullet keeps a fixed gap of 6
    // points.
    EXPECT_NEAR(numberRect->right(), 35 - metrics.horizontalAdvance(u' '), 1e-9);
    EXPECT_NEAR(dotRect->right(), 35 - 6.0, 1e-9);
    EXPECT_NEAR(numberRect->width(), metrics.horizontalAdvance(QStringLiteral("10.")), 1e-9);
    // A hidden fragment has no gutter rectangle.
    EXPECT_FALSE(note.layout.listDecorationRect(
        fragment({0, 4}, Role::bullet, {{TextAttribute::kelvoListMarker, QStringLiteral("1.")}}, true)));
}

// A paint of part of a list item's line (a caret blink, a keystroke's
// repaint) shows what a full paint shows there, whether or not the area
// reaches the marker or checkbox in the gutter left of the item's indent.
TEST(MarkdownLayoutDrawing, PartOfAListLinePaintsAsTheWholeLineDoes)
{
    const QString text = QStringLiteral("- dot item\n- [x] done item\n");
    Note note(text);
    const auto dot = fragment({0, 2}, Role::bullet, {{TextAttribute::kelvoListMarker, QStringLiteral("•")}}, false, 10);
    const auto box = fragment({11, 6}, Role::taskCheckbox, {{TextAttribute::taskCheckbox, true}}, false, 10);
    note.style({fragment({0, text.size()}, Role::listItem, {{TextAttribute::paragraphStyle, indented(28)}}),
                fragment({0, 2}, Role::listMarker, {}, true, 31), fragment({11, 6}, Role::listMarker, {}, true, 31),
                dot, box});
    // Off the corner, so that the area and the indent are in different coordinates.
    const QPointF origin(12, 7);
    const QSize size(300, 80);
    const QImage whole = note.render(size, origin);
    // Where the item's text begins in image coordinates: the origin's 12, the indent of 28 and the
    // layout's padding.
    const qreal indent = origin.x() + 28 + note.layout.lineFragmentPadding();
    for (const MarkdownEditorFragment& marker : {dot, box}) {
        const auto rect = note.layout.listDecorationRect(marker);
        ASSERT_TRUE(rect);
        const QRectF shown = rect->translated(origin);
        // The three left edges take in the whole marker, cut it through the middle, and leave it
        // out entirely.
        for (const qreal left : {0.0, shown.center().x(), indent}) {
            SCOPED_TRACE(left);
            // Rounded outwards to whole pixels, so the clip cuts through no pixel and the copies
            // can be compared exactly.
            const QRect area = QRectF(left, shown.top() - 3, size.width() - left, shown.height() + 6).toAlignedRect();
            QImage part(size, QImage::Format_ARGB32_Premultiplied);
            part.fill(note.config.theme.background);
            QPainter painter(&part);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(area);
            // The painter's clip is in image coordinates, but the area given to the layout is in
            // its own, hence the shift back by the origin.
            note.layout.draw(&painter, QRectF(area).translated(-origin), origin);
            // Painting has to be finished before the image is read.
            painter.end();
            EXPECT_EQ(part.copy(area), whole.copy(area));
        }
    }
}

// Both depths use the same indent of 40, so the text stays put and only the bar moves, one callout
// padding further left for depth 2.
TEST(MarkdownLayoutDrawing, QuoteBarMovesLeftPerDepthInItsColour)
{
    for (qint64 depth : {1, 2}) {
        Note note(QStringLiteral("> quoted text\n"));
        const auto quote
            = fragment({0, 14}, Role::blockquote,
                       {{TextAttribute::kelvoDepth, depth}, {TextAttribute::paragraphStyle, indented(40)}});
        note.style({quote, fragment({0, 2}, Role::blockquoteMarker, {}, true, 31)});
        const QRectF box = note.layout.boundingRect(TextRange{0, 14});
        // The bar's left edge as expected. The samples at +1, -2 and +5 fall on the bar, left of
        // it and right of it, which bounds its width as well as its place.
        const qreal barX = box.left() - qreal(depth) * note.config.blockquote.calloutPadding + 2.0;
        const QImage image = note.render({300, 40});
        const QColor background = note.config.theme.background;
        const int y = int(box.center().y());
        // The bar is painted at 0.85 opacity, so the expected colour is mixed with the background
        // first.
        EXPECT_TRUE(near(image.pixelColor(int(barX + 1), y), over(note.config.theme.quoteBar, 0.85, background)))
            << depth;
        EXPECT_TRUE(near(image.pixelColor(int(barX - 2), y), background)) << depth;
        EXPECT_TRUE(near(image.pixelColor(int(barX + 5), y), background)) << depth;
    }
}

// A quote with a callout attribute gets a bar in the callout's own colour at 0.85 and a box tinted
// with the same colour at 0.08.
TEST(MarkdownLayoutDrawing, CalloutDrawsTintedBoxAndBar)
{
    Note note(QStringLiteral("> [!TIP] hint\n"));
    const auto quote = fragment(
        {0, 14}, Role::blockquote,
        {{TextAttribute::kelvoCallout, QStringLiteral("tip")}, {TextAttribute::paragraphStyle, indented(40)}});
    note.style({quote});
    const QRectF box = note.layout.boundingRect(TextRange{0, 14});
    const QImage image = note.render({300, 40});
    const QColor tip = note.config.theme.color(MarkdownEngine::MarkdownCallout::tip);
    const QColor background = note.config.theme.background;
    const int y = int(box.center().y());
    EXPECT_TRUE(near(image.pixelColor(int(box.left() - 8 + 3), y), over(tip, 0.85, background)));
    // Inside the tinted box, away from glyphs: the last pixels of the box before its right edge.
    EXPECT_TRUE(near(image.pixelColor(int(box.right() - 2), int(box.top() + 2)), over(tip, 0.08, background), 4));
}

// Each line is 11 characters long, so the second checkbox starts at 11 and both are covered by one
// list item range of 22.
TEST(MarkdownLayoutDrawing, CheckboxIsDrawnWhereItsFragmentIs)
{
    Note note(QStringLiteral("- [x] done\n- [ ] open\n"));
    const auto done = fragment({0, 6}, Role::taskCheckbox, {{TextAttribute::taskCheckbox, true}}, false, 10);
    const auto open = fragment({11, 6}, Role::taskCheckbox, {{TextAttribute::taskCheckbox, false}}, false, 10);
    note.style({fragment({0, 22}, Role::listItem, {{TextAttribute::paragraphStyle, indented(28)}}),
                fragment({0, 6}, Role::listMarker, {}, true, 31), fragment({11, 6}, Role::listMarker, {}, true, 31),
                done, open});
    const QImage image = note.render({300, 60});
    const QRectF doneBox = *note.layout.listDecorationRect(done);
    const QRectF openBox = *note.layout.listDecorationRect(open);
    // Samples a quarter of the way in from the top left corner, where a done box is filled with
    // the link colour.
    EXPECT_TRUE(near(
        image.pixelColor(int(doneBox.left() + 0.25 * doneBox.width()), int(doneBox.top() + 0.25 * doneBox.height())),
        note.config.theme.link, 12));
    // An open box is only outlined: its middle is the background.
    EXPECT_TRUE(
        near(image.pixelColor(int(openBox.center().x()), int(openBox.center().y())), note.config.theme.background));
    // Half a point in from the left edge lies on the outline, so this pixel must differ clearly
    // from the background.
    EXPECT_FALSE(
        near(image.pixelColor(int(openBox.left() + 0.5), int(openBox.center().y())), note.config.theme.background, 20));
}

TEST(MarkdownLayoutDrawing, ThematicBreakRuleAndItsHiddenCharacters)
{
    Note note(QStringLiteral("above\n---\nbelow"));
    const auto rule = fragment({6, 3}, Role::thematicBreak, {}, true, 31);
    note.style({rule});
    const auto rect = note.layout.ruleDrawingRect(rule);
    ASSERT_TRUE(rect);
    // The rule starts 8 points inside the text's padding of 5 and ends as far from the right, so
    // 13 is lost on each side and 394 of 420 remain.
    EXPECT_DOUBLE_EQ(rect->left(), 5 + 8.0);
    EXPECT_DOUBLE_EQ(rect->width(), 420 - 2 * 13.0);
    // The hidden break's characters are left out of glyph drawing.
    EXPECT_EQ(note.layout.drawableGlyphRanges(TextRange{0, 15}), (std::vector<TextRange>{{0, 6}, {9, 6}}));

    // A width of 20 is less than the 26 the two margins need, so there is no room for a rule and
    // no rectangle is given.
    Note narrow(QStringLiteral("---"), 20);
    narrow.style({fragment({0, 3}, Role::thematicBreak, {}, true, 31)});
    EXPECT_FALSE(narrow.layout.ruleDrawingRect(narrow.layout.fragments().fragments()[0]));
}

// The doubled backslash is C++ escaping; the note itself holds "c\|d". The last row has no closing
// pipe, which must still give a row, with one pipe.
TEST(MarkdownLayoutDrawing, TableGridRowsAndPipes)
{
    const QString text = QStringLiteral("| a | b |\n| - | - |\n\n| c\\|d | e |\n| only\n");
    Note note(text);
    const QFont mono = MarkdownEngine::MarkdownFont::monospaced(13);
    const auto table
        = fragment({0, text.size()}, Role::table, {{TextAttribute::kelvoTableGrid, true}, {TextAttribute::font, mono}});
    note.style({table});
    const auto rows = note.layout.tableGridRows(table);
    ASSERT_EQ(rows.size(), 4u); // the blank line yields no row
    EXPECT_FALSE(rows[0].isSeparator);
    EXPECT_TRUE(rows[1].isSeparator);
    EXPECT_TRUE(rows[1].pipes.empty());
    EXPECT_EQ(rows[0].pipes.size(), 3u);
    EXPECT_EQ(rows[2].pipes.size(), 3u); // the escaped pipe is no column rule
    EXPECT_EQ(rows[3].pipes.size(), 1u);
    const QFontMetricsF metrics(mono);
    // A column rule runs through the middle of its pipe glyph, so its position is the padding, the
    // width of the text before it and half a pipe.
    EXPECT_NEAR(rows[0].pipes[0], 5 + metrics.horizontalAdvance(u'|') * 0.5, 1e-9);
    EXPECT_NEAR(rows[0].pipes[1],
                5 + metrics.horizontalAdvance(QStringLiteral("| a ")) + metrics.horizontalAdvance(u'|') * 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(rows[0].band.top(), 0);
    // The rows' bands touch, leaving no gap between the header and the separator.
    EXPECT_DOUBLE_EQ(rows[1].band.top(), rows[0].band.bottom());

    // Snapping puts 1-device-pixel lines on pixel centres.
    EXPECT_DOUBLE_EQ(note.layout.snap(10.2), 10.25);
    // At a scale of 2, 10.2 points is 20.4 device pixels; the centre of that pixel is 20.5, or
    // 10.25 points. At a scale of 1, 10.4 moves to 10.5.
    EXPECT_DOUBLE_EQ(note.layout.snap(10.0), 10.25);
    note.layout.setBackingScale(1.0);
    EXPECT_DOUBLE_EQ(note.layout.snap(10.4), 10.5);

    // The grid's header rule is drawn at the first row's bottom.
    note.layout.setBackingScale(1.0);
    // The image has one pixel per point, so a scale of 1 makes the snapped position truncate to
    // the very pixel row the rule is drawn in.
    const QImage image = note.render({300, 120});
    const int headerY = int(note.layout.snap(rows[0].band.bottom()));
    const int x = int(rows[0].pipes[0] + 20);
    // Three points below the header's rule the image must be lighter, so the dark row is a line
    // and not a fill.
    EXPECT_LT(image.pixelColor(x, headerY).lightness(), image.pixelColor(x, headerY + 3).lightness());
}

// The runs cover the asked range in order, without gaps or repeats, at opacity 1 for focused text
// and 0.35 for the rest. For {5, 10} and {8, 12} the second range adds only 15 to 20, as the first
// already covers up to 15.
TEST(MarkdownLayoutDrawing, FocusRunsAroundFocusedParagraphs)
{
    using Runs = std::vector<Layout::FocusRun>;
    struct Case {
        const char* name;
        std::vector<TextRange> focused;
        TextRange range;
        Runs expected;
    };
    const Case cases[] = {
        {"no focused paragraph dims all", {}, {0, 30}, {{{0, 30}, 0.35}}},
        {"middle paragraph", {{10, 5}}, {0, 30}, {{{0, 10}, 0.35}, {{10, 5}, 1.0}, {{15, 15}, 0.35}}},
        {"overlapping ranges do not repeat",
         {{5, 10}, {8, 12}},
         {0, 30},
         {{{0, 5}, 0.35}, {{5, 10}, 1.0}, {{15, 5}, 1.0}, {{20, 10}, 0.35}}},
        {"clipped to the drawn range", {{0, 40}}, {10, 10}, {{{10, 10}, 1.0}}},
    };
    for (const Case& row : cases) {
        Note note(QString(40, u'x'));
        note.config.focusMode = true;
        // The layout got its configuration when the note was built, so the changed copy has to be
        // passed to it again.
        note.layout.setConfig(note.config);
        note.layout.setFocusedParagraphRanges(row.focused);
        EXPECT_EQ(note.layout.focusDrawingRuns(row.range), row.expected) << row.name;
    }
    Note off(QString(40, u'x'));
    off.layout.setFocusedParagraphRanges({{10, 5}});
    // With focus mode off the focused ranges do not matter: one run at full opacity covers the
    // range.
    EXPECT_EQ(off.layout.focusDrawingRuns(TextRange{0, 30}), (Runs{{{0, 30}, 1.0}}));

    // Setting the same list again redraws nothing.
    int redraws = 0;
    // Installed after the first list was set, so it counts only the calls that follow.
    off.layout.setDisplayInvalidationHandler([&](TextRange) { ++redraws; });
    off.layout.setFocusedParagraphRanges({{10, 5}});
    EXPECT_EQ(redraws, 0);
    off.layout.setFocusedParagraphRanges({{10, 6}});
    EXPECT_EQ(redraws, 1);
}

TEST(MarkdownLayoutDrawing, AttachmentDrawingRectsAndHitTest)
{
    // An attachment with freely chosen size, kind and offset. It paints itself plain red, so it is
    // easy to find in a rendered image.
    struct Picture : Platform::TextAttachment {
        QSizeF boxSize;
        bool block = false;
        qreal offset = 0;
        QSizeF size() const override { return boxSize; }
        bool isBlock() const override { return block; }
        qreal baselineOffset() const override { return offset; }
        QImage image() const override
        {
            QImage image(boxSize.toSize(), QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        }
    };
    auto formula = std::make_shared<Picture>();
    formula->boxSize = {20, 12};
    formula->offset = 3;
    auto image = std::make_shared<Picture>();
    image->boxSize = {100, 50};
    image->block = true;
    Note note(QStringLiteral("x $f$ y\n![i](p)\n"));
    const auto inlineFragment
        = fragment({2, 3}, Role::latex, {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(formula)}});
    const auto blockFragment = fragment({8, 7}, Role::imageEmbed,
                                        {{TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(image)}});
    note.style({inlineFragment, blockFragment});

    const auto inlineRect = note.layout.attachmentDrawingRect(inlineFragment);
    ASSERT_TRUE(inlineRect);
    const QRectF line = note.layout.lineFragmentRect(2);
    const qreal baseline = line.top() + note.layout.locationInLine(2).y();
    // With a baseline offset of 3, the 12-point picture reaches 3 below the baseline and so 9
    // above it.
    EXPECT_NEAR(baseline - inlineRect->top(), 9, 1e-9); // top 9 above the baseline
    EXPECT_EQ(inlineRect->size(), QSizeF(20, 12));

    const auto blockRect = note.layout.attachmentDrawingRect(blockFragment);
    ASSERT_TRUE(blockRect);
    const QRectF glyphs = note.layout.boundingRect(TextRange{8, 7});
    // A block picture is centred over the glyphs of its source text, which are laid out wider than
    // the picture itself.
    EXPECT_NEAR(blockRect->center().x(), glyphs.center().x(), 0.5);
    EXPECT_GE(blockRect->top(), glyphs.top());

    // The picture is hit; the glyph box beside it is not.
    EXPECT_EQ(note.layout.attachmentCharacterIndex(blockRect->center()), 8);
    EXPECT_FALSE(note.layout.attachmentCharacterIndex(QPointF(glyphs.right() - 2, blockRect->center().y())));
    // Offset 10 is in the middle of the source text at 8 to 14, so the attachment is found from
    // inside its range too.
    EXPECT_EQ(note.layout.attachment(10), image);

    const QImage picture = note.render({420, 160});
    EXPECT_EQ(picture.pixelColor(blockRect->center().toPoint()), QColor(Qt::red));
}

// The code box spans the text column, whatever the length of the code's lines.
TEST(MarkdownLayoutDrawing, CodeBoxSpansTheTextColumn)
{
    for (const qreal tailInset : {12.0, 30.0}) {
        const QString text = QStringLiteral("```\nlet x = 1\n```\nafter\n");
        Note note(text, 420);
        Platform::TextParagraphStyle code = indented(12);
        // A negative tail indent counts from the right edge of the column, which is why the inset
        // is subtracted from the width below.
        code.setTailIndent(-tailInset);
        const TextRange content = find(text, QStringLiteral("let x = 1\n"));
        // The box covers both fences and the code, 18 characters, while font and indents apply to
        // the code line alone, with the higher priority.
        note.style({fragment({0, 18}, Role::fence, {{TextAttribute::kelvoFenceBox, true}}, false, 3),
                    fragment(content, Role::fence,
                             {{TextAttribute::font, MarkdownEngine::MarkdownFont::monospaced(13)},
                              {TextAttribute::paragraphStyle, code}},
                             false, 5)});
        const qreal x = 20; // room for the box's left margin
        const QImage image = note.render(QSize(460, 120), QPointF(x, 0));
        const qreal y = note.layout.boundingRect(content).center().y();
        // With a padding of 5 the column ends at 403 for an inset of 12 and at 385 for 30. The
        // code line is far shorter, so a box that followed its text would miss the first sample.
        const qreal columnRight = 420 - note.layout.lineFragmentPadding() - tailInset;
        EXPECT_TRUE(near(image.pixelColor(int(x + columnRight - 2), int(y)), note.config.theme.codeBackground))
            << tailInset;
        EXPECT_TRUE(near(image.pixelColor(int(x + columnRight + 9), int(y)), note.config.theme.background))
            << tailInset;
        // The left edge stays 6 points before the block's first glyphs.
        const qreal left = note.layout.boundingRect({0, 18}).left() - 6;
        EXPECT_TRUE(near(image.pixelColor(int(x + left + 3), int(y)), note.config.theme.codeBackground)) << tailInset;
        EXPECT_TRUE(near(image.pixelColor(int(x + left - 3), int(y)), note.config.theme.background)) << tailInset;
    }
}

// A paint in the middle of a long quote or code block lays out what it
// shows, not the whole block; the bar and the box still run through the
// painted area's top and bottom edges, with no rounded end showing there.
TEST(MarkdownLayoutDrawing, LongBlocksAreLaidOutWhereThePaintIs)
{
    QString lines;
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("line %1 of a long block\n").arg(i);
    struct Row {
        const char* name;
        QString text;
        bool quote;
    };
    const Row rows[]
        = {{"quote", lines, true}, {"code", QStringLiteral("```\n") + lines + QStringLiteral("```\n"), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Note note(row.text, 420);
        const TextRange all{0, row.text.size()};
        if (row.quote)
            note.style(
                {fragment(all, Role::blockquote,
                          {{TextAttribute::kelvoDepth, qint64(1)}, {TextAttribute::paragraphStyle, indented(40)}})});
        else
            note.style({fragment(all, Role::fence, {{TextAttribute::kelvoFenceBox, true}}, false, 3),
                        fragment(all, Role::fence, {{TextAttribute::paragraphStyle, indented(40)}}, false, 5)});
        // Measured as the whole block would place the bar or the box's edge,
        // from the first lines alone.
        const qreal left = note.layout.boundingRect(find(row.text, QStringLiteral("line 0 "))).left();
        // Brings a line from the middle of the block to the top of the painted area, far from both
        // of its ends.
        const qreal top = note.layout.paragraphTop(note.layout.paragraphIndex(row.text.indexOf(u"line 1500 ")));
        const QSize size(460, 200);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(note.config.theme.background);
        QPainter painter(&image);
        // The rectangle starts at that line in layout coordinates, and the origin moves it up to
        // the top of the image.
        note.layout.draw(&painter, QRectF(QPointF(0, top), QSizeF(size)), QPointF(0, -top));
        painter.end();
        // An image of 200 points shows only a small part of the 3000 lines, so few layouts may be
        // held, and a line far below the paint must still be unmeasured.
        EXPECT_LT(note.layout.liveLayoutCount(), 40);
        EXPECT_FALSE(note.layout.isParagraphMeasured(note.layout.paragraphIndex(row.text.indexOf(u"line 2900 "))));
        const QColor expected = row.quote ? over(note.config.theme.quoteBar, 0.85, note.config.theme.background)
                                          : note.config.theme.codeBackground;
        // Both sample points lie 3 points inside the drawing: a quote's bar is placed by the
        // callout padding, and a code box starts 6 points before its glyphs.
        const int x = row.quote ? int(left - note.config.blockquote.calloutPadding + 3.0) : int(left - 3.0);
        // The first and the last pixel rows are sampled because a rounded end drawn there would
        // let the background show.
        for (const int y : {0, size.height() / 2, size.height() - 1})
            EXPECT_TRUE(near(image.pixelColor(x, y), expected)) << y;
    }
}

TEST(MarkdownLayoutDrawing, HighlightSkipsLinesOfOnlyHiddenText)
{
    Note note(QStringLiteral("==mark== words\n"));
    const QColor yellow(255, 220, 80);
    // The highlight covers the hidden "==" as well as the word, while the sample below is taken
    // from the four visible letters only.
    note.style({fragment({0, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({6, 2}, Role::emphasisMarker, {}, true, 31),
                fragment({0, 8}, Role::body, {{TextAttribute::backgroundColor, yellow}})});
    const QImage image = note.render({300, 40});
    const QRectF box = note.layout.boundingRect(TextRange{2, 4});
    // Filled under the visible letters, rounded to the text's own height.
    EXPECT_TRUE(near(image.pixelColor(int(box.left() + 1), int(box.top() + box.height() * 0.5)), yellow, 90));
}

// Renders the preview fixture offscreen and saves it, so a person can look at it.
TEST(MarkdownLayoutDrawing, PreviewOfTheFixtureNote)
{
    Note note(fixtureText(), 520);
    // The fragments are worked out from the storage's own string, so their ranges match the text
    // they are applied to.
    note.style(styleFixture(note.storage.string(), note.config));
    note.layout.ensureLayoutOfAll(); // exact heights, so the picture holds the whole note
    const QImage image = previewImage(note.layout, note.config.theme.background, QPointF(24, 16));
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(savePicture(image, QStringLiteral("layout-preview.png")));
    // Cuts out a strip 300 by 110 starting 300 pixels down and enlarges it three times, so that
    // fine lines can be judged by eye.
    EXPECT_TRUE(
        savePicture(image.copy(QRect(0, 300, 300, 110)).scaled(900, 330), QStringLiteral("layout-preview-table.png")));

    // The hidden break is not drawn as dashes; the rule is.
    const TextRange rule = find(note.storage.string(), QStringLiteral("---\n"));
    // The rectangle is worked out from a new fragment with the same range and role as the styled
    // one, so the stored one need not be looked up.
    const auto rect = note.layout.ruleDrawingRect(fragment({rule.location, 3}, Role::thematicBreak, {}, true));
    ASSERT_TRUE(rect);
    // The preview was drawn with insets of 24 and 16, which have to be added to turn layout
    // coordinates into image pixels.
    const QColor ruleColour = image.pixelColor(int(24 + rect->center().x()), int(16 + rect->center().y()));
    EXPECT_LT(ruleColour.lightness(), note.config.theme.background.lightness());
}
