// Which file a note's autosave writes after keys typed in the main window:
// the note's own, unless the keys changed the name its first line carries.
// Notes from other tools often open on a paragraph that is no name of
// theirs, and other notes link to them by the name they have.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <QtCore/QDir>

namespace {

using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

class WindowNoteNameTest : public KelvoWindowTest::MainWindowTest { };

TEST_F(WindowNoteNameTest, AutosaveRenamesANoteOnlyWhenItsFirstLineWasChanged)
{
    showOnFolder();
    struct Case {
        const char* what;
        QString name;
        QByteArray before;
        Qt::Key start; // with Ctrl
        Qt::Key then;  // without
        QString keys;
        QString savedAs;
        QString after;
    };
    const Case cases[] = {
        {"prose first, typed at the end", "Decisions.md", "A choice changes the flow.\n\nbody\n", Qt::Key_End,
         Qt::Key_unknown, "more", "Decisions.md", "A choice changes the flow.\n\nbody\nmore"},
        {"another heading first, typed below it", "Draft 3.md", "# Weekly plan\n\nbody\n", Qt::Key_End, Qt::Key_unknown,
         "x", "Draft 3.md", "# Weekly plan\n\nbody\nx"},
        {"prose first, typed into the first line", "Notes.md", "loose ends\nsecond\n", Qt::Key_Home, Qt::Key_unknown,
         "My ", "My loose ends.md", "My loose ends\nsecond\n"},
        {"the heading that is the name, made longer", "Plan.md", "# Plan\n\nbody\n", Qt::Key_Home, Qt::Key_End, "s",
         "Plans.md", "# Plans\n\nbody\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const QString linked = row.name.chopped(3);
        writeFile(path("Other.md"), "# Other\n\nsee [[" + linked.toUtf8() + "]]\n");
        state->workspace().rescan();
        Kelvo::OpenDocument* note = show(row.name, row.before);
        ASSERT_NE(note, nullptr);
        QTest::keyClick(textView(), row.start, Qt::ControlModifier);
        if (row.then != Qt::Key_unknown)
            QTest::keyClick(textView(), row.then);
        settle();
        type(row.keys);
        // Twice: a rename waits while a title in the first line is typed.
        for (int round = 0; round < 2; ++round) {
            runAutosave();
            deliver();
            settle();
        }
        EXPECT_EQ(note->url().lastPathComponent(), row.savedAs);
        EXPECT_EQ(readFile(path(row.savedAs)), row.after);
        if (row.savedAs == row.name)
            EXPECT_EQ(readFile(path("Other.md")), "# Other\n\nsee [[" + linked + "]]\n");
        else
            EXPECT_FALSE(QFile::exists(path(row.name)));
        ASSERT_TRUE(state->close(note));
        settle();
        for (const QString& file : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(path(file));
    }
}

} // namespace
