/*
 * Drives a live text view with key, mouse and input-method events, then checks the typing
 * attributes, scroll position, selection and caret geometry that result. The fixture shows and
 * focuses the view first; a test then loads text, puts on by hand the attributes that styling
 * would give, and sends its events. Order matters, because loading replaces the text and
 * attributes must be laid over the text they describe. Layout rectangles exclude the container
 * inset and the scroll offset, so they are translated by the container origin before being
 * compared with, or clicked in, the viewport.
 */
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtGui/QFontInfo>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <Support/TextViewDump.h>

using namespace MarkdownEngine;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

using KelvoTest::dump;

namespace {

// The lines are joined without a trailing newline, so the text ends on a line with content. The
// first ten lines take 7 characters each with their newline, the next ninety take 8.
QString lines(int count)
{
    QStringList result;
    for (int index = 0; index < count; ++index)
        result << QStringLiteral("line %1").arg(index);
    return result.join(QLatin1Char('\n'));
}

// Gives an empty optional when the character at this index carries no font attribute.
std::optional<QFont> fontAt(const MarkdownTextView& view, qsizetype index)
{
    return view.textStorage().attributedText().attributes(index).get<QFont>(TextAttribute::font);
}

class MarkdownTextViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(500, 300);
        view.show();
        view.setFocus();
        // Lets the pending show, resize and focus events run, so that tests start from a settled
        // layout.
        QApplication::processEvents();
    }
    void load(const QString& text, qsizetype caret)
    {
        view.setText(text);
        view.setSelectedRange(TextRange{caret, 0});
        view.resetInputNotifications();
    }
    // Styles a range the way the styler would: a font, optionally hidden.
    void style(TextRange range, const QFont& font, bool hidden = false)
    {
        // A later call over part of the range replaces the font there, so style the whole range
        // first and the markers after it. The hidden flag is only ever added: passing false does
        // not clear it.
        view.textStorage().addAttribute(TextAttribute::font, font, range);
        if (hidden)
            view.textStorage().addAttribute(TextAttribute::kelvoHidden, true, range);
    }
    void configure(const std::function<void(MarkdownEditorConfiguration&)>& change)
    {
        // Starts from the current configuration, so successive calls in a test add up. Nothing
        // reaches the view until setConfig() is given the changed copy.
        MarkdownEditorConfiguration config = view.config();
        change(config);
        view.setConfig(config);
    }
    // Sets the viewport to exactly this height.
    void setVisibleHeight(int height)
    {
        // The view is taller than its viewport by whatever surrounds it, and that difference is
        // added back. With a view of 300 and a viewport of 298, asking for 600 resizes the view to
        // 602.
        view.resize(view.width(), height + view.height() - view.viewport()->height());
        QApplication::processEvents();
        ASSERT_EQ(view.visibleHeight(), height);
    }
    // A single click: test clicks are apart by the double-click interval in their own times.
    void click(qsizetype position, qreal dx = 0)
    {
        // The base class rectangle is asked for by name because the view's own caretRect() already
        // includes the inset; adding the container origin to that one would count the inset twice.
        // A negative dx lands left of the position.
        const QRectF caret = view.Platform::TextView::caretRect(position).translated(view.textContainerOrigin());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPointF(caret.left() + dx, caret.center().y()).toPoint());
    }
    // The middle of the caret line's text (line spacing excluded), in viewport coordinates.
    qreal caretLineMiddle()
    {
        const QRectF used = view.layoutManager().lineFragment(view.selectedRange().location).usedRect;
        return used.translated(view.textContainerOrigin()).center().y();
    }
    QFont bodyFont() const { return view.config().bodyFont(); }
    QFont headingFont() const { return view.config().bodyFont(30); }

    // GoogleTest builds a new fixture for each test, so no text, configuration or scroll position
    // carries over.
    MarkdownTextView view;
};

// --- Typing attributes ---

TEST_F(MarkdownTextViewGeometryTest, TypingBeforeHiddenClosingMarkersContinuesBoldButNotAfterThem)
{
    QFont bold = bodyFont();
    bold.setWeight(QFont::Bold);
    load(QStringLiteral("**bold**"), 6);
    // Characters 2 to 5 are the visible bold letters, and 0 to 1 and 6 to 7 are the markers. Bold
    // goes on everything first, then the collapsed font replaces it on the markers.
    style(TextRange{0, 8}, bold);
    style(TextRange{0, 2}, Platform::LayoutManager::collapsedFont(), true);
    style(TextRange{6, 2}, Platform::LayoutManager::collapsedFont(), true);

    // The caret stands on a hidden marker: the letter before it decides.
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(dump(view), QStringLiteral("**boldx|**"));
    // The typed x now sits at index 6, where the closing marker began, and must have taken the
    // font of the letter before it without the marker's hidden flag.
    EXPECT_EQ(fontAt(view, 6), bold);
    EXPECT_FALSE(view.textStorage().attributedText().attributes(6).flag(TextAttribute::kelvoHidden));

    // At the very end only hidden markers are near: the base attributes.
    view.setSelectedRange(TextRange{9, 0});
    QTest::keyClick(&view, Qt::Key_Y);
    EXPECT_EQ(dump(view), QStringLiteral("**boldx**y|"));
    EXPECT_EQ(fontAt(view, 9), bodyFont());
    // The whole attribute set is compared, so a leftover hidden flag or paragraph style would fail
    // here even with the right font.
    EXPECT_EQ(view.textStorage().attributedText().attributes(9),
              MarkdownTextView::typingAttributes(view.config(), std::nullopt));

    // A composition starts from the same inherited attributes.
    view.setSelectedRange(TextRange{6, 0});
    QInputMethodEvent preedit(QStringLiteral("k"), {});
    QApplication::sendEvent(&view, &preedit);
    EXPECT_EQ(fontAt(view, 6), bold);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("k"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(fontAt(view, 6), bold);
}

TEST_F(MarkdownTextViewGeometryTest, ReturnAfterAHeadingShrinksTheEmptyLastLineAtOnce)
{
    load(QStringLiteral("# Title"), 7);
    style(TextRange{0, 7}, headingFont());
    style(TextRange{0, 2}, Platform::LayoutManager::collapsedFont(), true);
    // The styling was added after the caret was placed, so the typing attributes are asked to
    // catch up before the key press.
    view.inheritTypingStyleAtCaret();
    EXPECT_EQ(view.typingAttributes().get<QFont>(TextAttribute::font), headingFont());

    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(dump(view), QStringLiteral("# Title\n|"));
    EXPECT_EQ(view.typingAttributes().get<QFont>(TextAttribute::font), bodyFont());
    const qreal bodyLine = view.layoutManager().defaultLineHeight(bodyFont());
    // Position 8 follows the newline and has no character of its own, so the caret height there
    // depends on the typing attributes.
    EXPECT_DOUBLE_EQ(view.Platform::TextView::caretRect(8).height(), bodyLine);
    // Guards the check above: if both fonts had the same line height, it would pass without any
    // shrinking.
    EXPECT_LT(bodyLine, view.layoutManager().defaultLineHeight(headingFont()));

    // An empty document takes the body height as well.
    load(QString(), 0);
    view.setTypingAttributes(MarkdownTextView::typingAttributes(view.config(), std::nullopt));
    Platform::TextAttributes heading = view.typingAttributes();
    heading.set(TextAttribute::font, headingFont());
    // Plants a heading font in the empty document, so that the refresh has something wrong to
    // replace.
    view.setTypingAttributes(heading);
    view.refreshTypingAttributesAtCaret();
    EXPECT_EQ(view.typingAttributes().get<QFont>(TextAttribute::font), bodyFont());
    EXPECT_DOUBLE_EQ(view.Platform::TextView::caretRect(0).height(), bodyLine);

    // Nothing to refresh on a line with text, nor with a selection.
    load(QStringLiteral("# Title\n"), 8);
    view.setSelectedRange(TextRange{3, 0});
    // The empty set serves as a sentinel: had the refresh done anything, a font would show up in
    // it. It is cleared after the caret moves, so that the move cannot fill it again.
    view.setTypingAttributes({});
    view.refreshTypingAttributesAtCaret();
    EXPECT_TRUE(view.typingAttributes().isEmpty());
    // This selection covers just the newline and ends at the empty last line, so it shows that a
    // selection alone is enough to stop the refresh.
    view.setSelectedRange(TextRange{7, 1});
    view.refreshTypingAttributesAtCaret();
    EXPECT_TRUE(view.typingAttributes().isEmpty());
}

TEST_F(MarkdownTextViewGeometryTest, RawSourceModeTypesInTheBaseParagraphStyle)
{
    configure([](MarkdownEditorConfiguration& config) { config.rawSourceMode = true; });
    Platform::TextParagraphStyle indented;
    indented.setFirstLineHeadIndent(40);
    indented.setHeadIndent(40);
    load(QStringLiteral("> quote"), 7);
    style(TextRange{0, 7}, bodyFont());
    // The 40 point indent stands for a quote's own style. Raw source mode must ignore it when
    // typing, and the same text must give it back once the mode is off.
    view.textStorage().addAttribute(TextAttribute::paragraphStyle, indented, TextRange{0, 7});

    view.inheritTypingStyleAtCaret();
    const Platform::TextParagraphStyle base
        = MarkdownASTStyler::baseParagraphStyle(view.config(), view.config().bodySize);
    EXPECT_EQ(view.typingAttributes().get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle), base);
    // The base attributes of raw source mode are monospaced.
    const auto rawFont = MarkdownTextView::typingAttributes(view.config(), indented).get<QFont>(TextAttribute::font);
    ASSERT_TRUE(rawFont);
    // QFontInfo describes the font that was really matched, not the one requested, so a
    // proportional substitute would fail here.
    EXPECT_TRUE(QFontInfo(*rawFont).fixedPitch());

    // Out of raw source mode the text's own paragraph style is kept.
    configure([](MarkdownEditorConfiguration& config) { config.rawSourceMode = false; });
    view.inheritTypingStyleAtCaret();
    EXPECT_EQ(view.typingAttributes().get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle), indented);
}

// --- Configuration ---

TEST_F(MarkdownTextViewGeometryTest, ConfigurationGivenWhileComposingWaitsForTheCommit)
{
    load(QStringLiteral("ab"), 2);
    const QColor background = view.backgroundColor();
    const QSizeF inset = view.textContainerInset();
    QInputMethodEvent preedit(QStringLiteral("k"), {});
    QApplication::sendEvent(&view, &preedit);
    // Taken after the composition has begun and before the configuration changes, so a difference
    // later can only come from the configuration.
    const Platform::TextAttributes typing = view.typingAttributes();

    configure([](MarkdownEditorConfiguration& config) {
        config.theme.background = QColor(1, 2, 3);
        config.theme.link = QColor(4, 5, 6);
        config.spellChecking = SpellCheckingPolicy::all();
        config.textInsets.vertical = 31;
        config.bodySize = 22;
    });
    // The view holds the new configuration back as a whole: colours, inset, typing attributes and
    // spell checking all keep their old values while the composition is open.
    EXPECT_TRUE(view.isConfigurationPending());
    EXPECT_EQ(view.backgroundColor(), background);
    EXPECT_EQ(view.textContainerInset(), inset);
    EXPECT_EQ(view.typingAttributes(), typing);
    EXPECT_EQ(view.spellChecking(), SpellCheckingPolicy::default_());

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("k"));
    // One event both ends the composition and inserts the k, and the waiting configuration must be
    // in force when it returns.
    QApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.isConfigurationPending());
    EXPECT_EQ(view.backgroundColor(), QColor(1, 2, 3));
    // The caret takes its colour from the theme's link colour.
    EXPECT_EQ(view.insertionPointColor(), QColor(4, 5, 6));
    EXPECT_EQ(view.spellChecking(), SpellCheckingPolicy::all());
    EXPECT_EQ(view.textContainerInset(), QSizeF(0, 31));
    EXPECT_EQ(view.typingAttributes().get<QFont>(TextAttribute::font)->pointSizeF(), 22);
}

// --- Writing modes and scrolling ---

TEST_F(MarkdownTextViewGeometryTest, OverscrollLeavesRoomBelowTheText)
{
    setVisibleHeight(600);
    load(lines(120), 0);
    configure([](MarkdownEditorConfiguration& config) {
        config.overscroll.percent = 0.25;
        config.overscroll.minPoints = 80;
        config.overscroll.maxPoints = 200;
        config.textInsets.vertical = 10;
    });
    // Text that ends in a newline has its empty last line in the extra fragment, outside the used
    // rectangle, so the lower of the two bottoms is the end of the content.
    const qreal content
        = std::max(view.layoutManager().usedRect().bottom(), view.layoutManager().extraLineFragmentRect().bottom());
    // Inset above, the text, the inset and 150 points of overscroll below.
    EXPECT_DOUBLE_EQ(view.documentHeight(), std::ceil(10 + content + 10 + 150));
    // A quarter of the 600 point viewport is 150, which lies between the limits of 80 and 200 and
    // is therefore used as it is. The scroll bar's maximum is the document height less the
    // viewport.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), int(view.documentHeight()) - 600);

    configure([](MarkdownEditorConfiguration& config) { config.typewriterMode = true; });
    // Half the viewport, 300, now makes up all the room below the text. It takes the place of both
    // the lower inset and the 150 points, so that the last line can be scrolled to the middle.
    EXPECT_DOUBLE_EQ(view.documentHeight(), std::ceil(10 + content + 300));

    // A short note still fills the view.
    load(QStringLiteral("short"), 0);
    view.updateOverscrollInsets();
    // One line with its inset and 300 points of room comes to less than 600, so the viewport
    // height wins and there is nothing to scroll.
    EXPECT_DOUBLE_EQ(view.documentHeight(), 600);
}

TEST_F(MarkdownTextViewGeometryTest, TypewriterModeKeepsTheCaretLineCentred)
{
    setVisibleHeight(400);
    load(lines(150), 0);
    configure([](MarkdownEditorConfiguration& config) { config.typewriterMode = true; });
    EXPECT_TRUE(view.scrollsCaretToCenter());
    // The end of the text is the demanding place: its line reaches the middle, 200 of 400, only
    // thanks to the extra room below.
    view.setSelectedRange(TextRange{view.text().size(), 0});
    for (const char* typed : {"a", "b", "c"}) {
        QTest::keyClicks(&view, QString::fromLatin1(typed));
        // Checked after each key, so a view that drifts and recovers only on the last one would
        // still fail.
        EXPECT_NEAR(caretLineMiddle(), 200, 1) << typed;
    }
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("next"));
    EXPECT_NEAR(caretLineMiddle(), 200, 1);

    // A request to show another range centres the caret instead.
    const int value = view.verticalScrollBar()->value();
    view.scrollRangeToVisible(TextRange{0, 0});
    EXPECT_EQ(view.verticalScrollBar()->value(), value);

    // Without typewriter mode the range itself is shown.
    configure([](MarkdownEditorConfiguration& config) { config.typewriterMode = false; });
    EXPECT_FALSE(view.scrollsCaretToCenter());
    view.scrollRangeToVisible(TextRange{0, 0});
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST_F(MarkdownTextViewGeometryTest, AMouseDragNeverCentres)
{
    setVisibleHeight(400);
    load(lines(150), 0);
    configure([](MarkdownEditorConfiguration& config) { config.typewriterMode = true; });
    // Back to the top, so that the two rectangles below are measured at the scroll position where
    // the drag takes place. Offset 20 is the end of the third line, and 60 lies in the ninth.
    view.verticalScrollBar()->setValue(0);
    const QRectF from = view.Platform::TextView::caretRect(20).translated(view.textContainerOrigin());
    const QRectF to = view.Platform::TextView::caretRect(60).translated(view.textContainerOrigin());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from.center().toPoint());
    EXPECT_TRUE(view.isSelectingContinuously());
    // Built by hand to look like a move in mid-drag: no button changes with this event, but the
    // left one is held.
    QMouseEvent move(QEvent::MouseMove, to.center(), view.viewport()->mapToGlobal(to.center()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_TRUE(view.isSelectingContinuously());
    EXPECT_FALSE(view.selectedRange().isEmpty());
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // Even a direct request to reveal the caret must leave the scroll position alone until the
    // button is released; otherwise the text would slide under the pointer and alter the
    // selection.
    view.revealCaret(true);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to.center().toPoint());
    EXPECT_FALSE(view.isSelectingContinuously());
}

TEST_F(MarkdownTextViewGeometryTest, FocusModeFollowsThePublishedSelection)
{
    load(QStringLiteral("one\ntwo\nthree"), 0);
    configure([](MarkdownEditorConfiguration& config) { config.focusMode = true; });
    // Ranges include the paragraph's newline: "one" with its newline is {0, 4}, and "two" is {4,
    // 4}.
    EXPECT_EQ(view.markdownLayoutManager().focusedParagraphRanges(), (std::vector<TextRange>{{0, 4}}));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.markdownLayoutManager().focusedParagraphRanges(), (std::vector<TextRange>{{4, 4}}));
    view.setSelectedRange(TextRange{2, 8});
    // The selection runs from offset 2 to 10 and touches all three paragraphs, which come back as
    // one joined range over the 13 characters rather than three.
    EXPECT_EQ(view.markdownLayoutManager().focusedParagraphRanges(), (std::vector<TextRange>{{0, 13}}));
    configure([](MarkdownEditorConfiguration& config) { config.focusMode = false; });
    EXPECT_TRUE(view.markdownLayoutManager().focusedParagraphRanges().empty());
}

// --- Tables drawn as grids ---

class TableCaretTest : public MarkdownTextViewGeometryTest {
protected:
    // Two grid rows and a plain line: "| a | b |" at 0, "| c | d |" at 10, "end" at 20.
    void loadTable(bool grid)
    {
        load(QStringLiteral("| a | b |\n| c | d |\nend"), 20);
        // The grid flag covers both rows with their newlines and stops before "end". It is added
        // after load() has placed the caret at 20, outside the grid.
        if (grid)
            view.textStorage().addAttribute(TextAttribute::kelvoTableGrid, true, TextRange{0, 20});
    }
};

TEST_F(TableCaretTest, CaretStaysOffTheOuterPipesOfAGridRow)
{
    loadTable(true);
    click(10, -3); // before the opening pipe
    // Within the rows the caret may stand from 1 to 8 and from 11 to 18. Offsets 0, 9, 10 and 19
    // lie outside the outer pipes, so a click at 10 is moved to 11.
    EXPECT_EQ(view.selectedRange(), (TextRange{11, 0}));
    QTest::keyClick(&view, Qt::Key_Left); // past the opening pipe: before the previous row's closing pipe
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 0}));
    QTest::keyClick(&view, Qt::Key_Right); // past the closing pipe: after the next row's opening pipe
    EXPECT_EQ(view.selectedRange(), (TextRange{11, 0}));
    click(19); // after the closing pipe
    EXPECT_EQ(view.selectedRange(), (TextRange{18, 0}));
    QTest::keyClick(&view, Qt::Key_Right); // onto the plain line
    // A plain step from 18 would give 19, outside the closing pipe. The caret goes on in the
    // direction of travel to 20 instead of being pushed back to 18, where it would be stuck.
    EXPECT_EQ(view.selectedRange(), (TextRange{20, 0}));
    // Left from the first row's opening pipe has nowhere to go.
    view.setSelectedRange(TextRange{1, 0});
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.selectedRange(), (TextRange{1, 0}));
    // A drag is left alone; so are selections.
    view.setSelectedRange(TextRange{0, 0}, true);
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 0}));
    view.setSelectedRange(TextRange{0, 9});
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 9}));
}

TEST_F(TableCaretTest, RawSourceModeAndPlainTablesPlaceTheCaretWhereClicked)
{
    // The caret rule needs both the grid flag and a mode other than raw source. Each half of this
    // test takes one of them away and expects the clicked offsets 10 and 19 unchanged.
    loadTable(false);
    click(10, -3);
    EXPECT_EQ(view.selectedRange(), (TextRange{10, 0}));
    click(19);
    EXPECT_EQ(view.selectedRange(), (TextRange{19, 0}));

    loadTable(true);
    configure([](MarkdownEditorConfiguration& config) { config.rawSourceMode = true; });
    click(10, -3);
    EXPECT_EQ(view.selectedRange(), (TextRange{10, 0}));
    click(19);
    EXPECT_EQ(view.selectedRange(), (TextRange{19, 0}));
}

// --- Caret geometry ---

TEST_F(MarkdownTextViewGeometryTest, CaretRectIsInDocumentCoordinatesWithAFallback)
{
    // A view never shown has no window: the fallback at the inset origin.
    MarkdownTextView hidden;
    MarkdownEditorConfiguration config = hidden.config();
    config.textInsets.vertical = 12;
    hidden.setConfig(config);
    const qreal size = hidden.typingAttributes().get<QFont>(TextAttribute::font)->pointSizeF();
    // The fallback has no width, starts at the vertical inset of 12 and is as tall as the typing
    // font's point size.
    EXPECT_EQ(hidden.caretRect(), QRectF(0, 12, 0, size));

    // On screen: the caret's line, not moved by scrolling.
    setVisibleHeight(300);
    load(lines(100), 0);
    view.setSelectedRange(TextRange{300, 0});
    const QRectF before = view.caretRect();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(view.caretRect(), before);
    const QRectF line = view.Platform::TextView::caretRect(300);
    // The view's rectangle is the base class one moved down by the inset. The scroll offset plays
    // no part in either.
    EXPECT_DOUBLE_EQ(before.top(), line.top() + view.textContainerInset().height());
    EXPECT_EQ(before.width(), 0);
    EXPECT_GT(before.height(), 0);
}

TEST_F(MarkdownTextViewGeometryTest, DrawnCaretFollowsTheFontBesideIt)
{
    load(QStringLiteral("# Big\nsmall"), 5);
    // The heading style includes the newline at offset 5, so the character after the caret has the
    // heading font as well as the one before it.
    style(TextRange{0, 6}, headingFont());
    style(TextRange{0, 2}, Platform::LayoutManager::collapsedFont(), true);
    style(TextRange{6, 5}, bodyFont());
    EXPECT_EQ(view.caretFont(), headingFont());
    view.setSelectedRange(TextRange{11, 0});
    EXPECT_EQ(view.caretFont(), bodyFont());
    // A tall line: the caret is the body font's height, centred on it.
    const QRectF tall(3, 100, 1, 80);
    const QRectF drawn = view.textAlignedCaretRect(tall);
    EXPECT_LT(drawn.height(), 40);
    // The given line spans 100 to 180, so the shorter caret has to sit around 140, not at the top
    // or on the bottom edge.
    EXPECT_NEAR(drawn.center().y(), tall.center().y(), 1);
}

TEST_F(MarkdownTextViewGeometryTest, TheDrawnCaretIsAsTallAsTheSmallFontBesideItOnATallLine)
{
    configure([](MarkdownEditorConfiguration& config) {
        // The caret is painted in the link colour, so a magenta that nothing else here is given
        // lets its pixels be picked out of the white background.
        config.theme.link = QColor(255, 0, 255);
        config.theme.background = QColor(255, 255, 255);
    });
    load(QStringLiteral("Ab"), 2);
    style(TextRange{0, 1}, view.config().bodyFont(48));
    style(TextRange{1, 1}, view.config().bodyFont(12));
    const QRectF line = view.Platform::TextView::caretRect(2).translated(view.textContainerOrigin());
    // The 48 point letter must really make the line tall; on a low line the upper limit on the
    // caret's height below would prove nothing.
    ASSERT_GT(line.height(), 50);

    const QImage image = view.viewport()->grab().toImage();
    // Scans the single pixel column at the caret's left edge. The first match fixes top and the
    // last one moves bottom; -1 means that no caret pixel was found.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(int(std::floor(line.left())), y) == QColor(255, 0, 255)) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0);
    // Both end rows count. With top 30 and bottom 44 the caret is 15 pixels tall, and its centre
    // is (30 + 44 + 1) / 2 = 37.5, because the last row reaches down to 45.
    const int drawn = bottom - top + 1;
    EXPECT_GT(drawn, 10);
    EXPECT_LT(drawn, 25);
    EXPECT_NEAR((top + bottom + 1) / 2.0, line.center().y(), 2);
}

} // namespace
