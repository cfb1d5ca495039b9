// Typing in the main window: what the window keeps from each keystroke (the
// note's text, outline, statistics, caret lines and the format state at the
// caret) is worked out from the changed lines only, and must always equal a
// fresh reading of the whole text; the status bar shows the caret's line.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Support/Waiting.h"

#include <Kelvo/Documents/DocumentsController.h>
#include <Kelvo/Panels/StatusItems.h>
#include <Kelvo/State/DocumentCaretState.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>
#include <MarkdownEngine/Editing/MarkdownFormatState.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Text/LayoutManager.h>

#include <QtGui/QImage>

#include <functional>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

class WindowTypingTest : public KelvoWindowTest::MainWindowTest {
protected:
    MarkdownEngine::MarkdownEditorCoordinator& coordinator() const { return area().host()->view().coordinator(); }

    void caretAfter(const QString& found)
    {
        const qsizetype at = editorText().indexOf(found);
        ASSERT_GE(at, 0) << found.toStdString();
        textView()->setSelectedRange({at + found.size(), 0});
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        for (int index = 0; index < times; ++index)
            QTest::keyClick(textView(), key, modifiers);
    }

    // The window after the keystroke's pass and a pause in typing (headings
    // that only moved reach the outline then), against the whole text read afresh.
    void expectFreshReadings(const Kelvo::OpenDocument& note, const char* step)
    {
        coordinator().restyleNow();
        settle();
        advance(Kelvo::AppState::textSettleDelay);
        settle();
        const QString text = editorText();
        const TextRange selection = textView()->selectedRange();
        const qsizetype caret = selection.location;
        // The length first: it is told without writing the typed keys out.
        ASSERT_EQ(note.textLength(), text.size()) << step;
        EXPECT_EQ(note.isDirty(), text != note.savedText()) << step;
        ASSERT_EQ(note.text(), text) << step;
        EXPECT_EQ(note.outline(), MarkdownEngine::MarkdownOutline::entries(text)) << step;
        // A selection (an undo restores one) is counted on its own.
        const bool selects = selection.length > 0;
        EXPECT_EQ(note.statistics(), MarkdownEngine::MarkdownTextStatistics::measure(
                                         text, selects ? selection : TextRange{0, text.size()}, selects))
            << step;
        Kelvo::DocumentCaretState fresh;
        fresh.updateText(text, caret);
        // The line before the starts are read whole (which settles them).
        EXPECT_EQ(note.caretState().line(), fresh.line()) << step;
        const auto* label = window->findChild<Kelvo::CaretLineLabel*>(QStringLiteral("CaretLineLabel"));
        ASSERT_NE(label, nullptr) << step;
        EXPECT_EQ(label->text(), QStringLiteral("Line %1").arg(fresh.line())) << step;
        EXPECT_EQ(note.caretState().lineStarts(), fresh.lineStarts()) << step;
        EXPECT_EQ(area().formatState(), MarkdownEngine::MarkdownFormatReader::state(text, caret)) << step;
    }
};

TEST_F(WindowTypingTest, OutlineStatisticsCaretLinesAndFormatFollowEveryEditAsAFreshReadingWould)
{
    showOnFolder();
    Kelvo::OpenDocument* note
        = show("Typing.md", "Typing\n\n# First\r\n\nSome **bold** words.\r\n\n```\n# not a heading\ncode\n```\n\n"
                            "## Second\n- item one\n- item two\n");
    ASSERT_NE(textView(), nullptr);
    expectFreshReadings(*note, "opened");

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"a word typed at the end", [&] { QTest::keyClicks(textView(), "more"); }},
        {"a new heading on a new line",
         [&] {
             press(Qt::Key_Return);
             QTest::keyClicks(textView(), "### Third");
         }},
        {"a fence opened at the top hides every heading below",
         [&] {
             caretAfter("Typing\n");
             QTest::keyClicks(textView(), "```");
             press(Qt::Key_Return);
         }},
        {"and closed again", [&] { press(Qt::Key_Backspace, Qt::NoModifier, 4); }},
        {"typing inside a heading's title",
         [&] {
             caretAfter("# Fir");
             QTest::keyClicks(textView(), "xy");
         }},
        {"the caret inside the fence", [&] { caretAfter("# not a"); }},
        {"a heading's hash deleted inside a CRLF line",
         [&] {
             caretAfter("\n#");
             press(Qt::Key_Backspace);
         }},
        {"a selection over several lines replaced",
         [&] {
             const qsizetype from = editorText().indexOf("words");
             const qsizetype to = editorText().indexOf("## Second");
             textView()->setSelectedRange(TextRange::fromBounds(from, to));
             QTest::keyClicks(textView(), "z");
         }},
        {"undone", [&] { press(Qt::Key_Z, Qt::ControlModifier); }},
        {"a chunk inserted with a fence and a heading",
         [&] {
             caretAfter("item one");
             state->editor().insert("\n~~~\n# fenced\n~~~\n#### Pasted\r\n");
         }},
        {"a bold marker typed before the caret", [&] { QTest::keyClicks(textView(), "**b"); }},
        {"keys in two places by turns, lines made and joined between them",
         [&] {
             for (int round = 0; round < 3; ++round) {
                 caretAfter("#### Pas");
                 QTest::keyClicks(textView(), "ab");
                 press(Qt::Key_Return);
                 caretAfter("item two");
                 QTest::keyClicks(textView(), "c");
                 press(Qt::Key_Return);
                 press(Qt::Key_Backspace, Qt::NoModifier, 2);
             }
             caretAfter("Typing");
             QTest::keyClicks(textView(), "d");
         }},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        expectFreshReadings(*note, step.name);
    }
}

} // namespace

namespace {

// Keys go where the keyboard is: a note just opened takes them without a
// click into its editor, as when Kelvo is started on a note.
TEST_F(WindowTypingTest, ANoteOpenedInTheWindowTakesTheKeysWithoutAClick)
{
    showOnFolder();
    for (const char* name : {"First.md", "Second.md"}) {
        Kelvo::OpenDocument* note = openNote(name, QByteArray(name).chopped(3) + "\n\nbody");
        settle();
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr) << name;
        EXPECT_EQ(keyboard, textView()) << name;
        QTest::keyClicks(keyboard, "typed");
        EXPECT_TRUE(note->text().contains("typed")) << name;
    }
}

} // namespace

namespace {

// A long run of keys typed at a steady pace into the middle of a note that
// has links, code and lists, with the event loop turning between keys (each
// key's pass runs and the view paints) and autosaves on the way: every key
// reaches the screen's text, the note and the file, none lost or doubled.
TEST_F(WindowTypingTest, ALongPacedRunOfKeysReachesTheScreenTheNoteAndTheFile)
{
    showOnFolder();
    QByteArray bytes = "Paced\n\n";
    for (int section = 0; section < 40; ++section)
        bytes += "## Section " + QByteArray::number(section) + "\n\nSome words with a [link](https://example.com/"
                 + QByteArray::number(section)
                 + ") and `code` in **bold** text.\n\n- an item\n- another item\n\n"
                   "```\nlet x = "
                 + QByteArray::number(section) + ";\n```\n\n";
    Kelvo::OpenDocument* note = show("Paced.md", bytes);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(textView(), nullptr);
    QString expected = QString::fromUtf8(bytes);
    const QString anchor = QStringLiteral("## Section 20\n\nSome words");
    caretAfter(anchor);
    qsizetype caret = expected.indexOf(anchor) + anchor.size();

    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    constexpr int keys = 400;
    for (int key = 0; key < keys; ++key) {
        if (key % 37 == 36) {
            QTest::keyClick(textView(), Qt::Key_Backspace);
            expected.remove(--caret, 1);
        } else {
            const QChar typed = words[key % words.size()];
            QTest::keyClick(textView(), typed.toLatin1());
            expected.insert(caret++, typed);
        }
        settle();
        if (key % 10 == 9)
            textView()->viewport()->repaint();
        if (key % 100 == 99)
            runAutosave();
        else
            advance(0.1);
        deliver();
        settle();
    }
    coordinator().restyleNow();
    settle();

    // The screen: the storage, the caret and the laid-out lines over the typed paragraph.
    Platform::TextStorage& storage = textView()->textStorage();
    ASSERT_EQ(storage.string(), expected);
    EXPECT_EQ(textView()->selectedRange(), (TextRange{caret, 0}));
    Platform::LayoutManager& layout = textView()->layoutManager();
    const qsizetype paragraph = layout.paragraphIndex(caret);
    EXPECT_EQ(layout.paragraphRange(layout.paragraphCount() - 1).end(), expected.size());
    const TextRange typedParagraph = layout.paragraphRange(paragraph);
    qsizetype covered = typedParagraph.location;
    for (const Platform::LineFragment& line : layout.lineFragments(typedParagraph)) {
        EXPECT_EQ(line.characters.location, covered);
        covered = line.characters.end();
    }
    EXPECT_EQ(covered, typedParagraph.end());
    const QImage picture = textView()->viewport()->grab().toImage();
    EXPECT_FALSE(picture.isNull());

    // The note and, after the last autosave, the file.
    EXPECT_EQ(note->text(), expected);
    runAutosave();
    deliver();
    settle();
    EXPECT_EQ(KelvoStateTest::readFile(path("Paced.md")), expected);
    EXPECT_FALSE(note->isDirty());
}

} // namespace

namespace {

// A note that is one long line thick with inline markup (a tester's 5 MB
// line, here 1 MB): opened from the window, a click at the line's start and
// keys at its start, in its middle and at its end. Every key lands where it
// was typed, the caret after it, and the file holds the text after an
// autosave.
TEST_F(WindowTypingTest, KeysInANoteThatIsOneLongLineLandWhereTypedAndReachTheFile)
{
    showOnFolder();
    const QByteArray unit = "word [[Link]] #tag `code` $x^2$ [a](b.md) ";
    const QByteArray bytes = "# OneLine\n\n" + unit.repeated((1 << 20) / unit.size()) + "\n";
    Kelvo::OpenDocument* note = show("OneLine.md", bytes);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(textView(), nullptr);
    QString expected = QString::fromUtf8(bytes);
    const qsizetype lineStart = expected.indexOf(QLatin1String("word"));
    const qsizetype lineEnd = expected.size() - 1;

    // A click into the view, the caret a few words into the line's first
    // row, and Home takes it to the line's start.
    QTest::mouseClick(textView()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
    settle();
    textView()->setSelectedRange({lineStart + 10, 0});
    settle();
    press(Qt::Key_Home);
    settle();
    ASSERT_EQ(textView()->selectedRange(), (TextRange{lineStart, 0}));

    struct Step {
        const char* name;
        std::function<qsizetype()> caret; // where the keys go
        const char* keys;
    };
    const Step steps[] = {
        {"at the line's start", [&] { return lineStart; }, "W"},
        {"and on", [&] { return lineStart + 1; }, "QQQQQ"},
        {"in the middle of a wiki link",
         [&] { return expected.indexOf(QLatin1String("[[Link"), expected.size() / 2) + 3; }, "xy"},
        {"inside maths", [&] { return expected.indexOf(QLatin1String("$x^"), expected.size() / 2) + 2; }, "z"},
        {"at the line's end", [&] { return lineEnd + (expected.size() - bytes.size()); }, "end"},
    };
    for (const Step& step : steps) {
        const qsizetype at = step.caret();
        if (textView()->selectedRange() != TextRange{at, 0}) {
            textView()->setSelectedRange({at, 0});
            settle();
        }
        for (const char* key = step.keys; *key; ++key) {
            QTest::keyClick(textView(), *key);
            settle();
        }
        expected.insert(at, QString::fromLatin1(step.keys));
        coordinator().restyleNow();
        settle();
        ASSERT_EQ(editorText().size(), expected.size()) << step.name;
        ASSERT_TRUE(editorText() == expected) << step.name;
        EXPECT_EQ(textView()->selectedRange(), (TextRange{at + qsizetype(qstrlen(step.keys)), 0})) << step.name;
    }
    EXPECT_TRUE(note->text() == expected);
    runAutosave();
    deliver();
    settle();
    EXPECT_TRUE(KelvoStateTest::readFile(path("OneLine.md")) == expected);
    EXPECT_FALSE(note->isDirty());
}

// An untouched note is held once: the note, the storage and the parsed
// document share one buffer until the user first clicks or types in the
// view. From the first key on, a key edits the editor's
// text in place: between keys nothing but the storage holds that text, for a
// holder (the parsed document, the note, a text kept to compare with) would
// make every key copy the whole note; the note's copy likewise, once the
// first key has copied it. Whatever the key did on the way: a
// letter in prose, a new line, a definition changed (the whole note parsed
// again), an undo, an autosave.
TEST_F(WindowTypingTest, EveryKeyInALongNoteEditsTheEditorsTextInPlace)
{
    showOnFolder();
    QByteArray bytes = "Long\n\n[ref]: https://example.com\n\n";
    // Longer than what a pass styles whole: the note opens a part at a time.
    while (bytes.size() < 150000)
        bytes += "## Section\n\nSome words with a [link][ref] and `code` in **bold** text.\n\n- an item\n\n"
                 "```\nlet x = 1;\n```\n\n";
    bytes += "The end of the note.\n";
    Kelvo::OpenDocument* note = show("Long.md", bytes);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(textView(), nullptr);
    const QString& text = textView()->textStorage().string();
    const auto type = [&](auto key) { return [this, key] { QTest::keyClick(textView(), key); }; };
    struct Step {
        const char* name;
        std::function<void()> act;
        bool keepsLines = true;
    };
    caretAfter("The end");
    // The scans that opening starts (backlinks) hold the note's text until
    // they end: under load they would still hold it at the first keys.
    ASSERT_TRUE(Platform::Background::waitForIdle(20000));
    settle();
    advance(0.1);
    deliver();
    settle();
    EXPECT_TRUE(text.isSharedWith(note->text()));
    EXPECT_TRUE(text.isSharedWith(coordinator().document().text()));
    // The user's first reach into the view (a click, before any key) gives
    // the storage a buffer of its own with room for the keys to come; the
    // note and the parsed document keep the opened one (the document holds
    // the keys to come apart from it).
    QTest::mouseClick(textView()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
    settle();
    EXPECT_TRUE(text.isDetached());
    EXPECT_GT(text.capacity(), text.size());
    EXPECT_FALSE(coordinator().document().text().isSharedWith(text));
    EXPECT_TRUE(coordinator().document().text().isSharedWith(note->text()));
    caretAfter("The end");
    const Step steps[] = {
        {"a letter", type('s')},
        {"another", type('o')},
        {"a new line", type(Qt::Key_Return), false},
        {"a letter on it", type('x')},
        {"a deletion", type(Qt::Key_Backspace)},
        {"a letter in the middle",
         [&] {
             textView()->setSelectedRange({text.size() / 2, 0});
             QTest::keyClick(textView(), 'm');
         }},
        {"a letter in a definition",
         [&] {
             caretAfter("https://example.com");
             QTest::keyClick(textView(), '/');
         }},
        {"an undo", [&] { QTest::keyClick(textView(), Qt::Key_Z, Qt::ControlModifier); }},
        {"an autosave", [&] { runAutosave(); }, false},
        {"a letter after it", type('y')},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        advance(0.1);
        deliver();
        // A scan the key started (a changed definition has the links looked
        // at again) holds the text until it ends, as at the opening.
        ASSERT_TRUE(Platform::Background::waitForIdle(20000)) << step.name;
        settle();
        EXPECT_TRUE(text.isDetached()) << step.name;
        // The note's own copy too, after a key that leaves the note's lines
        // as they were (a saved note shares it with what was saved; a new
        // line has the outline and the links looked at again).
        // An idle turn the key queued may still hold it for a moment.
        if (step.keepsLines) {
            EXPECT_TRUE(KelvoTest::waitUntil([&] { return note->text().isDetached(); })) << step.name;
        }
    }
    coordinator().restyleNow();
    settle();
    EXPECT_EQ(note->text(), text);
    EXPECT_EQ(coordinator().document().text(), text);
}

// Tab in a table moves between cells through the window's own key path;
// after the last cell it adds a row. The row never turns into an indented
// code block, and the table stays one in the styled editor.
TEST_F(WindowTypingTest, TabInATableMovesToTheNextCell)
{
    showOnFolder();
    show("Table.md", "| 1 | 2 |\n| --- | --- |\n| a | b |");
    textView()->setSelectedRange({9, 0}); // the end of the header row
    press(Qt::Key_Tab);
    QTest::keyClicks(textView(), "x");
    settle();
    EXPECT_EQ(editorText(), "| 1 | 2 |\n| --- | --- |\n| x | b |") << "the first body cell, replaced";
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QTest::keyClicks(textView(), "y");
    settle();
    EXPECT_EQ(editorText(), "| 1 | 2 |\n| --- | --- |\n| x | b |\n| y    |     |") << "a new row";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(textView()->selectedRange(), (TextRange{30, 1})) << "back to the last cell of the row above";
    const std::optional<MarkdownEngine::MarkdownEditingCommands::TableShape> shape
        = MarkdownEngine::MarkdownEditingCommands::tableShape(editorText(), {0, 0});
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->rows.size(), 3);
    // Outside a table Tab still indents a list item.
    show("List.md", "- one\n- two");
    press(Qt::Key_Tab);
    EXPECT_EQ(editorText(), "- one\n    - two");
}

// Tab and Shift+Tab on a numbered item: the nested list starts at 1 and goes
// on from there, and the item brought back out takes the outer list's next
// number, in the editor and in the file.
TEST_F(WindowTypingTest, TabAndShiftTabRenumberANumberedItem)
{
    showOnFolder();
    Kelvo::OpenDocument* note = show("Numbers.md", "# Numbers\n\n");
    ASSERT_NE(note, nullptr);
    type("1. one");
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    type("sub a");
    press(Qt::Key_Return);
    type("sub b");
    press(Qt::Key_Return);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    type("two");
    settle();
    const QString expected = "# Numbers\n\n1. one\n    1. sub a\n    2. sub b\n2. two";
    EXPECT_EQ(editorText(), expected);
    advance(Kelvo::AppState::textSettleDelay);
    settle();
    ASSERT_TRUE(state->documentsController().save(note, false));
    deliver();
    EXPECT_EQ(KelvoStateTest::readFile(path("Numbers.md")), expected);
}

} // namespace
