// The main window and its screen: columns, requests, notifications, the
// rename sheet, alerts and drops, over a state on a manual clock.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Documents/DocumentsController.h>
#include <Kelvo/URLCommands/URLCommandController.h>
#include <Kelvo/DiskSync/DiskSyncController.h>

#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceSession.h>
#include <Editor/Rendering/RenderClient.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/EditorHost/EditorHost.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/GraphViews/LocalGraphPanel.h>
#include <Kelvo/QuickOpen/QuickOpenPanel.h>
#include <Kelvo/SideColumn/SideColumn.h>
#include <Kelvo/TemplatePicker/TemplatePickerPanel.h>
#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/Shell/WorkspaceScreen.h>
#include <Kelvo/Sidebar/SidebarDrop.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Kelvo/Shell/AppDelegate.h>
#include <Kelvo/Shell/AppNotifications.h>

#include <sys/stat.h>

#include <map>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Kelvo::AppDelegate;
using Columns = Kelvo::WorkspaceScreen::Columns;

// Drives the real main window over the base fixture's application state, using widget calls, key
// and drop events, posted notifications and launch links, then checks the state, the widgets and
// the files on disk. AppDelegate keeps its hooks in static members, so the fixture sets them up
// and clears them around each test. Much of the screen's work happens on a later turn of the event
// loop, so tests call settle() or wait for a condition before they look. A derived fixture sends
// keys to the native window and compares the whole set of saved notes, for the tests about
// switching and saving notes.
class ScreenTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the window is built on the state it makes.
        AppStateTest::SetUp();
        AppDelegate::reset();
        // An empty function replaces the real end of the application, so a test can close the
        // window and still inspect the folder afterwards.
        AppDelegate::endApplication = [] {};
        window = std::make_unique<Kelvo::MainWindow>(*state);
    }
    void TearDown() override
    {
        window.reset();
        AppDelegate::reset();
        // A test may leave a lambda here that captured its local variables by reference. Those are
        // gone by now, so the hook is cleared before another test could run it.
        AppDelegate::applyLink = nullptr;
        AppDelegate::endApplication = nullptr;
    }

    void configure(Kelvo::AppState::Environment& environment) override
    {
        // The member is read at the moment the state is made. A test that wants the later opening
        // has to set it before it calls make(), as the launch test below does.
        environment.opensSessionFolderLater = opensSessionFolderLater;
    }

    Kelvo::WorkspaceScreen& screen() const { return window->screen(); }
    // Delivers the events already posted, queued signal calls among them, and returns at once. It
    // does not wait for timers or for a paint, so tests that depend on those use qWaitFor or a
    // signal spy.
    void settle() { QCoreApplication::sendPostedEvents(); }

    bool opensSessionFolderLater = false;
    std::unique_ptr<Kelvo::MainWindow> window;
};

TEST_F(ScreenTest, TheSidebarShowsExactlyWhenTheSettingIsOnAndFocusModeOff)
{
    window->show();
    auto& settings = state->settings();
    // The pairs cover the four combinations and end on the first one again, so the sidebar must
    // also come back after being hidden. For example, shows = true with focus = true gives
    // expected = false, which means the detail column alone.
    for (const auto& [shows, focus] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, false},
                                       std::pair{false, true}, std::pair{true, false}}) {
        settings.setShowsSidebar(shows);
        settings.setFocusMode(focus);
        const bool expected = shows && !focus;
        EXPECT_EQ(screen().columns() == Columns::all, expected) << shows << focus;
        EXPECT_EQ(screen().sidebar().isVisible(), expected) << shows << focus;
    }

    // The user's own hide and show of the sidebar moves the setting.
    screen().setColumns(Columns::detailOnly);
    // setColumns() works in both directions: the setting drives the columns in the loop above, and
    // here the columns drive the setting.
    EXPECT_FALSE(settings.showsSidebar());
    screen().setColumns(Columns::all);
    EXPECT_TRUE(settings.showsSidebar());
    EXPECT_TRUE(screen().sidebar().isVisible());

    // In focus mode the sidebar snaps back and the setting stays.
    settings.setFocusMode(true);
    screen().setColumns(Columns::all);
    EXPECT_EQ(screen().columns(), Columns::detailOnly);
    EXPECT_FALSE(screen().sidebar().isVisible());
    EXPECT_TRUE(settings.showsSidebar());
    // Leaving focus mode is enough to bring the sidebar back, because the setting stayed true the
    // whole time.
    settings.setFocusMode(false);
    EXPECT_TRUE(screen().sidebar().isVisible());
}

// A request is a value set on the state and consumed by the screen. It must be consumed even when
// there is nothing to export or print, or it would still be pending when a note opens later.
TEST_F(ScreenTest, RequestsAreClearedAlsoWithoutANote)
{
    // The commands run: no dialog answers, and no helper can start.
    state->actions().saveDialog = std::make_shared<Kelvo::ExportSaveDialog>();
    // The actions keep just the address of this client, so it is declared outside the loop and
    // outlives the requests made in it.
    Editor::RenderClient absent(path("no-helper"), Platform::mainScheduler());
    state->actions().renderClient = &absent;
    // The pass without a note has to come first, since the note opened in the second pass stays
    // open.
    for (const bool withNote : {false, true}) {
        SCOPED_TRACE(withNote ? "with a note" : "without a note");
        if (withNote) {
            ASSERT_NE(openNote("Plan.md", "# Plan\n"), nullptr);
        }
        state->setExportRequested(Kelvo::ExportKind::pdf);
        // Read back directly after the setter with no event turn between, so the request must be
        // handled and cleared inside the set call itself.
        EXPECT_EQ(state->exportRequested(), std::nullopt);
        state->setPrintRequested(true);
        EXPECT_FALSE(state->printRequested());
        // Asked a second time to show that a cleared request can be raised again.
        state->setPrintRequested(true);
        EXPECT_FALSE(state->printRequested());
        EXPECT_EQ(state->actions().fileURL.has_value(), withNote);
    }
    EXPECT_EQ(state->actions().fileURL->path(), path("Plan.md"));
    EXPECT_EQ(state->actions().proxy, &state->editor());
}

// The same notification is posted twice, first with no active note and then with one, so the
// difference in outcome comes from the open note alone.
TEST_F(ScreenTest, RenameShowsTheOpenNotesNameAndCancelChangesNothing)
{
    window->show();
    Kelvo::AppNotifications::postRename();
    settle();
    EXPECT_EQ(screen().renameSheet(), nullptr) << "no open note: nothing to rename";

    ASSERT_NE(openNote("Plan.md", "# Plan\n"), nullptr);
    Kelvo::AppNotifications::postRename();
    settle();
    Kelvo::RenameSheet* sheet = screen().renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The field offers the name without its extension, while the rename target below keeps the
    // full path.
    EXPECT_EQ(sheet->field().text(), "Plan");
    EXPECT_EQ(screen().renameTarget()->path(), path("Plan.md"));

    QTest::keyClick(sheet, Qt::Key_Escape);
    // The target marks a rename in progress. Cancelling has to empty it as well as leave the file
    // under its old name.
    EXPECT_FALSE(screen().renameTarget().has_value());
    EXPECT_TRUE(QFile::exists(path("Plan.md")));
}

// A name no file can take keeps the sheet open with the reason and the text
// as typed, and renames nothing; a good name then closes it and renames.
TEST_F(ScreenTest, ANameNoFileCanTakeKeepsTheSheetOpenWithItsReason)
{
    window->show();
    ASSERT_NE(openNote("Plan.md", "# Plan\n"), nullptr);
    screen().beginRename(url("Plan.md"), "Plan");
    Kelvo::RenameSheet* sheet = screen().renameSheet();
    ASSERT_NE(sheet, nullptr);
    // Each name is refused for a different reason: it is empty, has a colon, has a slash, or
    // starts with a dot. The same sheet takes them one after another, so a refusal must leave it
    // ready for the next try.
    for (const QString typed : {"", "Q1: Plan", "a/b", ".hidden"}) {
        SCOPED_TRACE(qPrintable(typed));
        sheet->field().setText(typed);
        QTest::keyClick(&sheet->field(), Qt::Key_Return);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->field().text(), typed);
        EXPECT_EQ(sheet->refusal().text(), "Choose a visible file or folder name without / or :.");
        EXPECT_FALSE(sheet->refusal().isHidden());
        EXPECT_EQ(screen().renameTarget()->path(), path("Plan.md"));
        // The reason belongs to the sheet alone. An application alert on top of it would tell the
        // user the same thing twice.
        EXPECT_FALSE(state->pendingAlert().alert().has_value());
        EXPECT_TRUE(QFile::exists(path("Plan.md")));
    }
    // The field still holds ".hidden" from the last round. With the text selected, the first typed
    // key replaces it, so the name becomes "Goal" and not ".hiddenGoal".
    sheet->field().selectAll();
    QTest::keyClicks(&sheet->field(), "Goal");
    EXPECT_TRUE(sheet->refusal().isHidden()) << "an edit takes the reason away";
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet closes before the rename has to be complete on disk. Finishing the moves in flight
    // and delivering posted events makes the two file checks below reliable.
    state->linkMaintenance().finishMovesInFlight();
    settle();
    EXPECT_TRUE(QFile::exists(path("Goal.md")));
    EXPECT_FALSE(QFile::exists(path("Plan.md")));
}

// Tests the sheet without the screen. The callback given to it plays the owner, which records the
// text it receives and decides whether the sheet may close.
TEST(RenameSheet, ReturnAndTheButtonCommitTheTextAsItIsCancelDoesNot)
{
    struct Case {
        const char* name;
        QString typed;
        std::function<void(Kelvo::RenameSheet&)> act;
        // Tells a callback that never ran (nullopt, the cancel row) from one that ran with an
        // empty text (the rename button row). A plain QString could not keep the two apart.
        std::optional<QString> committed;
    };
    // Returns a function that looks the button up by its visible text when it is called, because
    // the sheet of each row does not exist yet while the table is built.
    const auto clickButton = [](const QString& title) {
        return [title](Kelvo::RenameSheet& sheet) {
            for (auto* button : sheet.findChildren<QAbstractButton*>())
                if (button->text() == title)
                    button->click();
        };
    };
    const auto pressReturn = [](Kelvo::RenameSheet& sheet) { QTest::keyClick(&sheet.field(), Qt::Key_Return); };
    const Case cases[] = {
        {"return", "  Seeds ", pressReturn, QString("  Seeds ")},
        {"rename button", "", clickButton("Rename"), QString()},
        {"cancel", "Seeds", clickButton("Cancel"), std::nullopt},
        {"refused by the owner", "No", pressReturn, QString("No")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.show();
        std::optional<QString> committed;
        // The window is the sheet's parent and deletes it at the end of the row. The callback
        // returns nullopt to accept the name, which closes the sheet, or a reason, which keeps it
        // open and is shown in it.
        auto* sheet = new Kelvo::RenameSheet(
            "Plan",
            [&](const QString& name) -> std::optional<QString> {
                committed = name;
                return name == "No" ? std::optional<QString>("Not that one.") : std::nullopt;
            },
            &window);
        EXPECT_EQ(sheet->field().text(), "Plan");
        EXPECT_TRUE(sheet->refusal().isHidden());
        sheet->open();
        sheet->field().setText(row.typed);
        row.act(*sheet);
        // The first row types "  Seeds " and gets the same text back with its spaces, so the sheet
        // passes on what was typed and leaves any trimming to the owner.
        EXPECT_EQ(committed, row.committed);
        const bool refused = row.typed == "No";
        EXPECT_EQ(sheet->isVisible(), refused);
        EXPECT_EQ(sheet->field().text(), row.typed);
        EXPECT_EQ(sheet->refusal().isHidden(), !refused);
        if (refused) {
            EXPECT_EQ(sheet->refusal().text(), "Not that one.");
        }
    }
}

// The notifications arrive through posted events, so each one is followed by settle(). The order
// matters: the empty URL is tried while no folder is open, where opening anything would show.
TEST_F(ScreenTest, OpenDocumentNotificationsOpenFoldersAndNotes)
{
    window->show();
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    KelvoStateTest::writeFile(path("Notes/Plan.md"), "# Plan\n");

    Kelvo::AppNotifications::postOpenDocument(QUrl());
    settle();
    EXPECT_FALSE(state->workspace().root().has_value());

    Kelvo::AppNotifications::postOpenDocument(QUrl::fromLocalFile(path("Notes")));
    settle();
    ASSERT_TRUE(state->workspace().root().has_value());
    // The root's path may end in a slash, which cleanPath() removes before the comparison.
    EXPECT_EQ(QDir::cleanPath(state->workspace().root()->path()), path("Notes"));

    Kelvo::AppNotifications::postOpenDocument(QUrl::fromLocalFile(path("Notes/Plan.md")));
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), path("Notes/Plan.md"));
}

// Links that arrive before the window is shown are held, and must be applied after the launch's
// own note is open, so that a link acts on that note.
TEST_F(ScreenTest, LaunchArgumentsOpenBeforeTheQueuedLinksApply)
{
    KelvoStateTest::writeFile(path("Plan.md"), "# Plan\n");
    AppDelegate::launchURLs = {QUrl::fromLocalFile(path("Plan.md"))};
    QStringList seen;
    AppDelegate::applyLink = [&](Kelvo::AppState& target, const QUrl& link) {
        const auto* active = target.activeDocument();
        seen << link.toString() + " after " + (active ? active->url().lastPathComponent() : QString("nothing"));
    };
    AppDelegate::open({QUrl("kelvo://daily"), QUrl("kelvo://graph")});
    EXPECT_TRUE(seen.isEmpty());

    window->show();
    EXPECT_EQ(AppDelegate::appState, state.get());
    // The launch's notes open once the window has painted.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList({"kelvo://daily after Plan.md", "kelvo://graph after Plan.md"}));
    window->hide();
    window->show(); // shown again: nothing is applied twice
    EXPECT_EQ(seen.size(), 2);
}

// What a launch opens: the session's folder, unless a folder is named; at a
// first launch (no session folder), a note's own folder in place of the
// default one, when it is the user's note in a folder of the user's that is
// neither the home folder, shared with everyone, hidden, nor named a file
// that is no note.
TEST_F(ScreenTest, TheSessionFolderOpensAtLaunchUnlessAFolderOrAFirstLaunchsNoteIsNamed)
{
    const QString home = QDir::homePath();
    for (const QString& made : {path("Session"), path("Named"), path("Shared"), path("Group"), home + "/.hidden/Notes"})
        ASSERT_TRUE(QDir().mkpath(made));
    // chmod sets the exact mode whatever the process's umask is. With 0755 nobody but the owner
    // can write to Named, so its note qualifies, while 0775 below lets the group write and
    // disqualifies Group.
    ASSERT_EQ(::chmod(QFile::encodeName(path("Named")).constData(), 0755), 0);
    // In Qt's permission flags each hex digit is one class of user, and 7 is read, write and
    // execute. The folder becomes writable for everyone.
    ASSERT_TRUE(QFile::setPermissions(path("Shared"), QFile::Permissions(0x7777)));
    ASSERT_EQ(::chmod(QFile::encodeName(path("Group")).constData(), 0775), 0);
    for (const QString& note : {path("Named/Plan.md"), path("Named/app.conf"), home + "/Plan.md",
                                path("Shared/Plan.md"), path("Group/Plan.md"), home + "/.hidden/Notes/Plan.md"})
        KelvoStateTest::writeFile(note, "# Plan\n");
    const auto file = [](const QString& path) { return QList<QUrl>{QUrl::fromLocalFile(path)}; };
    const QString defaultFolder = home + "/Documents/Kelvo";
    // The home folder is the test process's own, shared by the tests it runs:
    // an earlier one may have made the default folder.
    ASSERT_TRUE(QDir(defaultFolder).removeRecursively());
    struct Case {
        const char* what;
        // No value means a first launch. A path that was never created, such as "Gone", means a
        // session whose folder has disappeared.
        std::optional<QString> sessionRoot;
        QList<QUrl> launch;
        // The last path component of each root that was opened, in order. One entry therefore also
        // proves that no other folder was opened on the way, for example the default folder before
        // the named one.
        QStringList opened;
        bool blankUntilOpened; // the sidebar, rather than "No Folder" first
    };
    const Case cases[] = {
        // First: nothing made the default folder yet.
        {"a first launch's note", std::nullopt, file(path("Named/Plan.md")), {"Named"}, true},
        {"a note, the session's folder gone", path("Gone"), file(path("Named/Plan.md")), {"Named"}, true},
        {"nothing named", path("Session"), {}, {"Session"}, false},
        {"a note named", path("Session"), file(path("Named/Plan.md")), {"Session"}, false},
        {"a folder named", path("Session"), {QUrl::fromLocalFile(path("Named"))}, {"Named"}, true},
        {"a first launch's note and a folder", std::nullopt,
         {QUrl::fromLocalFile(path("Named/Plan.md")), QUrl::fromLocalFile(path("Session"))}, {"Session"}, true},
        {"a note in the home folder", std::nullopt, file(home + "/Plan.md"), {"Kelvo"}, false},
        {"a note in a folder all may write", std::nullopt, file(path("Shared/Plan.md")), {"Kelvo"}, false},
        {"a note in a folder its group may write", std::nullopt, file(path("Group/Plan.md")), {"Kelvo"}, false},
        {"a note in a hidden folder", std::nullopt, file(home + "/.hidden/Notes/Plan.md"), {"Kelvo"}, false},
        {"a file that is no note", std::nullopt, file(path("Named/app.conf")), {"Kelvo"}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Editor::WorkspaceSession session = Editor::WorkspaceSession::empty();
        session.rootPath = row.sessionRoot;
        // The session is saved before the new state is made, so that the state finds this row's
        // folder as its last one.
        session.save();
        // The window stands on the old state, which make() replaces. It has to go first, or it
        // would be left referring to a state that no longer exists.
        window.reset();
        opensSessionFolderLater = true;
        make(true);
        window = std::make_unique<Kelvo::MainWindow>(*state);
        QStringList opened;
        // Connected before the window is shown, so that the list holds the roots opened by this
        // launch from the first one on.
        QObject::connect(&state->workspace(), &Editor::Workspace::rootChanged, [&] {
            if (const auto& root = state->workspace().root())
                opened << root->lastPathComponent();
        });
        AppDelegate::launchURLs = row.launch;
        // The spy must exist before show(). A signal sent before it was connected would not be
        // counted.
        QSignalSpy started(window.get(), &Kelvo::MainWindow::startedAfterFirstPaint);
        window->show();
        QWidget* empty = screen().sidebar().findChild<QWidget*>("sidebar-empty-state");
        ASSERT_NE(empty, nullptr);
        // Looked at right after show(), before the event loop runs, so this is the first thing the
        // user would see. A row such as "nothing named" still shows the empty state here, although
        // the session's folder opens a moment later.
        EXPECT_EQ(empty->isVisible(), !row.blankUntilOpened);
        ASSERT_TRUE(started.wait());
        settle();
        EXPECT_EQ(opened, row.opened);
        EXPECT_FALSE(empty->isVisible());
        EXPECT_EQ(screen().sidebar().content(), Kelvo::SidebarView::Content::tree);
        // Applies to rows that name a single file, app.conf included: that file becomes the active
        // document even though its folder is not the one opened. Rows naming a folder are left
        // out.
        if (row.launch.size() == 1 && !QFileInfo(row.launch.first().toLocalFile()).isDir()) {
            ASSERT_NE(state->activeDocument(), nullptr) << "the note named opens as well";
            EXPECT_EQ(state->activeDocument()->url().path(), row.launch.first().toLocalFile());
        }
        // Compares the two pointers, not the texts. The row is a reference into the table, so this
        // picks out the first row, the one that runs before a later row makes the default folder.
        if (row.what == cases[0].what) {
            EXPECT_FALSE(QFileInfo::exists(defaultFolder)) << "no default folder made for nothing";
        }
    }
}

// Parts that are hidden at first are built after the first paint to keep them out of the way of
// the launch. The test looks for them before the window is shown, after completion, and after a
// second request to complete.
TEST_F(ScreenTest, WhatTheFirstScreenDoesNotShowIsMadeAfterItsFirstPaint)
{
    KelvoStateTest::writeFile(path("Plan.md"), "# Plan\n");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    const auto graphPanels = [&] {
        int count = 0;
        // qobject_cast gives null for a section of another type, so the comparison adds 1 for a
        // graph panel and 0 otherwise.
        for (const auto& section : screen().sideColumn().column().sections())
            count += qobject_cast<Kelvo::LocalGraphPanel*>(section.data()) != nullptr;
        return count;
    };
    EXPECT_EQ(window->findChild<Kelvo::QuickOpenOverlay*>(), nullptr);
    EXPECT_EQ(window->findChild<Kelvo::TemplatePickerOverlay*>(), nullptr);
    EXPECT_EQ(graphPanels(), 0);
    // Asked for before it exists (keys typed as the window shows): it shows
    // as soon as it is made.
    state->quickOpen().show();
    window->show();
    // Completion follows the first paint, which settle() does not wait for, so the test waits for
    // the screen to report it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen().isComplete(); }));
    auto* quickOpen = window->findChild<Kelvo::QuickOpenOverlay*>();
    ASSERT_NE(quickOpen, nullptr);
    EXPECT_TRUE(quickOpen->isPresented());
    ASSERT_NE(window->findChild<Kelvo::TemplatePickerOverlay*>(), nullptr);
    EXPECT_FALSE(window->findChild<Kelvo::TemplatePickerOverlay*>()->isPresented());
    EXPECT_EQ(graphPanels(), 1);
    // Made once: another start adds nothing.
    screen().completeAfterFirstPaint();
    EXPECT_EQ(window->findChildren<Kelvo::QuickOpenOverlay*>().size(), 1);
    EXPECT_EQ(graphPanels(), 1);
    // Quick open and the picker stay over everything else of the screen.
    const QObjectList& children = screen().children();
    // Qt stacks sibling widgets in the order of children(), with the last on top. The picker is
    // therefore topmost and quick open lies directly beneath it.
    EXPECT_EQ(children.last(), window->findChild<Kelvo::TemplatePickerOverlay*>());
    EXPECT_EQ(children[children.size() - 2], quickOpen);
}

TEST_F(ScreenTest, KeysTypedAsTheLaunchOpensItsNoteReachTheNote)
{
    KelvoStateTest::writeFile(path("Plan.md"), "# Plan\n");
    AppDelegate::launchURLs = {QUrl::fromLocalFile(path("Plan.md"))};
    window->show();
    // A widget has a native window handle once it has been created on screen. The keys below are
    // sent to that handle, so the test stops here without one.
    ASSERT_NE(window->windowHandle(), nullptr);
    // Typed as the window shows, before the note opens: the keys reach the
    // window as the system delivers them, with no event processed between.
    for (const char key : {'a', 'b'})
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // The key code is counted from Key_A: 'b' - 'a' is 1, which gives Key_B. The text
            // stays lower case, and it is the text that ends up in the note.
            QKeyEvent event(type, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QChar(key)));
            QCoreApplication::sendEvent(window->windowHandle(), &event);
        }
    // No note is open yet although four key events have been sent, so the window has to be holding
    // them.
    EXPECT_EQ(state->activeDocument(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const Kelvo::EditorHost* host = screen().editorArea().host();
        return host && host->view().textView().text().startsWith("ab");
    }));
    // Checks the whole text after the wait. The held keys must land at the start in the order
    // typed, once each, with the note's own text intact behind them.
    EXPECT_EQ(screen().editorArea().host()->view().textView().text(), "ab# Plan\n");
    // Once the note has the focus, keys go straight on.
    QTest::keyClick(window->windowHandle(), 'c');
    EXPECT_EQ(screen().editorArea().host()->view().textView().text(), "abc# Plan\n");
}

// Keys typed right after another note becomes the active one, as the system
// hands them to the window: its editor is made, shown and focused some turns
// later, and every key must reach that note, none the note before, and the
// new note's title selection must not land over them.
class NoteSwitchKeysTest : public ScreenTest {
protected:
    void showOnFolder()
    {
        // The folder opens before the window is shown, so the launch starts with a workspace
        // already in place.
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        QSignalSpy started(window.get(), &Kelvo::MainWindow::startedAfterFirstPaint);
        window->show();
        ASSERT_TRUE(started.wait());
        // Active, so that its shortcuts fire.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    Kelvo::EditorHost* host() const { return screen().editorArea().host(); }
    // The active note's editor, once it has the window's focus.
    MarkdownEngine::MarkdownTextView* focusedNote() const
    {
        Kelvo::EditorHost* shown = host();
        // After a switch the host can still show the note before, or show the new one without the
        // focus. Returning null in those cases makes callers wait and keeps them from reading the
        // wrong editor.
        if (!shown || shown->document() != state->activeDocument()
            || window->focusWidget() != &shown->view().textView())
            return nullptr;
        return &shown->view().textView();
    }
    // Through the window as the system delivers a key, shortcuts first,
    // handled at once: no turn of the event loop before or between them.
    void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            qt_handleKeyEvent(window->windowHandle(), type, code, modifiers, text);
    }
    void typeNow(const QString& keys)
    {
        // asciiToKey() and toLatin1() limit this to plain ASCII text. The key code comes from the
        // character, and the character itself is passed along as the text to insert.
        for (const QChar character : keys)
            key(QTest::asciiToKey(character.toLatin1()), Qt::NoModifier, QString(character));
    }
    // Every note in the folder, by name.
    using Notes = std::map<std::string, std::string>;
    Notes notesOnDisk() const
    {
        // Reads the files as they are on disk, not the text of open documents, and takes those
        // directly in the folder. The map sorts by name, so comparing two of them does not depend
        // on the order of the listing.
        Notes notes;
        for (const QString& name : QDir(folder.path()).entryList({"*.md"}, QDir::Files))
            notes.emplace(name.toStdString(), KelvoStateTest::readFile(path(name)).toStdString());
        return notes;
    }
};

// Each row starts from a known folder, switches notes and types at once with no wait between. It
// then compares both the active editor and the complete folder, so a key that strays into another
// note shows up.
TEST_F(NoteSwitchKeysTest, KeysTypedAsANoteOpensReachThatNote)
{
    showOnFolder();
    // `{}` between keys: Ctrl+N there.
    struct Case {
        const char* what;
        bool fromFocusedNote;
        std::function<void()> switchNote;
        // Ctrl+N is pressed before each entry after the first. {"one", "two"} types one, makes a
        // new note and types two, while {"", "abc"} presses Ctrl+N directly after the switch with
        // nothing typed.
        QStringList keys;
        QString shows; // the active note's text once the keys are in
        Notes saved;
    };
    const auto newNote = [&] { ASSERT_NE(state->newNote("Untitled"), nullptr); };
    const auto openOther = [&] { ASSERT_NE(state->open(url("Other.md"), true), nullptr); };
    const auto followLink = [&] {
        // The path is percent-encoded because it travels as a value in the link's query, where
        // characters such as a slash or a space could be misread.
        state->urlCommands().openLink("kelvo://open?path="
                                      + QString::fromUtf8(QUrl::toPercentEncoding(path("Other.md"))));
    };
    // A new note starts with its title selected, so the typed text replaces "Untitled" and the
    // saved file takes its name from the result. Typing "abc" leaves "# abc" in abc.md. In the
    // last row the first new note receives no keys, which is why Untitled.md is expected to
    // remain.
    const Case cases[] = {
        {"a new note from the home page",
         false,
         newNote,
         {"quick 89 brown"},
         "# quick 89 brown\n\n",
         {{"Other.md", "Other\n"}, {"quick 89 brown.md", "# quick 89 brown\n\n"}}},
        {"a new note from a focused note",
         true,
         newNote,
         {"abc"},
         "# abc\n\n",
         {{"Plan.md", "# Plan\n"}, {"Other.md", "Other\n"}, {"abc.md", "# abc\n\n"}}},
        // Its file follows its first line.
        {"a note opened from a focused note",
         true,
         openOther,
         {"xy"},
         "xyOther\n",
         {{"Plan.md", "# Plan\n"}, {"xyOther.md", "xyOther\n"}}},
        {"a note opened by a link",
         true,
         followLink,
         {"xy"},
         "xyOther\n",
         {{"Plan.md", "# Plan\n"}, {"xyOther.md", "xyOther\n"}}},
        {"Ctrl+N again among the keys",
         false,
         newNote,
         {"one", "two"},
         "# two\n\n",
         {{"Other.md", "Other\n"}, {"one.md", "# one\n\n"}, {"two.md", "# two\n\n"}}},
        {"Ctrl+N twice in a row",
         true,
         newNote,
         {"", "abc"},
         "# abc\n\n",
         {{"Plan.md", "# Plan\n"},
          {"Other.md", "Other\n"},
          {"Untitled.md", "# Untitled\n\n"},
          {"abc.md", "# abc\n\n"}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Documents of the row before are closed before their files are removed, so that no open
        // note is left whose file has vanished.
        ASSERT_TRUE(state->documentsController().closeAll());
        // notesOnDisk() returns a finished map, so removing files inside the loop does not disturb
        // the iteration.
        for (const auto& [name, text] : notesOnDisk())
            QFile::remove(path(QString::fromStdString(name)));
        KelvoStateTest::writeFile(path("Other.md"), "Other\n");
        if (row.fromFocusedNote) {
            ASSERT_NE(openNote("Plan.md", "# Plan\n"), nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return focusedNote() != nullptr; }));
            // The caret goes to the end of the old note. If a key reached it by mistake, Plan.md
            // would no longer be "# Plan" alone and the comparison of saved files would fail.
            focusedNote()->setSelectedRange({focusedNote()->textStorage().length(), 0});
        } else {
            // The note before may stay on screen for a while after closing. Waiting until its host
            // is gone makes the switch really start from the home page.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->activeDocument() == nullptr && !host(); }));
        }

        row.switchNote();
        for (qsizetype index = 0; index < row.keys.size(); ++index) {
            if (index > 0)
                key(Qt::Key_N, Qt::ControlModifier);
            typeNow(row.keys[index]);
        }
        // The wait ends when the focused editor of the active note holds the exact text. On
        // failure the message gives what it held, or says that no note had the focus.
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusedNote() && focusedNote()->text() == row.shows; }))
            << (focusedNote() ? focusedNote()->text() : QString("no focused note")).toStdString();
        ASSERT_TRUE(state->documentsController().saveAll());
        deliver();
        // Comparing the whole folder also catches files that should not be there, such as an
        // Untitled.md left behind by a rename, as well as missing ones.
        EXPECT_EQ(notesOnDisk(), row.saved);
    }
}

// Closing the window asks to quit, which saves the note: the keys still
// held are in it first.
TEST_F(NoteSwitchKeysTest, KeysHeldAsTheWindowClosesAreSavedWithTheirNote)
{
    showOnFolder();
    ASSERT_NE(state->newNote("Untitled"), nullptr);
    typeNow("abc");
    // Closed directly after typing, without waiting for the editor to appear or take the focus, so
    // the three keys are still on hold when the save happens.
    window->close();
    deliver();
    EXPECT_EQ(notesOnDisk(), (Notes{{"abc.md", "# abc\n\n"}}));
}

// Lines typed or pasted into a note end as its file's lines do, whatever
// line ends the pasted text came with (CR LF, a lone CR), and the note's
// own write is never taken for another program's change.
TEST_F(NoteSwitchKeysTest, TypedAndPastedLinesEndAsTheNoteFileEndsItsLines)
{
    showOnFolder();
    struct Case {
        const char* what;
        QByteArray before;
        const char* pasted;
        QByteArray saved;
    };
    // Trace of the first row: the note ends after "one", then "two", Return and the pasted "x" and
    // "y" follow, and the new breaks are written as CR LF to match. In the third row two of the
    // three line ends are CR LF, so new lines use that, while the line that ended in a line feed
    // keeps it.
    const Case cases[] = {
        {"CR LF", "# Plan\r\none\r\n", "x\ny", "# Plan\r\none\r\ntwo\r\nx\r\ny"},
        {"line feeds", "# Plan\none\n", "x\ny", "# Plan\none\ntwo\nx\ny"},
        {"mostly CR LF, the line feed line kept", "# Plan\r\none\ntwo\r\n", "x\ny",
         "# Plan\r\none\ntwo\r\ntwo\r\nx\r\ny"},
        {"CR LF pasted into line feeds", "# Plan\none\n", "x\r\ny", "# Plan\none\ntwo\nx\ny"},
        {"a lone CR pasted into line feeds", "# Plan\none\n", "x\ry", "# Plan\none\ntwo\nx\ny"},
        {"CR LF pasted into CR LF", "# Plan\r\none\r\n", "x\r\ny", "# Plan\r\none\r\ntwo\r\nx\r\ny"},
        {"a lone CR pasted into CR LF", "# Plan\r\none\r\n", "x\ry", "# Plan\r\none\r\ntwo\r\nx\r\ny"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(state->documentsController().closeAll());
        Kelvo::OpenDocument* note = openNote("Plan.md", row.before);
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusedNote() != nullptr; }));
        // Typing starts on the empty last line, so the text already in the note stays untouched
        // and can be compared byte for byte.
        focusedNote()->setSelectedRange({focusedNote()->textStorage().length(), 0});
        typeNow("two");
        key(Qt::Key_Return, Qt::NoModifier, "\r");
        QGuiApplication::clipboard()->setText(QString::fromUtf8(row.pasted));
        key(Qt::Key_V, Qt::ControlModifier);
        // The editor holds line feeds whatever the file or the clipboard used, so the same ending
        // is awaited for each row. The file's own line ends appear again when it is saved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusedNote() && focusedNote()->text().endsWith("two\nx\ny"); }));
        ASSERT_TRUE(state->documentsController().saveAll());
        deliver();
        EXPECT_EQ(KelvoStateTest::readFile(path("Plan.md")), QString(row.saved));

        // A touch of the file: what it holds is still the note's own write.
        KelvoStateTest::writeElsewhere(path("Plan.md"), row.saved);
        // The text and the status message are noted before the sync. A reload would announce
        // itself or change one of them, so equal values afterwards show that nothing was reloaded.
        const QString shown = note->text();
        const QString said = state->statusLine().messageText();
        state->diskSync().synchronizeWithDisk();
        // The file was written again from outside but holds the bytes the note last saved, so the
        // sync must see no conflict and leave the note clean.
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(state->statusLine().messageText(), said) << "not reloaded";
        EXPECT_EQ(note->text(), shown);
        EXPECT_FALSE(note->isDirty());
        EXPECT_EQ(note->diskIdentity(), note->file().diskIdentity());
    }
}

// The alert lives in the state and the box merely shows it. The test follows it both ways, from
// the state to the box and from the button back to the state.
TEST_F(ScreenTest, AlertsShowWithOneButtonAndDismissingClearsThem)
{
    window->show();
    state->pendingAlert().setAlert(Kelvo::AppAlert("Could Not Save Document", QString("The disk is full.")));
    settle();
    QMessageBox* box = window->alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Could Not Save Document");
    EXPECT_EQ(box->informativeText(), "The disk is full.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), "OK");

    // A new alert replaces the texts of the one showing.
    state->pendingAlert().setAlert(Kelvo::AppAlert("Could Not Open Document", std::nullopt));
    settle();
    // The same box must be reused, or alerts arriving close together would pile up in front of the
    // user.
    EXPECT_EQ(window->alertBox(), box);
    EXPECT_EQ(box->text(), "Could Not Open Document");
    // The second alert has no detail text. The first one's "The disk is full." has to be cleared,
    // or it would appear to explain the wrong failure.
    EXPECT_EQ(box->informativeText(), "");

    box->buttons().first()->click();
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// The window's title is updated by a posted event and not at each change, so several changes in
// one turn cost a single update.
TEST_F(ScreenTest, TheTitleFollowsTheStateOncePerTurn)
{
    window->show();
    openNote("Plan.md", "# Plan\n");
    EXPECT_NE(window->windowTitle(), state->windowTitle()) << "not before the turn ends";
    settle();
    EXPECT_EQ(window->windowTitle(), state->windowTitle());
    // The comparison above would also pass if both titles were wrong in the same way, so the
    // note's name is looked for as well.
    EXPECT_TRUE(window->windowTitle().contains("Plan")) << window->windowTitle().toStdString();
}

// The picture is dropped first, while no folder and no note are open, so the checks for an empty
// workspace and no active document have something to prove.
TEST_F(ScreenTest, DroppedFoldersAndNotesOpenOtherFilesDoNotButTheDropIsAccepted)
{
    window->show();
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    KelvoStateTest::writeFile(path("Notes/Plan.md"), "# Plan\n");
    KelvoStateTest::writeFile(path("picture.png"), "png");
    const auto drop = [&](const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // A drop is preceded by a drag entering the widget, and the screen keeps track of that
        // state, so both events are sent in the order Qt delivers them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &event);
        settle();
        return event.isAccepted();
    };
    EXPECT_TRUE(drop(path("picture.png")));
    EXPECT_FALSE(state->workspace().root().has_value());
    EXPECT_EQ(state->activeDocument(), nullptr);
    // The mark that files are being dragged over the screen must be cleared by the drop even when
    // nothing was opened.
    EXPECT_FALSE(screen().isDroppingFiles());

    EXPECT_TRUE(drop(path("Notes")));
    ASSERT_TRUE(state->workspace().root().has_value());
    EXPECT_EQ(QDir::cleanPath(state->workspace().root()->path()), path("Notes"));
    EXPECT_TRUE(drop(path("Notes/Plan.md")));
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), "Plan.md");
}

// A row dragged out of the sidebar and released over the window (its
// toolbar, its status line) missed its target: the window opens nothing,
// so a folder never becomes the workspace that way.
TEST_F(ScreenTest, ARowDraggedOutOfTheSidebarIsNeverOpenedByTheWindow)
{
    window->show();
    ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Inner"));
    KelvoStateTest::writeFile(path("Notes/Plan.md"), "# Plan\n");
    state->openWorkspace(url("Notes"));
    settle();
    // A copy of the value, not a reference into the workspace, so the later comparison really is
    // with the root from before the drops.
    const auto root = state->workspace().root();
    for (const QString& item : {path("Notes/Inner"), path("Notes/Plan.md")}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(item)});
        // The presence of this format marks the data as coming from the sidebar, and its content
        // is empty. The file URLs are there too, so without the check on the format the window
        // would open them as in the drop test above.
        data.setData(Kelvo::SidebarDrop::fromTreeType, QByteArray());
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        EXPECT_FALSE(screen().isDroppingFiles());
        // The drop is sent although the drag was refused, which Qt itself would not do. It shows
        // that the drop handler refuses on its own and does not rely on the enter event.
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&screen(), &drop);
        settle();
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_EQ(state->workspace().root(), root);
        EXPECT_EQ(state->activeDocument(), nullptr);
    }
}

// A widget's resize() is held to its minimum size, so asking for 300 by 200 shows whether the
// window carries the limits that the screen declares.
TEST_F(ScreenTest, TheWindowKeepsItsMinimumSize)
{
    window->show();
    window->resize(300, 200);
    EXPECT_GE(window->width(), Kelvo::WorkspaceScreen::minimumWidth);
    EXPECT_GE(window->height(), Kelvo::WorkspaceScreen::minimumHeight);
}

} // namespace
