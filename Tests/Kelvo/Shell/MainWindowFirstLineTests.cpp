// A note's file name follows its first line in the window, and only a note's:
// any other file Kelvo opens keeps its name, a new note's title is replaced
// by what is typed, and markers alone never name a file.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/URLCommands/URLCommandController.h"
#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/Panels/FindBar.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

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
// name and holds the key. A link opens a note from elsewhere once the user
// agrees, and no other file, in the folder or elsewhere, at all.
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
                state->urlCommands().openLink(QStringLiteral("kelvo://open?path=")
                                              + QString::fromUtf8(QUrl::toPercentEncoding(file)));
                // Of the folder's files only its notes are listed: the rows
                // renamed after their first line.
                const bool listed = row.inWorkspace && !row.renamedTo.isEmpty();
                if (row.inWorkspace ? !listed : !row.name.endsWith(u".md")) {
                    settle();
                    EXPECT_EQ(state->activeDocument(), nullptr);
                    EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
                    EXPECT_EQ(readFile(file), QString::fromUtf8(row.bytes));
                    QFile::remove(file);
                    continue;
                }
                if (!row.inWorkspace) {
                    EXPECT_EQ(state->folderLinkQuestion().folder(), Platform::FileURL(file));
                    state->urlCommands().answerFolderQuestion(true);
                }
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
            ASSERT_TRUE(state->documentsController().closeAll());
            QFile::remove(row.renamedTo.isEmpty() ? file : base + u'/' + row.renamedTo);
        }
    }
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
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
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// Ctrl+Alt+D makes today's note and the keys typed at once go after its
// heading: the heading and so the file's name stay the day's, and the key
// again opens that same note.
TEST_F(MainWindowFirstLineTest, TodaysNoteTakesTheFirstKeysAfterItsHeading)
{
    showOnFolder();
    const auto today = state->dailyNotes().dailyNoteURL(state->dailyNotes().currentDate());
    ASSERT_TRUE(today.has_value());
    const QString heading = "# " + today->deletingPathExtension().lastPathComponent() + "\n\n";
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : window.get(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    settle();
    ASSERT_NE(textView(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), textView());
    QTest::keyClicks(QApplication::focusWidget(), "daily entry");
    settle();
    EXPECT_EQ(editorText(), heading + "daily entry");
    autosave();
    EXPECT_EQ(readFile(today->path()), heading + "daily entry");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_EQ(state->activeDocument()->url(), today->standardized());
    EXPECT_EQ(filesIn(today->deletingLastPathComponent().path()), QStringList{today->lastPathComponent()});
}

// Replace All is one undo step of its own, whichever way Undo comes (its
// key in the find bar, the Edit menu, its key in the note): the typing
// before it stays, and the name the replaced first line gave the file goes
// back with the text. Redo takes the same way and renames it again.
TEST_F(MainWindowFirstLineTest, ReplaceAllIsOneUndoStepAndItsRenameGoesBackWithIt)
{
    showOnFolder();
    const QString original = "# Lorem notes\n\nLorem ipsum, lorem dolor.\nLorem sit.\n";
    QString replaced = original;
    replaced.replace(QStringLiteral("Lorem"), QStringLiteral("LOREM"), Qt::CaseInsensitive);
    enum class Way { keyInTheBar, editMenu, keyInTheNote };
    const auto menuItem = [&](const QString& title) {
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
        return Kelvo::MenuStateEnforcer::firstItem(title, window->menuBar());
    };
    for (const Way way : {Way::keyInTheBar, Way::editMenu, Way::keyInTheNote}) {
        SCOPED_TRACE(int(way));
        writeFile(path("Lorem notes.md"), original.toUtf8());
        state->open(url("Lorem notes.md"), true);
        settle();
        ASSERT_NE(textView(), nullptr);
        textView()->setFocus();
        textView()->setSelectedRange({editorText().size(), 0});
        type("x"); // typing first: undone on its own, later
        const QString typed = original + u'x';

        QTest::keyClick(textView(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        settle();
        Kelvo::FindBarView& bar = *area().findBarView();
        ASSERT_FALSE(bar.replaceRow()->isHidden());
        bar.queryField()->selectAll();
        QTest::keyClicks(bar.queryField(), "Lorem");
        bar.replaceField()->setFocus();
        bar.replaceField()->selectAll();
        QTest::keyClicks(bar.replaceField(), "LOREM");
        settle();
        QTest::mouseClick(bar.replaceAllButton(), Qt::LeftButton);
        settle();
        ASSERT_EQ(editorText(), replaced + u'x');
        EXPECT_EQ(state->statusLine().message(), QStringLiteral("4 matches found"));
        autosave();
        EXPECT_EQ(readFile(path("LOREM notes.md")), replaced + u'x');
        EXPECT_FALSE(QFile::exists(path("Lorem notes.md")));

        switch (way) {
        case Way::keyInTheBar:
            ASSERT_TRUE(bar.replaceField()->hasFocus());
            QTest::keyClick(bar.replaceField(), Qt::Key_Z, Qt::ControlModifier);
            break;
        case Way::editMenu: {
            QAction* undo = menuItem(QStringLiteral("Undo"));
            ASSERT_TRUE(undo && undo->isEnabled());
            undo->trigger();
            break;
        }
        case Way::keyInTheNote:
            QTest::mouseClick(textView()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
            ASSERT_TRUE(textView()->hasFocus());
            QTest::keyClick(textView(), Qt::Key_Z, Qt::ControlModifier);
            break;
        }
        settle();
        EXPECT_EQ(editorText(), typed) << "the replacement alone is undone";
        autosave();
        EXPECT_EQ(readFile(path("Lorem notes.md")), typed);
        EXPECT_FALSE(QFile::exists(path("LOREM notes.md")));

        if (way == Way::editMenu) {
            QAction* redo = menuItem(QStringLiteral("Redo"));
            ASSERT_TRUE(redo && redo->isEnabled());
            redo->trigger();
        } else {
            QWidget* focused = way == Way::keyInTheBar ? static_cast<QWidget*>(bar.replaceField()) : textView();
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
        settle();
        EXPECT_EQ(editorText(), replaced + u'x');
        autosave();
        EXPECT_EQ(readFile(path("LOREM notes.md")), replaced + u'x');
        EXPECT_FALSE(QFile::exists(path("Lorem notes.md")));

        // Typed in again, the bar's field has its own undo back.
        QTest::keyClicks(bar.replaceField(), "!");
        QTest::keyClick(bar.replaceField(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(editorText(), replaced + u'x');

        state->find().setFindVisible(false);
        ASSERT_TRUE(state->documentsController().closeAll());
        QFile::remove(path("LOREM notes.md"));
    }
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// A click on a note's row opens it and leaves the keys with the tree: Delete
// and Backspace there change no note and name no file. Return, or a double
// click, hands the keys to the note's editor.
TEST_F(MainWindowFirstLineTest, AClickInTheTreeKeepsTheKeysReturnOrADoubleClickGivesThemToTheNote)
{
    writeFile(path("Alpha.md"), "# Alpha\n\nbody\n");
    writeFile(path("Beta.md"), "# Beta\n\nbody\n");
    showOnFolder();
    Kelvo::SidebarTreeView& tree = window->screen().sidebar().tree();
    const auto rowPoint = [&](const QString& name) {
        const QList<Kelvo::SidebarTreeRow>& rows = tree.treeModel().rows();
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].node.url.lastPathComponent() == name)
                return QPoint(80, tree.visualRect(tree.treeModel().index(row)).center().y());
        ADD_FAILURE() << "no row " << name.toStdString();
        return QPoint();
    };
    enum class How { click, clickThenReturn, doubleClick };
    const struct {
        const char* what;
        QString note;
        How how;
        bool editorTakesKeys;
    } cases[] = {
        {"a click", "Alpha.md", How::click, false},
        {"a click, then Return", "Beta.md", How::clickThenReturn, true},
        {"a click again", "Alpha.md", How::click, false},
        {"a double click", "Beta.md", How::doubleClick, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString before = readFile(path(row.note));
        const QPoint point = rowPoint(row.note);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, point);
        if (row.how == How::doubleClick) {
            // The second press of a double click comes as a double click.
            QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, point);
        }
        settle();
        if (row.how == How::clickThenReturn) {
            ASSERT_EQ(QApplication::focusWidget(), &tree);
            QTest::keyClick(&tree, Qt::Key_Return);
            settle();
        }
        ASSERT_NE(state->activeDocument(), nullptr);
        EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), row.note);
        ASSERT_NE(textView(), nullptr);
        if (!row.editorTakesKeys) {
            EXPECT_EQ(QApplication::focusWidget(), &tree);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            settle();
            autosave();
            EXPECT_EQ(editorText(), before);
            EXPECT_EQ(readFile(path(row.note)), before);
            EXPECT_EQ(filesIn(folder.path()).filter(QStringLiteral(".md")), (QStringList{"Alpha.md", "Beta.md"}));
        } else {
            EXPECT_EQ(QApplication::focusWidget(), textView());
            QTest::keyClicks(QApplication::focusWidget(), "x");
            settle();
            EXPECT_EQ(editorText().count(u'x'), before.count(u'x') + 1) << "the key reached the note";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            settle();
            EXPECT_EQ(editorText(), before);
        }
    }

    // A click on the row of the note already shown keeps the keys in the
    // tree, and leaves nothing behind: opened again later (as Open Quickly
    // does), the note's editor takes the keys.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rowPoint("Beta.md"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), &tree);
    ASSERT_TRUE(state->documentsController().closeAll());
    settle();
    ASSERT_NE(state->open(url("Beta.md"), true), nullptr);
    settle();
    ASSERT_NE(textView(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == textView(); }));
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// A title another note has: the number goes to the file name alone. The
// text stays as typed, the keys typed after the pause land where the caret
// is, a later save keeps the numbered name, and the next title renames the
// file again.
TEST_F(MainWindowFirstLineTest, ATitleClashNumbersTheFileAloneAndTypingGoesOn)
{
    writeFile(path("Ideas.md"), "# Ideas\n\nother\n");
    showOnFolder();
    show("Draft.md", "# Draft\n\nbody\n");
    textView()->setSelectedRange({2, 5});
    type("Ideas");
    autosave();
    EXPECT_EQ(editorText(), "# Ideas\n\nbody\n");
    EXPECT_EQ(readFile(path("Ideas 2.md")), "# Ideas\n\nbody\n");
    EXPECT_EQ(readFile(path("Ideas.md")), "# Ideas\n\nother\n");
    EXPECT_FALSE(QFile::exists(path("Draft.md")));

    // A change elsewhere in the note: still "Ideas 2", never "Ideas 3".
    textView()->setSelectedRange({editorText().size(), 0});
    type("more");
    autosave();
    EXPECT_EQ(readFile(path("Ideas 2.md")), "# Ideas\n\nbody\nmore");
    EXPECT_FALSE(QFile::exists(path("Ideas 3.md")));

    textView()->setSelectedRange({7, 0});
    type(" for the gym");
    EXPECT_EQ(editorText(), "# Ideas for the gym\n\nbody\nmore");
    autosave();
    EXPECT_EQ(readFile(path("Ideas for the gym.md")), "# Ideas for the gym\n\nbody\nmore");
    EXPECT_FALSE(QFile::exists(path("Ideas 2.md")));
    EXPECT_EQ(readFile(path("Ideas.md")), "# Ideas\n\nother\n");
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// While the caret is in the first line and the typing there has not paused
// for the autosave delay, the file keeps its name: a write that comes back
// and asks to write the newer text again leaves the rename to the pause.
TEST_F(MainWindowFirstLineTest, NoRenameWhileTheTitleIsBeingTyped)
{
    showOnFolder();
    show("Plan.md", "# Plan\n\nbody\n");
    latch->hold();
    type("!");
    advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
    ASSERT_TRUE(latch->waitUntilEntered(1)); // the autosave's write, held on its way
    type("?");
    advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
    ASSERT_TRUE(state->documentsController().isWriteAgainRequested(state->activeDocument()->id()));

    textView()->setSelectedRange({6, 0});
    type("s");
    advance(Kelvo::AppState::textSettleDelay);
    latch->release();
    deliver(); // the write lands and asks for the next one at once
    settle();
    EXPECT_EQ(editorText(), "# Plans\n\nbody\n!?");
    EXPECT_TRUE(QFile::exists(path("Plan.md")));
    EXPECT_FALSE(QFile::exists(path("Plans.md"))) << "renamed while the title was typed";

    advance(state->settings().autoSaveDelay());
    deliver();
    settle();
    EXPECT_EQ(readFile(path("Plans.md")), "# Plans\n\nbody\n!?");
    EXPECT_FALSE(QFile::exists(path("Plan.md")));
    EXPECT_EQ(editorText(), "# Plans\n\nbody\n!?");
}

// The first line is read apart from the rest of the note, however far its
// name lies: here past the first few hundred characters, after leading
// spaces. Keys typed at its end, a key every 0.1 s past the autosave's
// time, keep the file's name; the pause after them gives it the name.
TEST_F(MainWindowFirstLineTest, ALongFirstLineNamesTheFileAfterTheTypingThere)
{
    showOnFolder();
    const QByteArray spaces(300, ' ');
    show("Note.md", spaces + "Plan\nbody\n");
    textView()->setSelectedRange({304, 0});
    type("s");
    advance(Kelvo::AppState::textSettleDelay);
    for (int key = 0; key < 25; ++key) {
        advance(0.1);
        type(" ");
    }
    deliver();
    settle();
    EXPECT_TRUE(QFile::exists(path("Note.md")));
    EXPECT_FALSE(QFile::exists(path("Plans.md"))) << "renamed while the first line was typed";

    autosave();
    const QByteArray written = spaces + "Plans" + QByteArray(25, ' ') + "\nbody\n";
    EXPECT_EQ(readFile(path("Plans.md")), written);
    EXPECT_FALSE(QFile::exists(path("Note.md")));
    EXPECT_EQ(editorText(), QString::fromUtf8(written));
}

} // namespace
