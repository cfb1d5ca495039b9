// The one-note window writes every edit back to disk, and a note it cannot
// read or write is never harmed.

#include <Kelvo/App/NoteEditorWindow.h>

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QStatusBar>

#include <memory>
#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Returns a marker instead of an empty string when the file cannot be opened, so a missing note is
// not mistaken for an empty one in a comparison.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// Replaces whatever the file held. The QFile closes as the function returns, so the bytes are on
// disk before the caller goes on. A failed ASSERT leaves only this helper; the calling test
// continues, marked as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Editor::MarkdownFile noteAt(const QString& path)
{
    return Editor::MarkdownFile(Platform::FileURL::fromPath(path));
}

} // namespace

TEST(NoteEditorWindow, TypingIsWrittenBackAfterAPauseAndOnClose)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Plan.md");
    writeFile(path, "# Plan\n");

    // Time passes only through advance(), so the test decides exactly when the pause after typing
    // is over.
    auto clock = std::make_shared<Platform::ManualScheduler>();
    Kelvo::NoteEditorWindow window(noteAt(path), nullptr, clock);
    ASSERT_TRUE(window.load().has_value());
    EXPECT_EQ(window.editor().text(), "# Plan\n");
    EXPECT_FALSE(window.hasUnsavedChanges());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)); // window shortcuts need an active window
    ASSERT_TRUE(window.editor().focusEditor());

    // Puts the caret at the end: "# Plan\n" is 7 characters long.
    window.editor().textView().setSelectedRange({7, 0});
    QTest::keyClicks(&window.editor().textView(), "Seeds");
    EXPECT_TRUE(window.hasUnsavedChanges());
    EXPECT_TRUE(window.isWindowModified());
    // The pause after typing writes the note.
    clock->advance(Platform::Scheduler::seconds(Kelvo::NoteEditorWindow::autosaveDelay - 0.01));
    EXPECT_EQ(readFile(path), "# Plan\n");
    clock->advance(Platform::Scheduler::seconds(0.01));
    EXPECT_EQ(readFile(path), "# Plan\nSeeds");
    EXPECT_FALSE(window.isWindowModified());

    // Ctrl+S writes at once, from inside the editor.
    QTest::keyClicks(&window.editor().textView(), "?");
    // The clock does not move between the keystroke and the shortcut, so the autosave cannot be
    // what writes the question mark.
    QTest::keyClick(&window.editor().textView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(path), "# Plan\nSeeds?");

    // Closing at once after typing still writes the last characters.
    QTest::keyClicks(&window.editor().textView(), "!");
    // Again without advancing the clock: the autosave is still pending, and close() itself has to
    // write the text.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(readFile(path), "# Plan\nSeeds?!");
}

TEST(NoteEditorWindow, ANewNoteIsCreatedOnlyWhenSomethingIsWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("New.md");
    {
        Kelvo::NoteEditorWindow window(noteAt(path));
        // Loading a file that does not exist succeeds with an empty note. Only folders and other
        // unreadable things are refused, as the next test shows.
        ASSERT_TRUE(window.load().has_value());
        EXPECT_TRUE(window.close());
    }
    // Neither loading nor closing may leave an empty file behind when nothing was typed.
    EXPECT_FALSE(QFile::exists(path));

    Kelvo::NoteEditorWindow window(noteAt(path));
    ASSERT_TRUE(window.load().has_value());
    window.editor().setText("Hello");
    EXPECT_TRUE(window.save());
    EXPECT_EQ(readFile(path), "Hello");
}

TEST(NoteEditorWindow, ANoteThatCannotBeReadIsRefusedAndLeftAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Folder.md");
    // A folder under a note's name exists but cannot be read as a file, which sets it apart from a
    // note that is merely new.
    ASSERT_TRUE(QDir().mkdir(path));

    Kelvo::NoteEditorWindow window(noteAt(path));
    EXPECT_FALSE(window.load().has_value());
    // Nothing was loaded, so nothing is unsaved: the window closes without a question and without
    // writing to the path.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(NoteEditorWindow, AFailedWriteKeepsTheWindowOpenUnlessTheUserDiscards)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Locked/Note.md");
    Kelvo::NoteEditorWindow window(noteAt(path)); // its folder does not exist: every write fails
    // Loading still succeeds, as for any note that does not exist yet; the missing folder only
    // matters when saving.
    ASSERT_TRUE(window.load().has_value());
    window.show();
    window.editor().setText("Precious");
    EXPECT_FALSE(window.save());
    EXPECT_TRUE(window.hasUnsavedChanges());

    QString asked;
    // The return value says whether the text may be thrown away. False has to stop the closing,
    // with the window still visible and the text still in the editor.
    window.confirmDiscard = [&](const QString& message) {
        asked = message;
        return false;
    };
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(asked.contains("Note")) << asked.toStdString();
    EXPECT_EQ(window.editor().text(), "Precious");

    window.confirmDiscard = [](const QString&) { return true; };
    // Nothing has been written in the meantime, so closing goes through only because the new
    // answer allows the text to be discarded.
    EXPECT_TRUE(window.close());
}

namespace {

// A note window on a manual clock over a real file, with the question about
// outside changes recorded instead of shown.
class NoteWindowOnDisk : public testing::Test {
protected:
    // Opens a window on a path below the temporary folder. Without a text the disk is left as it
    // is, so a file, link or leftover arranged beforehand is met unchanged. The caret ends up
    // behind the last character, so type() appends.
    void open(const QString& relative, const std::optional<QByteArray>& text)
    {
        path = folder.filePath(relative);
        if (text)
            writeFile(path, *text);
        window = std::make_unique<Kelvo::NoteEditorWindow>(noteAt(path), nullptr, clock);
        // Set before load(), so a question raised that early is recorded too. The callback gives
        // no answer; a test answers later through resolveOutsideChange().
        window->askAboutOutsideChange = [this](const QString& message) { asked << message; };
        ASSERT_TRUE(window->load().has_value());
        window->show();
        ASSERT_TRUE(window->editor().focusEditor());
        window->editor().textView().setSelectedRange({window->editor().text().size(), 0});
    }
    void type(const QString& keys) { QTest::keyClicks(&window->editor().textView(), keys); }
    void advance(double seconds) { clock->advance(Platform::Scheduler::seconds(seconds)); }
    // Appends unless told otherwise, like another program adding to the note. The file is closed
    // on return, so the change is complete before the window looks at the disk again.
    void writeOutside(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        file.write(bytes);
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Hidden files are included, as the temporary files of a save begin with a dot and would
    // otherwise go unnoticed. Without an argument it lists the fixture's folder, and the result is
    // sorted by name.
    QStringList entries(const QString& at = {}) const
    {
        return QDir(at.isEmpty() ? folder.path() : at)
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared before the window, so it is destroyed after it and the directory still exists while
    // the window goes away.
    QTemporaryDir folder;
    QString path;
    // Shared by all windows a test opens one after another, so time runs on from one to the next.
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<Kelvo::NoteEditorWindow> window;
    QStringList asked;
};

} // namespace

TEST_F(NoteWindowOnDisk, AnOutsideWriteBetweenKeystrokesIsNeverOverwritten)
{
    using Choice = Kelvo::NoteEditorWindow::OutsideChangeChoice;
    for (const Choice choice : {Choice::reload, Choice::saveAsCopy}) {
        const QString row = choice == Choice::reload ? "reload" : "copy";
        // Each choice gets its own subfolder, so the listing at the end shows only the files of
        // that run.
        QDir(folder.path()).mkdir(row);
        open(row + "/Plan.md", "# Plan\n");
        asked.clear();

        // The "a" is still unsaved when the other program writes, and "b" restarts nothing on
        // disk. When the autosave comes due, the disk holds "# Plan\nx\n" and the editor "#
        // Plan\nab"; neither contains the other, so the window has to ask instead of writing.
        type("a");
        writeOutside("x\n"); // echo x >> Plan.md
        type("b");
        advance(Kelvo::NoteEditorWindow::autosaveDelay);
        EXPECT_EQ(readFile(path), "# Plan\nx\n") << qPrintable(row);
        EXPECT_EQ(window->editor().text(), "# Plan\nab") << qPrintable(row);
        ASSERT_EQ(asked.size(), 1) << qPrintable(row);
        EXPECT_TRUE(asked.first().contains("“Plan.md” was changed by another program")) << qPrintable(asked.first());
        EXPECT_TRUE(window->hasOutsideChange());

        // Until the user answers, nothing is written and nothing asked again.
        type("c");
        // Two further looks at the disk find the same conflict, and an explicit save is refused as
        // well, so the question stays the only way forward.
        advance(Kelvo::NoteEditorWindow::diskSyncInterval * 2);
        EXPECT_FALSE(window->save());
        EXPECT_EQ(readFile(path), "# Plan\nx\n") << qPrintable(row);
        EXPECT_EQ(asked.size(), 1) << qPrintable(row);

        window->resolveOutsideChange(choice);
        EXPECT_FALSE(window->hasOutsideChange());
        // Reloading gives up "abc" for the text on disk and leaves no unsaved changes and no extra
        // file.
        if (choice == Choice::reload) {
            EXPECT_EQ(window->editor().text(), "# Plan\nx\n");
            EXPECT_FALSE(window->hasUnsavedChanges());
            EXPECT_EQ(entries(folder.filePath(row)), QStringList{"Plan.md"});
        } else {
            // The copy includes the "c" typed while the question was open, so it takes the
            // editor's current text, not the text at the time of the conflict.
            EXPECT_EQ(readFile(folder.filePath(row + "/Plan copy.md")), "# Plan\nabc");
            EXPECT_EQ(window->file().displayName(), "Plan copy.md");
            EXPECT_TRUE(status().contains("Plan copy.md")) << qPrintable(status());
            // Later edits go to the copy; the note keeps the other program's text.
            type("d");
            advance(Kelvo::NoteEditorWindow::autosaveDelay);
            EXPECT_EQ(readFile(folder.filePath(row + "/Plan copy.md")), "# Plan\nabcd");
            EXPECT_EQ(entries(folder.filePath(row)), (QStringList{"Plan copy.md", "Plan.md"}));
        }
        // Holds for both choices: the other program's text is still in the note, and answering
        // raised no second question.
        EXPECT_EQ(readFile(path), "# Plan\nx\n") << qPrintable(row);
        EXPECT_EQ(asked.size(), 1) << qPrintable(row);
        window.reset();
    }
}

TEST_F(NoteWindowOnDisk, AnOutsideChangeIsReloadedWhenNothingIsUnsaved)
{
    open("Plan.md", "# Plan\n");
    type("a");
    advance(Kelvo::NoteEditorWindow::autosaveDelay);
    ASSERT_EQ(readFile(path), "# Plan\na");

    writeOutside("\nfrom the sync tool");
    // Nothing is typed here, so it is the regular look at the disk that notices the change. With
    // no unsaved text there is nothing to lose, and the window reloads without asking.
    advance(Kelvo::NoteEditorWindow::diskSyncInterval);
    EXPECT_EQ(window->editor().text(), "# Plan\na\nfrom the sync tool");
    EXPECT_FALSE(window->hasUnsavedChanges());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(readFile(path), "# Plan\na\nfrom the sync tool");

    // Typing after the reload is written over the reloaded text, not the old.
    window->editor().textView().setSelectedRange({window->editor().text().size(), 0});
    type("!");
    advance(Kelvo::NoteEditorWindow::autosaveDelay);
    EXPECT_EQ(readFile(path), "# Plan\na\nfrom the sync tool!");
    // The reload also has to renew what the window takes for the file's last known content;
    // otherwise its own save would look like a conflict with the other program.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(NoteWindowOnDisk, ReadOnlyLinkedAndInterruptedNotes)
{
    // Read-only: refused with nothing written.
    open("Locked.md", "kept");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    type("x");
    EXPECT_FALSE(window->save());
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_TRUE(status().contains("The note is read-only.")) << qPrintable(status());
    // No temporary file may remain from the refused save.
    EXPECT_EQ(entries(), QStringList{"Locked.md"});
    // The "x" is still unsaved, so the question about discarding it is answered in advance, before
    // the window goes away.
    window->confirmDiscard = [](const QString&) { return true; };
    window.reset();

    // A symbolic link: the file it leads to is written, the link stays.
    QTemporaryDir elsewhere;
    // The target lies in another directory, so writing beside the link and replacing it would be
    // told apart from writing the file it leads to.
    writeFile(elsewhere.filePath("Real.md"), "real");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("Real.md"), folder.filePath("Linked.md")));
    open("Linked.md", std::nullopt);
    type("!");
    // A save that put a new file in place of the path itself would turn the link into an ordinary
    // file and leave "real" unchanged at its target.
    EXPECT_TRUE(window->save());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readFile(elsewhere.filePath("Real.md")), "real!");
    window.reset();

    // Leftovers of a killed save: the copy of the note goes, the other stays
    // and is named, also after a save.
    writeFile(folder.filePath(".Plan.md.kelvo-write"), "# Plan\n");
    writeFile(folder.filePath(".Plan.md.kelvo-write-Ab12Cd"), "# Plan\nnewest");
    open("Plan.md", "# Plan\n");
    // Linked.md and Locked.md are from the earlier steps, which share this folder. Of the two
    // leftovers only the one with different text is still listed.
    EXPECT_EQ(entries(), (QStringList{".Plan.md.kelvo-write-Ab12Cd", "Linked.md", "Locked.md", "Plan.md"}));
    EXPECT_TRUE(status().contains(folder.filePath(".Plan.md.kelvo-write-Ab12Cd"))) << qPrintable(status());
    type("more");
    EXPECT_TRUE(window->save());
    EXPECT_TRUE(status().contains(".Plan.md.kelvo-write-Ab12Cd")) << qPrintable(status());
}

// The window's editor takes the application's services: fenced code comes
// out in several colours and a formula becomes a picture, as soon as the
// note is shown. KELVO_PICTURE_DIR keeps a picture of the window to look at.
TEST(NoteEditorWindow, FencesAreColouredAndFormulasTypeset)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Maths.md");
    writeFile(path, "# Colours\n\n```python\ndef area(r):\n    return 3.14 * r ** 2  # circle\n```\n\n"
                    "Inline $e^{i\\pi} + 1 = 0$ and a block:\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n");
    Kelvo::NoteEditorWindow window(noteAt(path));
    ASSERT_TRUE(window.load().has_value());
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const Platform::TextStorage& storage = window.editor().textView().textStorage();
    // Positions are looked up in the editor's text, so they can be used directly as indexes into
    // the text storage.
    const qsizetype code = window.editor().text().indexOf(u"def area");
    // The inline formula has single dollar signs, so the first "$$" is the start of the block
    // formula. Searching from there leaves the inline one out.
    const qsizetype formula = window.editor().text().indexOf(u"$$");
    // Counts the distinct foreground colours in the 40 characters from "def area". These are the
    // first line with its line break, 13 characters, and 27 of the second, up to and including the
    // "#" that opens the comment, so keywords, a number and a comment are all within reach.
    // Characters without a colour attribute are skipped.
    auto colours = [&] {
        QSet<QRgb> found;
        for (qsizetype position = code; position < code + 40; ++position)
            if (const auto colour = storage.attributedText().attributeAs<QColor>(
                    Platform::TextAttribute::foregroundColor, position))
                found.insert(colour->rgba());
        return found.size();
    };
    // Either attachment attribute counts as a picture, anywhere from the block formula to the end
    // of the text.
    auto hasAttachment = [&] {
        for (qsizetype position = formula; position < storage.length(); ++position)
            if (storage.attributedText().attributes(position).contains(Platform::TextAttribute::kelvoAttachment)
                || storage.attributedText().attributes(position).contains(Platform::TextAttribute::attachment))
                return true;
        return false;
    };
    // The window has no manual clock here, so the test waits for real, up to 10 seconds, with
    // events being processed meanwhile. Both conditions must hold at the same moment; on failure
    // the colours are counted once more for the message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colours() >= 3 && hasAttachment(); }, 10000))
        << colours() << " colours in the fence";

    if (const QString pictures = qEnvironmentVariable("KELVO_PICTURE_DIR"); !pictures.isEmpty())
        window.grab().save(pictures + u"/note-window.png"_qs);
}
