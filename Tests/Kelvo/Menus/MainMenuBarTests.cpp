/*
 * Triggers the items of the main menu bar and checks what they do to the application state, the
 * editor text, the clipboard and the files. A test first calls install() to put up the bar, then
 * finds items by their visible title. Titles and enabled states follow the state, so tests call
 * showMenus() after opening a workspace or toggling a view and before they look at them again.
 * Items that edit text also need openEditor(), which attaches a live editor to the state.
 */
#include "Kelvo/Menus/MenuTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/Shell/BuiltViews.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>
#include <MarkdownEngine/Pasteboard/MarkdownTableCopy.h>

#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace KelvoMenuTest;
namespace C = MarkdownEngine::MarkdownEditorCommands;

namespace {

// Walks the menus depth first. An item that opens a submenu is listed too, just before the items
// inside it.
QList<QAction*> allItems(const QList<QAction*>& items)
{
    QList<QAction*> result;
    for (QAction* action : items) {
        if (action->isSeparator())
            continue;
        result << action;
        if (action->menu())
            result << allItems(action->menu()->actions());
    }
    return result;
}

class MainMenuBarTest : public MenuBarTest {
protected:
    // The fixture note in a live editor that the state's handle points at.
    void openEditor(const QString& text)
    {
        openLocalWorkspace();
        OpenDocument* document = openNote("fixture.md", text.toUtf8());
        ASSERT_NE(document, nullptr);
        editor = std::make_unique<MarkdownEngine::MarkdownEditorView>(state->configuration(document), document->id());
        editor->setText(text);
        state->editor().attach(editor.get());
        // Comes last, so that the items are brought up to date with the note and the editor just
        // attached.
        showMenus();
    }
    // Valid only after openEditor() has created the editor.
    MarkdownEngine::MarkdownTextView& textView() { return editor->textView(); }

    using OpenDocument = Kelvo::OpenDocument;
    // Owned here, while the state is handed a plain pointer. Each call of openEditor() replaces
    // it.
    std::unique_ptr<MarkdownEngine::MarkdownEditorView> editor;
};

TEST_F(MainMenuBarTest, NoKeySequenceIsUsedTwice)
{
    install();
    QHash<QKeySequence, QString> owners;
    int shortcuts = 0;
    for (QAction* action : allItems(bar->menuBar()->actions())) {
        // Goes through all sequences of an item, not just its main one, so a clash with an
        // alternative is found too.
        for (const QKeySequence& sequence : action->shortcuts()) {
            ++shortcuts;
            EXPECT_FALSE(owners.contains(sequence))
                << sequence.toString().toStdString() << ": " << owners.value(sequence).toStdString() << " and "
                << Kelvo::plainTitle(*action).toStdString();
            owners.insert(sequence, Kelvo::plainTitle(*action));
        }
    }
    // Shows that the walk really reached the shortcuts; an empty menu bar would otherwise pass.
    EXPECT_GT(shortcuts, 50);
    // The remap table: Command is Ctrl, Option Alt, Control Meta.
    EXPECT_EQ(item("Body")->shortcut(), QKeySequence(Qt::META | Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(item("Actual Size")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(item("Move Line Up")->shortcut(), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Up));
    EXPECT_EQ(item("Find and Replace…")->shortcut(), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_F));
}

// Every shortcut, pressed in the main window and in a second window, fires
// its item exactly when the item is enabled.
TEST_F(MainMenuBarTest, EveryShortcutReachesItsItemFromBothWindowsUnlessDisabled)
{
    install();
    QMainWindow noteWindow;
    noteWindow.resize(300, 200);
    noteWindow.show();
    // The round without a note has to come first, because the editor opened for the second round
    // stays attached.
    for (const bool withNote : {false, true}) {
        SCOPED_TRACE(withNote ? "with a note" : "without a note");
        if (withNote)
            openEditor(QStringLiteral("# Title\n\nSome text\n"));
        showMenus();
        int fired = 0, refused = 0;
        // The second window is a bare one on which this test has not yet called shareShortcuts(),
        // so here its keys must reach the items without that call.
        for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&noteWindow)}) {
            // New notes rebuild "Open Recent" on the way: its old items go.
            QList<QPointer<QAction>> items;
            for (QAction* action : allItems(bar->menuBar()->actions()))
                items << action;
            for (const QPointer<QAction>& action : items) {
                // The pointer turns null when its action is deleted, which an earlier key press in
                // this loop can cause.
                if (!action || action->shortcut().isEmpty())
                    continue;
                // "Close" may close a window, and quitting ends the run.
                const QString title = Kelvo::plainTitle(*action);
                if (title == QStringLiteral("Close") || title == QStringLiteral("Quit Kelvo"))
                    continue;
                target->activateWindow();
                // Activation is not immediate, and a shortcut is matched against the active
                // window, so a key sent too early could miss its item.
                ASSERT_TRUE(QTest::qWaitForWindowActive(target));
                // Read before the key press, since the item may change its own enabled state when
                // it runs.
                const bool enabled = action->isEnabled();
                QSignalSpy triggered(action, &QAction::triggered);
                // Presses the first key combination only, so each shortcut is taken to be a single
                // one.
                const QKeyCombination combination = action->shortcut()[0];
                QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
                EXPECT_EQ(triggered.size(), enabled ? 1 : 0) << title.toStdString();
                (enabled ? fired : refused) += 1;
                // Leave no modal panel or toggled state in the way of the next key.
                state->quickOpen().close();
                settle();
            }
        }
        EXPECT_GT(fired, 10);
        // Without a note more than ten presses must be refused over both windows; with a note at
        // least one must still be.
        EXPECT_GT(refused, withNote ? 0 : 10);
    }

    // With the main window hidden the note window still takes the keys it shares.
    bar->shareShortcuts(noteWindow);
    window->hide();
    noteWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&noteWindow));
    // Compares with the value before the press, so the check holds whether the sidebar starts
    // shown or hidden.
    const bool sidebar = state->settings().showsSidebar();
    QTest::keyClick(&noteWindow, Qt::Key_1, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_NE(state->settings().showsSidebar(), sidebar);
}

// Runs each editing command directly on the same text and selection and expects the menu item to
// give the same result. This checks that an item is tied to the right command with the right
// values, not the command itself.
TEST_F(MainMenuBarTest, FormatItemsChangeTheTextAsTheEditingCommandsDo)
{
    struct Case {
        const char* item;
        QString text;
        Platform::TextRange selection;
        MarkdownEngine::MarkdownEditorCommand command;
    };
    // Selections are a start and a length: {6, 5} is "world". The opening span tag is 28
    // characters long, so {28, 5} selects "Hello" inside it.
    const QList<Case> cases = {
        {"Bold", "Hello world\n", {6, 5}, C::Bold{}},
        {"Heading 2", "Hello world\n", {2, 0}, C::Heading{2}},
        {"Insert Table", "Hello\n", {5, 0}, C::Table{3, 3}},
        {"Green", "Hello world\n", {0, 5}, C::TextColor{QStringLiteral("#30A46C")}},
        {"Remove Color", "<span style=\"color:#30A46C\">Hello</span> world\n", {28, 5}, C::TextColor{std::nullopt}},
        {"YAML Front Matter", "Hello\n", {0, 0}, C::FrontMatter{QStringLiteral("title")}},
    };
    install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        openEditor(c.text);
        textView().setSelectedRange(c.selection);
        const auto expected = MarkdownEngine::MarkdownEditingCommands::edit(c.command, c.text, c.selection,
                                                                            state->configuration().inlinePlaceholder);
        ASSERT_TRUE(expected);
        QAction* action = item(QString::fromUtf8(c.item));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(textView().text(), expected->text);
        // Without this, an item that does nothing would pass whenever the command changes nothing
        // either.
        EXPECT_NE(textView().text(), c.text);
    }
}

TEST_F(MainMenuBarTest, CopyTableAsCSVFillsTheClipboardOnlyInATable)
{
    install();
    // A known text to start from, so that an item that does nothing can be told from one that
    // clears the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    openEditor(QStringLiteral("Intro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    textView().setSelectedRange({0, 0}); // outside the table
    item("CSV")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // "Intro" and its two line breaks take offsets 0 to 6 and the table starts at 7, so 9 is the
    // "a" in the first cell.
    textView().setSelectedRange({9, 0});
    item("CSV")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              MarkdownEngine::MarkdownEditingCommands::tableClipboard(textView().text(), {9, 0},
                                                                      MarkdownEngine::MarkdownTableCopyFormat::csv)
                  .value_or(QString()));
    // The comparison above would also hold if both sides were empty; this makes sure a row was
    // copied.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("1,2")));
}

// The step from 29 to 30 is silent; a step past either end leaves the size alone and beeps. The
// count of beeps runs on through the test, and the return to 15 adds none.
TEST_F(MainMenuBarTest, ZoomClampsAtTenAndThirtyWithABeep)
{
    install();
    state->settings().setFontSize(29);
    item("Zoom In")->trigger();
    EXPECT_EQ(state->settings().fontSize(), 30);
    EXPECT_EQ(beeps, 0);
    item("Zoom In")->trigger();
    EXPECT_EQ(state->settings().fontSize(), 30);
    EXPECT_EQ(beeps, 1);
    state->settings().setFontSize(10);
    item("Zoom Out")->trigger();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(state->settings().fontSize(), 10);
    item("Actual Size")->trigger();
    EXPECT_EQ(state->settings().fontSize(), 15);
    EXPECT_EQ(beeps, 2);
}

TEST_F(MainMenuBarTest, QuitWithQuickOpenShowingQuitsOnceAfterTheDelay)
{
    install();
    state->quickOpen().show();
    ASSERT_TRUE(state->quickOpen().isVisible());
    item("Quit Kelvo")->trigger();
    item("Quit Kelvo")->trigger();
    EXPECT_FALSE(state->quickOpen().isVisible());
    // The two advances add up to 0.29 and then 0.31, so the quit has to fall between them. The
    // last advance shows that the second request did not schedule another one.
    advance(0.29);
    EXPECT_EQ(terminations, 0);
    advance(0.02);
    EXPECT_EQ(terminations, 1);
    advance(1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(MainMenuBarTest, ViewItemsNameWhatTheyWillDoAndRequestsAreRaised)
{
    install();
    showMenus();
    ASSERT_TRUE(state->settings().showsSidebar());
    EXPECT_NE(item("Hide Sidebar"), nullptr);
    item("Hide Sidebar")->trigger();
    showMenus();
    EXPECT_FALSE(state->settings().showsSidebar());
    EXPECT_NE(item("Show Sidebar"), nullptr);

    item("Word Count")->trigger();
    showMenus();
    EXPECT_EQ(item("Word Count")->isChecked(), state->settings().wordCountVisible());

    // Items of views not drawn yet raise nothing until their view lands.
    item("Settings…")->trigger();
    // Triggered twice because the ID counts requests: a built settings window gives 2, where a
    // plain flag could not tell two requests from one.
    item("Settings…")->trigger();
    EXPECT_EQ(state->settingsRequestID(), Kelvo::isBuilt(Kelvo::View::settingsWindow) ? 2 : 0);

    item("Find and Replace…")->trigger();
    // Follows the replace item on purpose: plain find must leave the replace part hidden even
    // though it was just asked for.
    item("Find…")->trigger();
    EXPECT_EQ(state->find().isFindVisible(), Kelvo::isBuilt(Kelvo::View::findBar));
    EXPECT_FALSE(state->find().isReplaceVisible());
}

TEST_F(MainMenuBarTest, ImportCopiesTheChosenFilesIntoTheWorkspace)
{
    QTemporaryDir outside;
    KelvoStateTest::writeFile(outside.filePath("brought.md"), "# Brought\n");
    // Captured by reference, so the test can change the answer of the file chooser after
    // install(). While it is empty the chooser acts as cancelled.
    std::optional<QList<Platform::FileURL>> chosen;
    install({.chooseImportFiles = [&] { return chosen; }});
    showMenus();
    EXPECT_FALSE(item("Import Files…")->isEnabled());
    openLocalWorkspace();
    showMenus();
    ASSERT_TRUE(item("Import Files…")->isEnabled());
    item("Import Files…")->trigger(); // cancelled
    EXPECT_FALSE(QFile::exists(path("brought.md")));
    chosen = QList<Platform::FileURL>{Platform::FileURL::fromPath(outside.filePath("brought.md"))};
    item("Import Files…")->trigger();
    EXPECT_TRUE(QFile::exists(path("brought.md")));
}

} // namespace
