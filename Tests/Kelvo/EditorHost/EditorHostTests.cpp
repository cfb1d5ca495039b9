/*
 * Checks a single editor host against a real document: what it stores in the note, what it tells
 * its owner and in which order, and what an update from outside may change in the view. The
 * fixture records the callbacks as words in a list, so order can be compared directly. show()
 * makes a host and runs past its first publish, and after that a test types, selects or calls
 * update(). The handle tests at the end drive the same editor through the handle the host fills
 * in.
 */
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/EditorHost/EditorHost.h>

#include <Editor/Assets/ImageAssets.h>
#include <MarkdownEngine/Parser/ParseMemory.h>
#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/HeapMemory.h>

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>

namespace {

using namespace KelvoStateTest;
using Kelvo::EditorHost;
using Platform::TextRange;

// A host over a note of the fixture folder whose callbacks write what they
// hear, in order, into `heard`.
class EditorHostTest : public AppStateTest {
protected:
    // Builds what a host is made from and updated with. The callbacks capture `this` and the
    // document, and the text callback also reads `host`, so it can only run once `host` has been
    // assigned.
    Kelvo::EditorHostValue value(Kelvo::OpenDocument* document)
    {
        Kelvo::EditorHostCallbacks callbacks;
        callbacks.onState = [this](const auto&) { heard << "state"; };
        callbacks.onStatistics = [this](const auto&) { heard << "statistics"; };
        callbacks.onOutline = [this](const auto&) { heard << "outline"; };
        callbacks.onFormatState = [this](const auto&) { heard << "format"; };
        callbacks.onTextChange = [this, document](const QString& text) {
            heard << "text";
            // The document holds the text and the caret when the owner hears.
            EXPECT_EQ(document->text(), text);
            EXPECT_EQ(document->caret(), host->view().textView().selectedRange().location);
        };
        callbacks.onStatus = [this](const std::optional<QString>& message) { statuses << message.value_or("-"); };
        callbacks.onAlert = [this](const QString& title, const std::optional<QString>&) { alerts << title; };
        return {document, state->configuration(document), &handle, callbacks};
    }

    // Drops what the first publish recorded, so that a test sees only what it causes itself. A
    // test about the first publish has to build its host directly.
    EditorHost& show(Kelvo::OpenDocument* document)
    {
        host = std::make_unique<EditorHost>(value(document));
        QCoreApplication::sendPostedEvents(); // the first publish
        heard.clear();
        return *host;
    }

    MarkdownEngine::MarkdownTextView& textView() { return host->view().textView(); }

    // The host gets the address of this handle through value() and fills it in. It is declared
    // before `host`, so it is destroyed after it.
    Kelvo::EditorHandle handle;
    std::unique_ptr<EditorHost> host;
    QStringList heard;
    QStringList statuses;
    QStringList alerts;
};

TEST_F(EditorHostTest, NewHostShowsTheNoteAtItsCaretAndPublishesOnTheNextTurn)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "# Title\n\nBody text");
    // "# Title" takes offsets 0 to 6 and two line breaks follow, so 9 is the start of "Body".
    note->setCaret(9);
    host = std::make_unique<EditorHost>(value(note));
    EXPECT_EQ(host->view().text(), note->text());
    EXPECT_EQ(textView().selectedRange(), (TextRange{9, 0}));
    EXPECT_EQ(host->view().coordinator().documentId(), note->id());
    EXPECT_TRUE(host->view().focusesOnFirstAttachment());
    EXPECT_EQ(handle.view, &host->view());
    EXPECT_EQ(handle.textView, &textView());
    // Making the host must not call its owner back; the first reports wait for the posted events.
    EXPECT_TRUE(heard.isEmpty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, (QStringList{"statistics", "outline", "format", "state"}));
}

TEST_F(EditorHostTest, TypingStoresCaretThenTextThenPublishesInOrder)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "Hello");
    show(note);
    textView().setSelectedRange({5, 0});
    // Moving the selection makes reports of its own, which would mix with those of the keystroke.
    heard.clear();
    QTest::keyClicks(&textView(), "!");
    EXPECT_EQ(note->text(), "Hello!");
    EXPECT_EQ(note->caret(), 6);
    EXPECT_TRUE(note->isDirty());
    // A statistics change may be told by the engine as well; the host's own
    // steps follow the text change in this order.
    const qsizetype text = heard.indexOf("text");
    ASSERT_GE(text, 0);
    // Five entries are compared from the first "text" on, so an earlier report by the engine does
    // no harm, while a missing or swapped step fails.
    EXPECT_EQ(heard.mid(text, 5), (QStringList{"text", "statistics", "outline", "format", "state"}));
    EXPECT_FALSE(host->isEditing());
}

TEST_F(EditorHostTest, NothingReachesTheDocumentWhileAnInputMethodComposes)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "ab");
    show(note);
    textView().setSelectedRange({2, 0});
    const qsizetype caretBefore = note->caret();
    heard.clear();
    // Marked text is the unfinished input of an input method. The view shows it, but the note must
    // stay at "ab" with its old caret, or half-composed text could be saved.
    textView().setMarkedText(QStringLiteral("か"), {1, 0});
    EXPECT_EQ(note->text(), "ab");
    EXPECT_EQ(note->caret(), caretBefore);
    EXPECT_FALSE(heard.contains("text"));

    // The document changes meanwhile: the editor is left alone until the end.
    note->setText("ab and more");
    // Replacing the editor's text here would break off the composition, so the marked text has to
    // survive the update.
    host->update(value(note));
    EXPECT_TRUE(textView().hasMarkedText());

    // Ending the composition is what lets the text through: the note and the view agree again, and
    // the owner hears of it.
    textView().unmarkText();
    EXPECT_EQ(note->text(), textView().text());
    EXPECT_TRUE(heard.contains("text"));
}

TEST_F(EditorHostTest, AnOutsideChangeArrivesAtTheNextUpdateWithTheCaretClamped)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "one two three");
    show(note);
    QTest::keyClicks(&textView(), "x"); // gives the editor an undo step
    ASSERT_TRUE(textView().undoStack()->canUndo());

    // The caret is set past the end of either text. "short" has 5 characters, so the update must
    // bring the selection to 5 and not outside the text.
    note->setCaret(40);
    note->setText("short");
    EXPECT_EQ(host->view().text(), "xone two three"); // not before the update
    host->update(value(note));
    EXPECT_EQ(host->view().text(), "short");
    EXPECT_EQ(textView().selectedRange(), (TextRange{5, 0}));
    // The old steps do not fit the new text.
    EXPECT_FALSE(textView().undoStack()->canUndo());
}

TEST_F(EditorHostTest, AnUpdateAfterTypingGivesTheEditorNothingBack)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "abc");
    show(note);
    // The range starts at 1 and has length 2, so it covers "bc"; typing z over it turns "abc" into
    // "az".
    textView().setSelectedRange({1, 3 - 1});
    QTest::keyClicks(&textView(), "z");
    // The number of full style passes shows whether the update set the text again. Doing that
    // after each keystroke would restyle the whole note and lose the undo steps.
    const int passes = host->view().coordinator().fullStylePassCount();
    textView().setSelectedRange({0, 2}); // a selection starting at the stored caret stays
    host->update(value(note));
    EXPECT_EQ(host->view().text(), "az");
    EXPECT_EQ(textView().selectedRange(), (TextRange{0, 2}));
    EXPECT_EQ(host->view().coordinator().fullStylePassCount(), passes);
    EXPECT_TRUE(textView().undoStack()->canUndo());
}

TEST_F(EditorHostTest, AnUpdateKeepsTheViewAndShowsAnotherNoteInIt)
{
    Kelvo::OpenDocument* first = openNote("First.md", "first");
    show(first);
    MarkdownEngine::MarkdownEditorView* view = &host->view();
    Kelvo::OpenDocument* second = openNote("Second.md", "second note");
    second->setCaret(3);
    // Empties the handle on purpose, so the last check can only pass if update() fills it in
    // again.
    handle = {};
    host->update(value(second));
    EXPECT_EQ(&host->view(), view);
    EXPECT_EQ(host->view().text(), "second note");
    EXPECT_EQ(textView().selectedRange(), (TextRange{3, 0}));
    // The coordinator keeps the id it was made with, even while the view shows another note. An
    // owner that needs the id to match has to make a new host, as the editor area does for each
    // note.
    EXPECT_EQ(host->view().coordinator().documentId(), first->id());
    EXPECT_EQ(handle.view, view); // pointed again
}

TEST_F(EditorHostTest, ClosingALongNoteHandsItsParseAndHeapBack)
{
    // Headings, lists, tables, fences, links and tags, over the size at
    // which a closed note's memory is handed back.
    QByteArray bytes = "# Long\n\n";
    const QByteArray section = "## Part #tag\n\nSome *em* and **strong** text with [[Link]] and [a link](https://e.com) "
                               "and `code`.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nlet x = 1;\n```\n\n";
    // The section is plain ASCII, so one byte is one character and the size in bytes can be held
    // against a limit in characters.
    while (bytes.size() <= Kelvo::EditorHost::largeNoteCharacters)
        bytes += section;
    Kelvo::OpenDocument* note = openNote("Long.md", bytes);
    // Waits for background work to end before the starting figures are read; a parse still running
    // would blur the comparison.
    ASSERT_TRUE(Platform::Background::waitForIdle(60000));
    const std::size_t usedBefore = MarkdownEngine::ParseMemory::usage().used;
    const std::uint64_t trims = Platform::HeapMemory::releaseCount();
    show(note);
    const MarkdownEngine::ParseMemory::Usage open = MarkdownEngine::ParseMemory::usage();
    // The limit is 1 << 20, or 1048576. Passing it while the note is open shows that there is
    // something to give back; without this the later checks could pass on an empty store.
    EXPECT_GT(open.used + open.free, std::size_t(1) << 20); // the parse's blocks

    // Handing memory back may go through posted events and the background pool, so both are run to
    // their end before the figures are read again.
    host.reset();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(Platform::Background::waitForIdle(60000));
    // Nothing of the closed note's parse is held, nor kept for another.
    EXPECT_LE(MarkdownEngine::ParseMemory::usage().used, usedBefore);
    // Freed blocks kept for reuse count here, so the parse memory must shrink and not merely stand
    // idle.
    EXPECT_LT(MarkdownEngine::ParseMemory::usage().free, std::size_t(1) << 20);
    EXPECT_GT(Platform::HeapMemory::releaseCount(), trims);
}

TEST_F(EditorHostTest, PastedImagesAreSavedBesideTheNoteOrReported)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "text");
    show(note);
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    const QString source = path("picture.png");
    ASSERT_TRUE(pixel.save(source));
    MarkdownEngine::PastedImage image{MarkdownEngine::PastedImage::File{source}};

    // Asks the view's delegate directly, which tests the saving without going through the
    // clipboard.
    const auto delegate = host->view().delegate();
    const std::optional<QString> markdown = delegate->markdownForPastedImage(host->view().coordinator(), image);
    EXPECT_EQ(markdown, QStringLiteral("![](assets/picture.png)"));
    EXPECT_TRUE(QFile::exists(path("assets/picture.png")));

    // A folder that cannot be written: the reason on the status line, nothing inserted.
    QFile::remove(path("assets/picture.png"));
    // rmdir removes only an empty folder, so the saved picture goes first. A plain file then takes
    // the folder's name, and the folder cannot be made again.
    QDir().rmdir(path("assets"));
    writeFile(path("assets"), "a file where the folder should be");
    EXPECT_EQ(delegate->markdownForPastedImage(host->view().coordinator(), image), std::nullopt);
    // The failure is told once, as a status message, and no alert is raised.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_FALSE(statuses.first().isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

// --- The handle ---

class EditorHandleTest : public EditorHostTest { };

// With an empty selection at 1 the caret lands behind the opening marker, at 1 + 2 = 3. With
// "word" selected at 4 it lands behind the closing one, at 4 + 2 + 4 + 2 = 12.
TEST_F(EditorHandleTest, WrapsTheSelectionOrPutsTheCaretBetweenTheMarkers)
{
    struct Case {
        const char* text;
        TextRange selection;
        const char* wrapped;
        TextRange caret;
    } const cases[] = {
        {"ab", {1, 0}, "a****b", {3, 0}},
        {"say word now", {4, 4}, "say **word** now", {12, 0}},
    };
    for (const Case& c : cases) {
        Kelvo::OpenDocument* note = openNote("Wrap.md", c.text);
        show(note);
        textView().setSelectedRange(c.selection);
        handle.wrap("**", "**");
        EXPECT_EQ(textView().text(), c.wrapped) << c.text;
        EXPECT_EQ(textView().selectedRange(), c.caret) << c.text;
        EXPECT_EQ(note->text(), c.wrapped) << "as typed input";
        // The host was built over this document, so it is dropped before the note is closed.
        host.reset();
        state->close(note);
    }
}

TEST_F(EditorHandleTest, CopiesATableOnlyFromInsideOne)
{
    Kelvo::OpenDocument* note = openNote("Table.md", "Intro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    show(note);
    // A known text on the clipboard makes a copy that should not happen visible.
    QGuiApplication::clipboard()->setText("kept");
    textView().setSelectedRange({2, 0});
    handle.copyTable();
    handle.copyTable(MarkdownEngine::MarkdownTableCopyFormat::csv);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    // The table starts at offset 7, after "Intro" and two line breaks, so 9 is just before the a
    // in its first cell. The copy puts tabs between cells and leaves the row of dashes out.
    textView().setSelectedRange({9, 0});
    handle.copyTable();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\tb\n1\t2");
}

TEST_F(EditorHandleTest, OperationsWithoutAnEditorDoNothing)
{
    Kelvo::EditorHandle empty;
    // Without an editor there is no selected text at all, which differs from an empty string,
    // while the range falls back to {0, 0}.
    EXPECT_EQ(empty.selectedText(), std::nullopt);
    EXPECT_EQ(empty.selectedRange(), (TextRange{0, 0}));
    empty.insert("x");
    empty.wrap("*", "*");
    empty.insertDate(Editor::KelvoDateFormat::short_);
    empty.copyTable();
    empty.reveal({0, 1});
    empty.focus();

    Kelvo::OpenDocument* note = openNote("Gone.md", "text");
    show(note);
    // The handle outlives its editor here, so a command sent late must find nothing and leave the
    // note's text as it was.
    host.reset(); // the editor goes away: the weak references empty
    EXPECT_EQ(handle.coordinator(), nullptr);
    handle.insert("x");
    EXPECT_EQ(note->text(), "text");
}

TEST_F(EditorHandleTest, InsertsTodaysShortDateWithoutTime)
{
    Kelvo::OpenDocument* note = openNote("Date.md", "");
    show(note);
    handle.insertDate(Editor::KelvoDateFormat::short_);
    EXPECT_EQ(note->text(),
              Editor::formatted(Editor::KelvoDateFormat::short_, QDateTime::currentDateTime(), QLocale()));
    // The comparison above uses the same formatter on both sides and would not notice a time in
    // the result, so the colon is looked for separately.
    EXPECT_FALSE(note->text().contains(u':')) << "no time";
}

} // namespace
