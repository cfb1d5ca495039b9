#include "Support/PaintedArea.h"

#include <Platform/Text/TextAttributes.h>
#include <Platform/TextView/TextView.h>

#include <QtGui/QInputMethodEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using Platform::TextRange;
using Platform::TextView;
namespace TextAttribute = Platform::TextAttribute;

namespace {

// Lets the test run the drag auto-scroll and caret blink steps itself instead of waiting for their timers.
class DrivenTextView : public TextView {
public:
    using TextView::autoScroll;
    using TextView::blinkCaret;
    using TextView::isAutoScrolling;
    using TextView::isCaretBlinking;
};

class TextViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }
    QString lines(int count) const
    {
        QStringList result;
        for (int index = 0; index < count; ++index)
            result << QStringLiteral("line %1").arg(index);
        return result.join(QLatin1Char('\n'));
    }
    void drag(Qt::MouseButtons buttons, QPointF point)
    {
        QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    // The area is worked out on a later turn and painted on the one after.
    static void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
    }
    // What shows (the offscreen screen hands out the window's backing store)
    // must be what a full repaint draws.
    bool showsAFullRepaint()
    {
        const QPoint at = view.viewport()->mapTo(&view, QPoint(0, 0));
        const QImage shown
            = view.screen()
                  ->grabWindow(view.winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32);
        return shown == view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect paintedAfter(const std::function<void()>& change)
    {
        KelvoTest::PaintedArea painted;
        view.viewport()->installEventFilter(&painted);
        settle();
        painted.area = QRect();
        change();
        settle();
        view.viewport()->removeEventFilter(&painted);
        EXPECT_TRUE(showsAFullRepaint()); // grabbing paints the whole view itself
        return painted.area;
    }

    DrivenTextView view;
};

TEST_F(TextViewGeometryTest, DragBelowTheViewportAutoScrollsAndExtendsTheSelection)
{
    view.setText(lines(200));
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint start = view.caretRect(2).translated(view.textContainerOrigin()).center().toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    const QPointF below(start.x(), view.viewport()->height() + 40);
    drag(Qt::LeftButton, below);
    EXPECT_TRUE(view.isAutoScrolling());
    const qsizetype endBefore = view.selectedRange().end();

    for (int step = 0; step < 5; ++step)
        view.autoScroll();
    EXPECT_GE(bar->value(), 5 * 40);
    EXPECT_GT(view.selectedRange().end(), endBefore);
    EXPECT_EQ(view.selectedRange().location, 2);

    // Back inside the view the scrolling stops; so does releasing.
    drag(Qt::LeftButton, QPointF(start));
    EXPECT_FALSE(view.isAutoScrolling());
    drag(Qt::LeftButton, below);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below.toPoint());
    EXPECT_FALSE(view.isAutoScrolling());
    const int value = bar->value();
    view.autoScroll();
    EXPECT_EQ(bar->value(), value);
}

TEST_F(TextViewGeometryTest, TypedAndComposedTextTakesTheTypingAttributes)
{
    view.setText(QStringLiteral("ab"));
    QFont big(QStringLiteral("DejaVu Serif"));
    big.setPointSizeF(30);
    view.textStorage().addAttribute(TextAttribute::font, big, TextRange{0, 2});
    view.setSelectedRange(TextRange{2, 0});

    // Without typing attributes typed text joins its neighbour's attributes.
    QTest::keyClicks(&view, QStringLiteral("c"));
    EXPECT_EQ(view.textStorage().attributedText().attributes(2).get<QFont>(TextAttribute::font), big);

    Platform::TextAttributes typing;
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(11);
    typing.set(TextAttribute::font, small);
    typing.set(TextAttribute::foregroundColor, QColor(Qt::red));
    view.setTypingAttributes(typing);
    QTest::keyClicks(&view, QStringLiteral("d"));
    EXPECT_EQ(view.textStorage().attributedText().attributes(3), typing);

    QInputMethodEvent preedit(QStringLiteral("k"), {});
    QApplication::sendEvent(&view, &preedit);
    EXPECT_EQ(view.textStorage().attributedText().attributes(4), typing);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("K"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(view.text(), QStringLiteral("abcdK"));
    EXPECT_EQ(view.textStorage().attributedText().attributes(4), typing);

    // The empty last line is measured with the typing font.
    view.setText(QString());
    view.setTypingAttributes(typing);
    const qreal smallHeight = view.caretRect(0).height();
    typing.set(TextAttribute::font, big);
    view.setTypingAttributes(typing);
    EXPECT_GT(view.caretRect(0).height(), smallHeight);
}

TEST_F(TextViewGeometryTest, TextContainerInsetNarrowsTheColumnAndMovesHitTests)
{
    view.setText(QStringLiteral("first\nsecond"));
    const qreal fullWidth = view.layoutManager().containerWidth();
    view.setTextContainerInset(QSizeF(40, 30));
    EXPECT_DOUBLE_EQ(view.layoutManager().containerWidth(), fullWidth - 80);
    EXPECT_EQ(view.textContainerOrigin(), QPointF(40, 30));

    const QRectF second = view.caretRect(9);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, (second.center() + QPointF(40, 30)).toPoint());
    EXPECT_EQ(view.selectedRange(), (TextRange{9, 0}));
    // Above the text column's top inset nothing moves down into the second line.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(45, 5));
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 0}));
}

TEST_F(TextViewGeometryTest, MinimumDocumentHeightSetsTheScrollRange)
{
    view.setText(QStringLiteral("short"));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    view.setMinimumDocumentHeight(view.visibleHeight() + 500);
    EXPECT_EQ(view.documentHeight(), view.visibleHeight() + 500);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 500);
    view.verticalScrollBar()->setValue(200);
    EXPECT_EQ(view.documentToViewport(QPointF(10, 250)), QPointF(10, 50));
    EXPECT_EQ(view.viewportToDocument(QPointF(10, 50)), QPointF(10, 250));
}

// The area each change repaints: the changed lines, down to the bottom of
// the view only when what lies below them moves, and the whole view when a
// change above it moves everything that shows.
TEST_F(TextViewGeometryTest, AChangeRepaintsItsLinesAndWhatMovesBelowThem)
{
    view.setText(lines(60));
    const QPointF origin = view.textContainerOrigin();
    const qreal viewBottom = view.viewport()->height();
    const auto lineBand = [&](int line) {
        return view.caretRect(view.text().indexOf(QStringLiteral("line %1\n").arg(line))).translated(origin);
    };

    const QRectF third = lineBand(3);
    const qsizetype thirdStart = view.text().indexOf(QStringLiteral("line 3\n"));
    const QRectF word = view.caretRect(thirdStart + 4).translated(origin);
    paintedAfter([&] { view.setSelectedRange(TextRange{thirdStart + 6, 0}); });
    const QRect typed = paintedAfter([&] { QTest::keyClick(&view, 'x'); });
    EXPECT_TRUE(typed.contains(QRectF(word.left(), third.top(), view.viewport()->width() - word.left(), third.height())
                                   .toAlignedRect()
                                   .adjusted(0, 1, 0, -1)))
        << "the typed line from its word on";
    EXPECT_GT(typed.left(), int(view.caretRect(thirdStart).translated(origin).left()) + 1)
        << "the words before keep their pixels";
    EXPECT_LT(typed.bottom(), third.bottom() + third.height()) << "only the typed line";

    const QRect caretMoved = paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Up); });
    EXPECT_LT(caretMoved.height(), 3 * third.height()) << "the caret's old and new lines";

    const QRect split = paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Return); });
    EXPECT_GE(split.bottom(), viewBottom - 1) << "a new line moves the ones below";

    const QRect wrapped = paintedAfter([&] { view.insertText(QString(200, u'w')); });
    EXPECT_GE(wrapped.bottom(), viewBottom - 1) << "a line that wraps moves the ones below";

    view.verticalScrollBar()->setValue(int(lineBand(10).top() - origin.y()));
    QFont big = view.layoutManager().defaultFont();
    big.setPointSizeF(big.pointSizeF() * 3);
    const QRect grownAbove = paintedAfter([&] {
        view.textStorage().addAttribute(TextAttribute::font, big, TextRange{0, 4});
    });
    EXPECT_EQ(grownAbove, view.viewport()->rect()) << "a line above the view that grows moves all that shows";
}

// A key in a long paragraph repaints its own line to the paragraph's end,
// not the lines above; within the first word of its line, from the line
// before (the word may move back up).
TEST_F(TextViewGeometryTest, AKeyInALongParagraphRepaintsTheLineBeforeOnlyWhereItChanged)
{
    QString words;
    while (words.size() < 600)
        words += QStringLiteral("seed bed ");
    view.setText(words + QStringLiteral("\nnext"));
    const QPointF origin = view.textContainerOrigin();
    const qsizetype end = words.size() - 1;
    const QRectF lastLine = view.caretRect(end).translated(origin);
    ASSERT_GT(lastLine.top(), view.caretRect(0).translated(origin).bottom() + 3 * lastLine.height())
        << "the paragraph wraps onto more than four lines";

    view.setSelectedRange(TextRange{end, 0});
    const QRect typed = paintedAfter([&] { QTest::keyClick(&view, 'x'); });
    EXPECT_TRUE(typed.contains(lastLine.toAlignedRect().adjusted(0, 1, 0, -1)));
    EXPECT_GE(typed.top(), int(lastLine.top()) - 1) << "past the line's first word: its own line and no more";

    const QRect deleted = paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Backspace); });
    EXPECT_GE(deleted.top(), int(lastLine.top()) - 1);

    const qsizetype ownStart = view.layoutManager().lineFragment(end).characters.location;
    view.setSelectedRange(TextRange{ownStart + 2, 0});
    const QRect inFirstWord = paintedAfter([&] { QTest::keyClick(&view, 'x'); });
    EXPECT_GE(inFirstWord.top(), int(lastLine.top()) - 1) << "in the first word, the line before kept: its own line";
    paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Backspace); });

    // A space typed after the first letter of a line's first word: where the
    // letter fits on the line before, it moves up there, which must show it.
    bool letterMovedUp = false;
    for (qsizetype lineStart = view.layoutManager().lineFragment(0).characters.end();
         lineStart < end && !letterMovedUp;
         lineStart = view.layoutManager().lineFragment(lineStart).characters.end()) {
        SCOPED_TRACE(testing::Message() << "line from " << lineStart);
        const QRectF lineBefore = view.caretRect(lineStart - 1).translated(origin);
        view.setSelectedRange(TextRange{lineStart + 1, 0});
        const QRect painted = paintedAfter([&] { QTest::keyClick(&view, ' '); });
        letterMovedUp = view.layoutManager().lineFragment(lineStart - 1).characters.end() > lineStart;
        if (letterMovedUp) {
            EXPECT_LE(painted.top(), int(lineBefore.top()) + 1) << "the line the letter moved up to shows it";
        }
        paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Backspace); });
    }
    EXPECT_TRUE(letterMovedUp);

    // The first word of the last line shortened a key at a time until it
    // moves back up onto the line before, which must then show it.
    bool movedUp = false;
    for (int key = 0; key < 12 && !movedUp; ++key) {
        const qsizetype lineStart = view.layoutManager().lineFragment(view.text().size() - 6).characters.location;
        view.setSelectedRange(TextRange{lineStart + 1, 0});
        const QRectF lineBefore = view.caretRect(lineStart - 1).translated(origin);
        const QRect painted = paintedAfter([&] { QTest::keyClick(&view, Qt::Key_Backspace); });
        movedUp = view.layoutManager().lineFragment(lineStart - 1).characters.end() > lineStart;
        if (movedUp) {
            EXPECT_LE(painted.top(), int(lineBefore.top()) + 1) << "the line the word moved up to shows it";
        }
    }
    EXPECT_TRUE(movedUp);
}

// A user typing a paragraph key by key (words, a key that wraps the line, a
// Backspace that unwraps it, Return, a Backspace that joins two lines, a key
// that removes a grammar mark reaching back over the word before): after each
// key the window shows what a repaint of the whole view draws, though most
// keys repaint their line from the typed word on.
TEST_F(TextViewGeometryTest, EachTypedKeyShowsWhatAFullRepaintDraws)
{
    view.setText(QStringLiteral("Above the typing.\n\n") + lines(8));
    view.setSelectedRange(TextRange{18, 0});
    const QPointF origin = view.textContainerOrigin();
    int narrowed = 0;
    int keys = 0;
    const auto type = [&](auto key) {
        SCOPED_TRACE(testing::Message() << "key " << keys++ << " after " << view.text().mid(18).left(80).toStdString());
        const QRect painted = paintedAfter([&] { QTest::keyClick(&view, key); });
        if (!painted.isEmpty() && painted.left() > int(origin.x()) + 1)
            ++narrowed;
    };
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    const qreal firstTop = view.caretRect(18).top();
    int typed = 0;
    while (view.caretRect(view.selectedRange().location).top() == firstTop && typed < 400)
        type(words[typed++ % words.size()].toLatin1());
    ASSERT_GT(view.caretRect(view.selectedRange().location).top(), firstTop) << "the line wrapped";
    for (int key = 0; key < 3; ++key)
        type(words[typed++ % words.size()].toLatin1());
    for (int key = 0; key < 12 && view.caretRect(view.selectedRange().location).top() > firstTop; ++key)
        type(Qt::Key_Backspace);
    EXPECT_EQ(view.caretRect(view.selectedRange().location).top(), firstTop) << "the line unwrapped";
    type('o');
    type(Qt::Key_Return);
    type('a');
    type('b');
    type(Qt::Key_Left);
    type(Qt::Key_Left);
    type(Qt::Key_Backspace); // at the line's start: the two lines join
    EXPECT_TRUE(view.text().contains(QStringLiteral("oab")));
    EXPECT_GT(narrowed, typed / 2) << "most keys repaint from their word on";

    const qsizetype caret = view.selectedRange().location;
    const qsizetype phrase = view.text().lastIndexOf(u' ', view.text().lastIndexOf(u' ', caret - 1) - 1) + 1;
    view.layoutManager().replaceGrammarRanges(TextRange{0, view.text().size()},
                                              {TextRange::fromBounds(phrase, caret - 2)});
    view.setSelectedRange(TextRange{caret - 2, 0});
    type('s');
}

// Keys typed beside lines whose drawing reaches past their own boxes
// (marks stacked on a letter, a wave under a word, a taller line) or under
// a selection: the neighbours are drawn again only where they reach into
// the repainted line, and after each key the window shows what a repaint
// of the whole view draws. Where a row's neighbour is meant to reach in,
// the full repaint must show it in the typed line right of the caret.
TEST_F(TextViewGeometryTest, KeysBesideLinesThatReachIntoTheirsShowWhatAFullRepaintDraws)
{
    const QString stackedAbove = QStringLiteral("e") + QString(10, QChar(0x0302));
    const QString stackedBelow = QStringLiteral("a") + QString(10, QChar(0x0323));
    const QString pad(40, u' ');
    QString wrapping;
    while (wrapping.size() < 130)
        wrapping += QStringLiteral("seed bed ");
    const auto setSansText = [&](const QString& text) {
        QFont sans(QStringLiteral("DejaVu Sans")); // whose marks stack
        sans.setPointSizeF(11);
        view.setText(text);
        view.textStorage().addAttribute(TextAttribute::font, sans, TextRange{0, text.size()});
    };
    struct Row {
        const char* name;
        QString text;
        QString caretBefore; // the caret goes before the first occurrence
        QString keys;        // \b: Backspace, \x1: Shift+Right, \x2: Left
        bool reachesIn = false;
        std::function<void(DrivenTextView&)> setUp = {};
    };
    const Row rows[] = {
        {"marks stacked on a letter of the line below", QStringLiteral("ab\n") + pad + stackedAbove + "\nend", "\n",
         QStringLiteral("cd\b"), true},
        {"marks stacked under a letter of the line above", pad + stackedBelow + "\nab\nend", "\nend",
         QStringLiteral("cd\b"), true},
        {"marks stacked under a letter of the wrapped line above", wrapping + "\nend", "\nend",
         QStringLiteral("cd\b"), true,
         [&](DrivenTextView& view) {
             // Words added until the last line holds one, then marks put
             // under a letter of the line above, right of it (marks take no
             // room: the lines break as before).
             QString text = view.text();
             const auto lastLineStart = [&] {
                 return view.layoutManager().lineFragment(text.indexOf(u'\n')).characters.location;
             };
             const qsizetype start = lastLineStart();
             while (lastLineStart() == start) {
                 text.insert(text.indexOf(u'\n'), QStringLiteral("seed "));
                 setSansText(text);
             }
             const QRectF last = view.caretRect(text.indexOf(u'\n'));
             qsizetype at = lastLineStart() - 2;
             while (at > 0 && (view.caretRect(at).left() > last.right() + 60 || !text[at].isLetter()))
                 --at;
             text.insert(at + 1, QString(10, QChar(0x0323)));
             setSansText(text);
         }},
        {"a wave under a word of the line above", pad + QStringLiteral("wordd\nab\nend"), "\nend",
         QStringLiteral("cd\b"), true,
         [](DrivenTextView& view) {
             const qsizetype word = view.text().indexOf(QLatin1String("wordd"));
             view.layoutManager().replaceMisspelledRanges(TextRange{0, view.text().size()}, {TextRange{word, 5}});
         }},
        {"a line under a larger font", QStringLiteral("Heading jgpq\nab\nend"), "\nend", QStringLiteral("cd\b"), false,
         [](DrivenTextView& view) {
             QFont big(QStringLiteral("DejaVu Serif"));
             big.setPointSizeF(28);
             view.textStorage().addAttribute(TextAttribute::font, big, TextRange{0, 12});
         }},
        {"a line above a larger font", QStringLiteral("ab\nHeading Ájgpq\nend"), "\nHeading",
         QStringLiteral("cd\b"), false,
         [](DrivenTextView& view) {
             QFont big(QStringLiteral("DejaVu Serif"));
             big.setPointSizeF(28);
             view.textStorage().addAttribute(TextAttribute::font, big, TextRange{3, 13});
         }},
        {"a selection grown and typed over", QStringLiteral("above\nab cd ef\nbelow"), " ef",
         QStringLiteral("\x1\x1\x1x\x2\x1z"), false},
        {"the only letter of a line deleted", QStringLiteral("above\nx\nbelow"), "\nbelow", QStringLiteral("\b"),
         false},
        {"marks stacked on the typed letter", QStringLiteral("above\nab\nbelow"), "\nbelow",
         QStringLiteral("e") + QString(6, QChar(0x0302)) + QStringLiteral("\by") + QString(6, QChar(0x0323))
             + QStringLiteral("\b"),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSansText(row.text);
        if (row.setUp)
            row.setUp(view);
        const qsizetype caret = view.text().indexOf(row.caretBefore);
        ASSERT_GE(caret, 0);
        view.setSelectedRange(TextRange{caret, 0});
        settle();
        if (row.reachesIn) {
            const QImage full = view.viewport()->grab().toImage();
            const QRectF line = view.caretRect(caret).translated(view.textContainerOrigin());
            const QColor background = full.pixelColor(full.width() - 2, full.height() - 2);
            bool inked = false;
            for (int y = int(line.top()) + 1; y < int(line.bottom()) - 1 && !inked; ++y)
                for (int x = int(line.right()) + 30; x < full.width() && !inked; ++x)
                    inked = full.pixelColor(x, y) != background;
            ASSERT_TRUE(inked) << "the neighbour reaches into the typed line";
        }
        for (qsizetype index = 0; index < row.keys.size(); ++index) {
            const QChar key = row.keys[index];
            SCOPED_TRACE(testing::Message() << "key " << index << " in " << view.text().toStdString());
            paintedAfter([&] {
                if (key == u'\b')
                    QTest::keyClick(&view, Qt::Key_Backspace);
                else if (key == u'\x1')
                    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
                else if (key == u'\x2')
                    QTest::keyClick(&view, Qt::Key_Left);
                else if (key.unicode() < 0x80)
                    QTest::keyClicks(&view, QString(key));
                else
                    QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(key), Qt::NoModifier);
            });
        }
    }
}

// Keys typed before the repaint, the first of them wrapping its line: the
// lines below moved down and must show so, though the paragraph was laid out
// again between the keys.
TEST_F(TextViewGeometryTest, KeysTypedAheadOfTheRepaintThatWrapTheLineRepaintWhatMovedDown)
{
    view.setText(QStringLiteral("w\n") + lines(60));
    view.setSelectedRange(TextRange{1, 0});
    const qreal lineHeight = view.caretRect(0).height();
    const QRect typed = paintedAfter([&] {
        const qreal top = view.caretRect(1).top();
        while (view.caretRect(view.selectedRange().location).top() < top + lineHeight / 2)
            QTest::keyClick(&view, 'w');
        QTest::keyClick(&view, 'w');
    });
    EXPECT_GE(typed.bottom(), view.viewport()->height() - 1) << "the lines below moved";
}

// A blink changes the caret's pixels alone: repainting its whole line (a
// long paragraph's, in a big note) is what an idle window must not pay.
TEST_F(TextViewGeometryTest, ABlinkRepaintsTheCaretAlone)
{
    view.setText(QString(300, u'w') + QStringLiteral("\nline"));
    view.setInsertionPointColor(QColor(250, 0, 250));
    view.setSelectedRange(TextRange{120, 0});
    const QRectF caret = view.caretRect(120).translated(view.textContainerOrigin());
    ASSERT_GE(caret.top(), view.caretRect(0).translated(view.textContainerOrigin()).bottom())
        << "the caret on a wrapped line of the paragraph";
    const auto caretShows = [&] {
        const QImage image = view.viewport()->grab().toImage();
        return image.pixelColor(int(caret.left()), int(caret.center().y())) == QColor(250, 0, 250);
    };
    ASSERT_TRUE(caretShows());

    for (const bool shownAfter : {false, true}) {
        const QRect blinked = paintedAfter([&] { view.blinkCaret(); });
        EXPECT_EQ(caretShows(), shownAfter);
        EXPECT_TRUE(blinked.contains(caret.toAlignedRect()));
        EXPECT_LE(blinked.width(), 6) << "the caret, not its line";
        EXPECT_LE(blinked.height(), caret.toAlignedRect().height() + 1);
    }

    view.setSelectedRange(TextRange{10, 5});
    EXPECT_TRUE(paintedAfter([&] { view.blinkCaret(); }).isEmpty()) << "a selection shows no caret";
}

// The blink timer runs only while a caret shows: beside a selection or out
// of sight it would wake an idle window twice a second for nothing. Whatever
// brings the caret back (a collapsed selection, a replaced text, a scroll)
// brings its blink back.
TEST_F(TextViewGeometryTest, TheCaretTimerRunsOnlyWhileACaretShows)
{
    view.setText(lines(100));
    view.setInsertionPointColor(QColor(250, 0, 250));
    view.setSelectedRange(TextRange{2, 0});
    settle();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(view.isCaretBlinking());
    const auto caretShows = [&] {
        const QRectF caret = view.caretRect(view.selectedRange().location).translated(view.textContainerOrigin());
        const QImage image = view.viewport()->grab().toImage();
        return image.pixelColor(int(caret.left()), int(caret.center().y())) == QColor(250, 0, 250);
    };

    view.setSelectedRange(TextRange{2, 4});
    EXPECT_FALSE(view.isCaretBlinking()) << "a selection";
    view.setSelectedRange(TextRange{3, 0});
    settle();
    EXPECT_TRUE(view.isCaretBlinking()) << "the selection collapsed";

    view.setSelectedRange(TextRange{0, 5});
    view.blinkCaret();
    EXPECT_FALSE(view.isCaretBlinking());
    view.setText(lines(100)); // the selection goes with the text
    settle();
    EXPECT_TRUE(view.isCaretBlinking()) << "the text replaced";
    EXPECT_TRUE(caretShows());

    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    view.blinkCaret();
    EXPECT_FALSE(view.isCaretBlinking()) << "the caret out of sight";
    bar->setValue(0);
    settle();
    EXPECT_TRUE(view.isCaretBlinking()) << "scrolled back to the caret";
    EXPECT_TRUE(caretShows());

    view.clearFocus();
    EXPECT_FALSE(view.isCaretBlinking()) << "no focus";
}

TEST_F(TextViewGeometryTest, BackgroundAndCaretColoursAreDrawn)
{
    view.setText(QString());
    view.setBackgroundColor(QColor(10, 200, 30));
    view.setInsertionPointColor(QColor(250, 0, 250));
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(10, 200, 30));
    const QRectF caret = view.caretRect(0).translated(view.textContainerOrigin());
    EXPECT_EQ(image.pixelColor(int(caret.left()), int(caret.center().y())), QColor(250, 0, 250));
}

} // namespace

// Paragraphs above the view that change height when laid out again (a
// restyle, code coloured there, a line that now wraps) leave what shows
// where it was, as a full repaint draws it, instead of carrying it (and the
// caret) away by their difference. A change reaching into the view moves
// what lies below it as before.
TEST_F(TextViewGeometryTest, ParagraphsAboveTheViewLaidOutAgainLeaveWhatShowsInPlace)
{
    QFont big(QStringLiteral("DejaVu Serif"));
    big.setPointSizeF(30);
    QFont small(QStringLiteral("DejaVu Serif"));
    small.setPointSizeF(6);
    struct Row {
        const char* name;
        std::function<void(TextView&, qsizetype lineStart)> change; // given where "line 90" starts
        bool staysInPlace = true;
    };
    const Row rows[] = {
        {"a larger font above",
         [&](TextView& view, qsizetype at) {
             view.textStorage().addAttribute(TextAttribute::font, big, TextRange{at, 7});
         }},
        {"a smaller font above",
         [&](TextView& view, qsizetype at) {
             view.textStorage().addAttribute(TextAttribute::font, small, TextRange{at - 20, 27});
         }},
        {"a line above that now wraps",
         [](TextView& view, qsizetype at) {
             view.textStorage().replaceCharacters(TextRange{at, 7}, QStringLiteral("wrapping words ").repeated(12));
         }},
        {"a larger font on the line at the top", [&](TextView& view, qsizetype) {
             const qsizetype top = view.positionAt(QPointF(10, 1));
             view.textStorage().addAttribute(TextAttribute::font, big, TextRange{top, 1});
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.setText(lines(200));
        settle();
        const qsizetype above = view.text().indexOf(QLatin1String("line 90\n"));
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(int(view.caretRect(view.text().indexOf(QLatin1String("line 100\n"))).top()));
        settle();
        const auto shownTop = [&] {
            const qsizetype shown = view.text().indexOf(QLatin1String("line 120\n"));
            return view.caretRect(shown).translated(view.textContainerOrigin()).top();
        };
        const qreal before = shownTop();
        ASSERT_GT(before, 0);
        ASSERT_LT(before, view.viewport()->height());
        row.change(view, above);
        settle();
        if (row.staysInPlace)
            EXPECT_NEAR(shownTop(), before, 1);
        else
            EXPECT_GT(shownTop(), before + 5) << "what lies below a taller line at the top moves down";
        EXPECT_TRUE(showsAFullRepaint());
    }
}
