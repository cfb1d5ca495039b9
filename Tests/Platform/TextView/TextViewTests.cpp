/*
 * Drives a live text view with synthesized key, mouse and input-method events and compares what it
 * holds afterwards. The expected strings write the text with `|` for the caret and `[...]` for a
 * selection, so one comparison covers both. Ranges are a location and a length in UTF-16 units.
 * Most tests set text and a range first, send events, then read the dump, the selected range or
 * the undo stack. Steps within a test build on each other: the undo checks rely on the stack left
 * by the lines before them.
 */
#include <Platform/TextView/TextView.h>

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <Support/TextViewDump.h>

using Platform::TextRange;
using Platform::TextView;

using KelvoTest::dump;

namespace {

class TextViewTest : public ::testing::Test {
protected:
    // Runs before each test on a newly constructed view. Keyboard focus is requested after
    // showing, and the pending events are handled so the tests start from a view that is already
    // on screen.
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }

    void typeText(const QString& text) { QTest::keyClicks(&view, text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, key, modifiers);
    }
    // Sends one input-method event. The cursor attribute puts the caret at the end of the preedit,
    // and its length of 1 makes that caret visible. With both strings empty the event ends a
    // composition without committing anything.
    void compose(const QString& preedit, const QString& commit = {})
    {
        QInputMethodEvent event(preedit,
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(&view, &event);
    }

    TextView view;
};

TEST_F(TextViewTest, TypingInsertsAtTheCaretAndBackspaceRemovesAGrapheme)
{
    typeText(QStringLiteral("hello"));
    EXPECT_EQ(dump(view), QStringLiteral("hello|"));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    typeText(QStringLiteral("X"));
    EXPECT_EQ(dump(view), QStringLiteral("helX|lo"));
    // Backspace takes the X before the caret and Delete the l after it, so "helX|lo" becomes
    // "hel|o".
    press(Qt::Key_Backspace);
    press(Qt::Key_Delete);
    EXPECT_EQ(dump(view), QStringLiteral("hel|o"));
    press(Qt::Key_Return);
    EXPECT_EQ(dump(view), QStringLiteral("hel\n|o"));

    // The emoji is one grapheme but two UTF-16 units, at offsets 1 and 2. Caret 3 therefore stands
    // right after it, and one Backspace has to remove both units, or half a surrogate pair would
    // stay behind.
    view.setText(QStringLiteral("a\U0001F600b"));
    view.setSelectedRange(TextRange{3, 0});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(view), QStringLiteral("a|b"));
}

TEST_F(TextViewTest, TypingCoalescesIntoOneUndoStepThatRestoresTextAndSelection)
{
    view.setText(QStringLiteral("start "));
    view.setSelectedRange(TextRange{6, 0});
    typeText(QStringLiteral("one two"));
    // The seven typed characters, the space included, count as one step, and setText adds none of
    // its own to the count.
    EXPECT_EQ(view.undoStack()->count(), 1);
    // A caret move ends the run.
    press(Qt::Key_Left);
    // Left and Right bring the caret back to offset 13, where it was. The "!" still has to open a
    // second step, because the movement itself ends the run and not the final position.
    press(Qt::Key_Right);
    typeText(QStringLiteral("!"));
    EXPECT_EQ(view.undoStack()->count(), 2);
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("start one two|"));
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("start |"));
    view.redo();
    EXPECT_EQ(dump(view), QStringLiteral("start one two|"));

    // Undo of a replaced selection brings the selection back.
    view.setSelectedRange(TextRange{0, 5});
    // Typing over the selection is one step whose undo returns both the old word and its selected
    // range 0 to 5.
    typeText(QStringLiteral("S"));
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("[start] one two"));

    // Backspaces merge too, and a newline starts a new step.
    view.setSelectedRange(TextRange{13, 0});
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    const int afterDeleting = view.undoStack()->count();
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("start one two|"));
    // The index dropping by exactly one shows that a single undo took back all three Backspaces.
    EXPECT_EQ(view.undoStack()->index(), afterDeleting - 1);
}

TEST_F(TextViewTest, ArrowsStepOverAWholeHiddenRunAndTheCaretNeverRestsInside)
{
    // "**bold**" with both marker pairs hidden.
    view.setText(QStringLiteral("a **bold** b"));
    // Hides the markers at offsets 2-3 and 8-9; the letters of "bold" are 4 to 7. The text keeps
    // its markers, so offsets and dumps still count them.
    view.layoutManager().setCollapsedRanges({TextRange{2, 2}, TextRange{8, 2}});
    view.setSelectedRange(TextRange{2, 0});
    // From 2 the caret passes the hidden pair and the visible b in one press, landing on 5.
    // Stopping at 4 would look to the user like a key that did nothing.
    press(Qt::Key_Right);
    EXPECT_EQ(dump(view), QStringLiteral("a **b|old** b"));
    view.setSelectedRange(TextRange{7, 0});
    press(Qt::Key_Right);
    EXPECT_EQ(dump(view), QStringLiteral("a **bold|** b"));
    press(Qt::Key_Right);
    EXPECT_EQ(dump(view), QStringLiteral("a **bold** |b"));
    // Coming back, the caret stays on the side it came from.
    press(Qt::Key_Left);
    EXPECT_EQ(dump(view), QStringLiteral("a **bold**| b"));
    press(Qt::Key_Left);
    EXPECT_EQ(dump(view), QStringLiteral("a **bol|d** b"));
    view.setSelectedRange(TextRange{5, 0});
    press(Qt::Key_Left);
    EXPECT_EQ(dump(view), QStringLiteral("a **|bold** b"));
    // From 4, Left crosses the hidden pair and the space before it, landing on 1.
    press(Qt::Key_Left);
    EXPECT_EQ(dump(view), QStringLiteral("a| **bold** b"));

    // Programmatic carets inside a run go to its start; selections widen over it.
    view.setSelectedRange(TextRange{3, 0});
    EXPECT_EQ(view.selectedRange().location, 2);
    // The range 5 to 9 ends between the closing markers, so its end moves out to 10 and the length
    // grows from 4 to 5.
    view.setSelectedRange(TextRange{5, 4});
    EXPECT_EQ(view.selectedRange(), (TextRange{5, 5}));
    // Shift extends from the anchor.
    view.setSelectedRange(TextRange{4, 0});
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(dump(view), QStringLiteral("a **[bo]ld** b"));
}

TEST_F(TextViewTest, CompositionKeepsThePreeditInTheStorageAndCommitsOneUndoStep)
{
    typeText(QStringLiteral("x"));
    // Closes the step that typed "x"; the later undo must remove the composed text alone.
    view.breakUndoCoalescing();
    const int before = view.undoStack()->count();
    compose(QStringLiteral("n"));
    compose(QStringLiteral("ni"));
    EXPECT_TRUE(view.hasMarkedText());
    // The second preedit replaces the first, giving "xni" and not "xnni".
    EXPECT_EQ(view.text(), QStringLiteral("xni"));
    EXPECT_EQ(view.markedRange(), (TextRange{1, 2}));
    // The input method gets the text without its own preedit, and the caret position is counted in
    // that shorter text, while text() does include the preedit.
    EXPECT_EQ(view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("x"));
    EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
    compose(QString(), QStringLiteral("你"));
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(dump(view), QStringLiteral("x你|"));
    // Two preedit updates and the commit add one step together, so a single undo goes back to "x".
    EXPECT_EQ(view.undoStack()->count(), before + 1);
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("x|"));

    // A cancelled composition leaves nothing behind.
    compose(QStringLiteral("zz"));
    compose(QString());
    EXPECT_EQ(dump(view), QStringLiteral("x|"));
    EXPECT_FALSE(view.hasMarkedText());
}

TEST_F(TextViewTest, ClicksPlaceTheCaretAndSelectWordsAndParagraphs)
{
    view.setText(QStringLiteral("alpha beta gamma\nsecond line"));
    // Offset 8 lies in the middle of "beta", which spans 6 to 9. The caret rectangle is in text
    // container coordinates, and adding the container's origin turns it into the viewport position
    // that the mouse events need.
    const QRectF beta = view.caretRect(8).translated(view.textContainerOrigin());
    const QPoint point = beta.center().toPoint();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 0}));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(dump(view), QStringLiteral("alpha [beta] gamma\nsecond line"));
    // The release ends the double click; QTest moves its clock past the interval.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, point);

    // A third press soon after a double click: the paragraph.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    // The selected paragraph includes its line break, so the closing bracket stands after the
    // newline.
    EXPECT_EQ(dump(view), QStringLiteral("[alpha beta gamma\n]second line"));

    const QPoint second = view.caretRect(20).translated(view.textContainerOrigin()).center().toPoint();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    // Shift keeps the anchor at 8 from the plain click and moves the other end to 20, giving
    // length 12.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, second);
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 12}));

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseMove(view.viewport(), second);
    // A move changes no button, hence NoButton, but lists the left one as held, which marks it as
    // a drag. The drag must select the same 8 to 20 as the Shift click.
    QMouseEvent move(QEvent::MouseMove, QPointF(second), view.viewport()->mapToGlobal(QPointF(second)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 12}));
}

// Clicks are counted by the events' own times, not by when they arrive: two
// presses the double-click interval apart are two single clicks even when
// delivered at once, and presses close in time make a double click however
// long the view took between them.
TEST_F(TextViewTest, ClicksAreCountedByTheEventsTimes)
{
    view.setText(QStringLiteral("alpha beta gamma"));
    const QPointF point = view.caretRect(8).translated(view.textContainerOrigin()).center();
    // Sends a press and its release with the same timestamp. The release reports no button as
    // held, since the left one has just gone up.
    const auto press = [&](ulong timestamp) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(timestamp);
            QApplication::sendEvent(view.viewport(), &event);
        }
    };
    const ulong interval = ulong(QApplication::doubleClickInterval());
    press(100'000);
    // One millisecond beyond the interval, so this counts as a first click again and leaves a
    // plain caret.
    press(100'000 + interval + 1);
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 0}));
    // Starts a new series: the presses at 200'000, 200'010 and 200'020 count as one, two and three
    // clicks, giving caret, word and paragraph.
    press(200'000);
    press(200'000 + 10);
    EXPECT_EQ(dump(view), QStringLiteral("alpha [beta] gamma"));
    press(200'000 + 20);
    EXPECT_EQ(dump(view), QStringLiteral("[alpha beta gamma]"));
}

TEST_F(TextViewTest, CopyCutAndPasteGoThroughTheClipboard)
{
    view.setText(QStringLiteral("one two"));
    view.setSelectedRange(TextRange{0, 3});
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(dump(view), QStringLiteral("| two"));
    view.setSelectedRange(TextRange{4, 0});
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dump(view), QStringLiteral(" twoone|"));
    // The first undo takes back the paste, the second the cut, which also restores the selection
    // of "one".
    view.undo();
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("[one] two"));
}

// Characters typed alone or with Shift go in as text; every command key
// still acts, those taking Shift included.
TEST_F(TextViewTest, CharacterKeysTypeAndCommandKeysAct)
{
    // One key press and the dump it must lead to, starting from "one |two" with "pasted" on the
    // clipboard.
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text; // what the key types, as the keyboard reports it
        const char* expected;
    };
    const Row rows[] = {
        {"a letter", Qt::Key_X, Qt::NoModifier, "x", "one x|two"},
        {"a capital", Qt::Key_X, Qt::ShiftModifier, "X", "one X|two"},
        {"a space", Qt::Key_Space, Qt::NoModifier, " ", "one  |two"},
        {"undo", Qt::Key_Z, Qt::ControlModifier, "", "one |two"},
        {"select all", Qt::Key_A, Qt::ControlModifier, "", "[one two]"},
        {"extend right", Qt::Key_Right, Qt::ShiftModifier, "", "one [t]wo"},
        {"word right", Qt::Key_Right, Qt::ControlModifier, "", "one two|"},
        {"paste", Qt::Key_Insert, Qt::ShiftModifier, "", "one pasted|two"},
        {"delete a word", Qt::Key_Backspace, Qt::ControlModifier, "", "|two"},
    };
    for (const Row& row : rows) {
        view.setText(QStringLiteral("one two"));
        view.setSelectedRange(TextRange{4, 0});
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        // Undo needs something to take back: "typed" goes in as one run, and Ctrl+Z must remove
        // all of it.
        if (row.key == Qt::Key_Z)
            typeText(QStringLiteral("typed"));
        // The text is passed explicitly, so the view receives exactly what the row says the key
        // reports.
        QTest::sendKeyEvent(QTest::Click, &view, row.key, QString::fromUtf8(row.text), row.modifiers);
        EXPECT_EQ(dump(view), QString::fromUtf8(row.expected)) << row.name;
    }
}

TEST_F(TextViewTest, PictureOfTypedText)
{
    typeText(QStringLiteral("The quick brown fox"));
    press(Qt::Key_Return);
    typeText(QStringLiteral("jumps over the lazy dog."));
    view.setSelectedRange(TextRange{4, 5});
    const QImage image = view.grab().toImage();
    const QString path = QDir::temp().filePath(QStringLiteral("kelvo-textview.png"));
    ASSERT_TRUE(image.save(path));
    // Something dark was drawn in the first line.
    bool dark = false;
    // Scans x 0 to 199 and y 8 to 29 and stops at the first pixel with a grey value below 100 of
    // 255. This relies on dark text over a lighter background.
    for (int x = 0; x < 200 && !dark; ++x)
        for (int y = 8; y < 30 && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 100;
    EXPECT_TRUE(dark);
}

} // namespace
