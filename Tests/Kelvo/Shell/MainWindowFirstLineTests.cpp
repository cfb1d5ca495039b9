// A note's file name follows its first line in the window, and only a note's:
// any other file Kelvo opens keeps its name, a new note's title is replaced
// by what is typed, and markers alone never name a file.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Menus/MenuStateEnforcer.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;

class MainWindowFirstLineTest : public MainWindowTest {
protected:
    void autosave()
    {
        advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
        deliver();
        settle();
    }
    // The fixture's own defaults file left out.
    static QStringList filesIn(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        names.removeIf([](const QString& name) { return name.startsWith(u".defaults"); });
        return names;
    }
    // Ctrl+N through the window, wherever the keyboard is.
    void newNoteByKey()
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window.get(), Qt::Key_N, Qt::ControlModifier);
        settle();
    }
};

// Opened by path (as `kelvo FILE` does) or by a kelvo://open link, each file
// takes one key at the end of its first line and the autosave: only the note
// of the open folder takes the line as its name; every other file keeps its
// name and holds the key.
TEST_F(MainWindowFirstLineTest, OnlyANoteOfTheOpenFolderIsRenamedAfterItsFirstLine)
{
    QTemporaryDir elsewhere;
    showOnFolder();
    struct Row {
        QString name;
        QByteArray bytes;
        bool inWorkspace;
        QString renamedTo; // empty: keeps its name
    };
    const Row rows[] = {
        {"hosts", "127.0.0.1 localhost\n::1 localhost\n", false, {}},
        {"app.conf", "key = value\n", false, {}},
        {"config.json", "{\"key\": \"value\"}\n", false, {}},
        {".bashrc", "# ~/.bashrc: executed by bash(1) for non-login shells.\n", false, {}},
        {"Elsewhere.md", "# Garden\n\nbeds\n", false, {}},
        {"settings.json", "{\"a\": 1}\n", true, {}},
        {".hidden/Kept.md", "# Hidden garden\n", true, {}},
        {"Home.md", "# Garden\n\nbeds\n", true, "Gardenx.md"},
    };
    for (const bool byLink : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(qPrintable(row.name + (byLink ? " by link" : " by path")));
            const QString base = row.inWorkspace ? folder.path() : elsewhere.path();
            const QString file = base + u'/' + row.name;
            QDir().mkpath(QFileInfo(file).path());
            writeFile(file, row.bytes);
            const QStringList before = filesIn(QFileInfo(file).path());
            if (byLink) {
                state->openLink(QStringLiteral("kelvo://open?path=")
                                + QString::fromUtf8(QUrl::toPercentEncoding(file)));
            } else {
                state->openLaunchArguments({file});
            }
            settle();
            ASSERT_NE(textView(), nullptr);
            ASSERT_EQ(editorText(), QString::fromUtf8(row.bytes));
            textView()->setFocus();
            textView()->setSelectedRange({editorText().indexOf(u'\n'), 0});
            type("x");
            autosave();

            QString expected = QString::fromUtf8(row.bytes);
            expected.insert(expected.indexOf(u'\n'), u'x');
            if (row.renamedTo.isEmpty()) {
                EXPECT_EQ(readFile(file), expected);
                EXPECT_EQ(filesIn(QFileInfo(file).path()), before);
            } else {
                EXPECT_FALSE(QFile::exists(file));
                EXPECT_EQ(readFile(base + u'/' + row.renamedTo), expected);
                ASSERT_TRUE(state->activeDocument());
                EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), row.renamedTo);
            }
            ASSERT_TRUE(state->closeAll());
            QFile::remove(row.renamedTo.isEmpty() ? file : base + u'/' + row.renamedTo);
        }
    }
    EXPECT_FALSE(state->alert().has_value());
}

// Ctrl+N and typing: the words typed are the title, and the file takes them.
// A callout made on a fresh note leaves the name alone: its marker line is
// no title.
TEST_F(MainWindowFirstLineTest, ANewNoteTakesTheTypedTitleAndMarkersNeverNameIt)
{
    showOnFolder();
    newNoteByKey();
    ASSERT_NE(textView(), nullptr);
    ASSERT_TRUE(QFile::exists(path("Untitled.md")));
    // The keys go where the window sends them: the new note's editor.
    ASSERT_EQ(QApplication::focusWidget(), textView());
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    settle();
    EXPECT_EQ(editorText(), "# abc\n\n");
    autosave();
    EXPECT_EQ(readFile(path("abc.md")), "# abc\n\n");
    EXPECT_FALSE(QFile::exists(path("Untitled.md")));

    newNoteByKey();
    ASSERT_TRUE(QFile::exists(path("Untitled.md")));
    Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    QAction* callouts = Kelvo::MenuStateEnforcer::firstItem(QStringLiteral("Callout"), window->menuBar());
    ASSERT_TRUE(callouts && callouts->menu());
    QAction* note = nullptr;
    for (QAction* item : callouts->menu()->actions())
        if (item->text() == u"Note")
            note = item;
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isEnabled());
    note->trigger();
    settle();
    EXPECT_TRUE(editorText().startsWith(u"> [!NOTE]\n")) << qPrintable(editorText());
    autosave();
    EXPECT_EQ(readFile(path("Untitled.md")), editorText());
    EXPECT_EQ(filesIn(folder.path()).filter(QStringLiteral(".md")), (QStringList{"Untitled.md", "abc.md"}));
    EXPECT_FALSE(state->alert().has_value());
}

} // namespace
