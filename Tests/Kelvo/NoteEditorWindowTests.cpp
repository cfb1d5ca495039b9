// The one-note window writes every edit back to disk, and a note it cannot
// read or write is never harmed.

#include <Kelvo/App/NoteEditorWindow.h>

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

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

    Kelvo::NoteEditorWindow window(noteAt(path));
    ASSERT_TRUE(window.load().has_value());
    EXPECT_EQ(window.editor().text(), "# Plan\n");
    EXPECT_FALSE(window.hasUnsavedChanges());
    window.show();
    ASSERT_TRUE(window.editor().focusEditor());

    window.editor().textView().setSelectedRange({7, 0});
    QTest::keyClicks(&window.editor().textView(), "Seeds");
    EXPECT_TRUE(window.hasUnsavedChanges());
    EXPECT_TRUE(window.isWindowModified());
    // The pause after typing writes the note.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(path) == "# Plan\nSeeds"; },
                                Kelvo::NoteEditorWindow::autosaveDelayMilliseconds * 5));
    EXPECT_FALSE(window.isWindowModified());

    // Ctrl+S writes at once, from inside the editor.
    QTest::keyClicks(&window.editor().textView(), "?");
    QTest::keyClick(&window.editor().textView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(path), "# Plan\nSeeds?");

    // Closing at once after typing still writes the last characters.
    QTest::keyClicks(&window.editor().textView(), "!");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(readFile(path), "# Plan\nSeeds?!");
}

TEST(NoteEditorWindow, ANewNoteIsCreatedOnlyWhenSomethingIsWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("New.md");
    {
        Kelvo::NoteEditorWindow window(noteAt(path));
        ASSERT_TRUE(window.load().has_value());
        EXPECT_TRUE(window.close());
    }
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
    ASSERT_TRUE(QDir().mkdir(path));

    Kelvo::NoteEditorWindow window(noteAt(path));
    EXPECT_FALSE(window.load().has_value());
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(NoteEditorWindow, AFailedWriteKeepsTheWindowOpenUnlessTheUserDiscards)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Locked/Note.md");
    Kelvo::NoteEditorWindow window(noteAt(path)); // its folder does not exist: every write fails
    ASSERT_TRUE(window.load().has_value());
    window.show();
    window.editor().setText("Precious");
    EXPECT_FALSE(window.save());
    EXPECT_TRUE(window.hasUnsavedChanges());

    QString asked;
    window.confirmDiscard = [&](const QString& message) {
        asked = message;
        return false;
    };
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(asked.contains("Note")) << asked.toStdString();
    EXPECT_EQ(window.editor().text(), "Precious");

    window.confirmDiscard = [](const QString&) { return true; };
    EXPECT_TRUE(window.close());
}
