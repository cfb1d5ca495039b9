// The whole main window: the application as `main` makes it, typing into a
// note opened from the command line, and the menu bar installed in the
// window following the window's real state.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Support/ScopedVariable.h"

#include <Kelvo/Shell/KelvoApplication.h>
#include <Kelvo/Shell/NoteWindow.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/Menus/MainMenuBar.h>
#include <Kelvo/Menus/MenuCommand.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/Panels/WelcomeView.h>
#include <Kelvo/Shell/BuiltViews.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;

// `kelvo FOLDER FOLDER/Plan.md`, in process: the window shows the folder in
// its sidebar and the note in its editor; keys typed into the focused editor
// reach the note and, after the autosave, the file.
TEST(MainWindowEndToEnd, ANoteFromTheCommandLineIsShownEditedAndSaved)
{
    QTemporaryDir fixture;
    // The application keeps its session record in a support folder of its
    // own: the state tests after it in this process expect none in theirs.
    QTemporaryDir support;
    const KelvoTest::ScopedVariable supportFolder("KELVO_SUPPORT_DIR", support.path().toUtf8().constData());
    writeFile(fixture.filePath("Plan.md"), "# Plan\n\nSeeds to buy:\n");
    writeFile(fixture.filePath("Other.md"), "# Other\n");

    auto clock = std::make_shared<Platform::ManualScheduler>();
    Kelvo::AppState::Environment environment;
    environment.scheduler = clock;
    environment.defaults = std::make_shared<Platform::UserDefaults>(fixture.filePath(".defaults.json"));
    environment.chooser = std::make_shared<Editor::FolderChooser>(); // never a modal panel
    int ends = 0;
    Kelvo::AppDelegate::reset();
    Kelvo::AppDelegate::endApplication = [&ends] { ++ends; };

    {
        Kelvo::KelvoApplication application(environment);
        ASSERT_EQ(application.launch({fixture.path(), fixture.filePath("Plan.md")}), std::nullopt);
        Kelvo::MainWindow* window = application.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();

        Kelvo::AppState& state = application.state();
        ASSERT_TRUE(state.workspace().root().has_value());
        EXPECT_EQ(state.workspace().root()->path(), QDir(fixture.path()).canonicalPath());
        ASSERT_NE(state.activeDocument(), nullptr);
        EXPECT_EQ(state.activeDocument()->url().lastPathComponent(), "Plan.md");
        EXPECT_EQ(window->windowTitle(), "Plan");
        EXPECT_TRUE(window->screen().sidebar().isVisible());
        EXPECT_EQ(window->screen().sidebar().content(), Kelvo::SidebarView::Content::tree);
        EXPECT_TRUE(window->findChild<QToolBar*>("workspaceToolbar")->isVisible());
        EXPECT_FALSE(window->menuBar()->actions().isEmpty());

        Kelvo::EditorHost* host = window->screen().editorArea().host();
        ASSERT_NE(host, nullptr);
        MarkdownEngine::MarkdownTextView& view = host->view().textView();
        ASSERT_TRUE(view.isVisible());
        EXPECT_EQ(view.textStorage().string(), "# Plan\n\nSeeds to buy:\n");

        // A click puts the focus in the editor; the keys go where the focus is.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.viewport()->width() / 2, 5));
        ASSERT_EQ(QApplication::focusWidget(), &view);
        view.setSelectedRange({view.textStorage().length(), 0});
        QTest::keyClicks(QApplication::focusWidget(), "- beans");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), "peas");
        settle();
        const QString typed = "# Plan\n\nSeeds to buy:\n- beans\n- peas";
        EXPECT_EQ(state.activeDocument()->text(), typed);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Plan \u2014 ") + state.workspace().displayName());

        clock->advance(
            Platform::Scheduler::seconds(Kelvo::AppState::textSettleDelay + state.settings().autoSaveDelay()));
        state.writer().waitForDisk();
        settle();
        EXPECT_EQ(readFile(fixture.filePath("Plan.md")), typed);
        EXPECT_EQ(window->windowTitle(), "Plan");

        // A link handed over by a second launch while an alert shows waits
        // for its answer, and the alert stays up.
        state.pendingAlert().setAlert(Kelvo::AppAlert(u"Earlier"_qs, std::nullopt));
        settle();
        QWidget* alert = QApplication::activeModalWidget();
        ASSERT_NE(alert, nullptr);
        application.receive({QUrl(u"kelvo://graph"_qs)});
        settle();
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(Kelvo::AppDelegate::pendingLinks().size(), 1);
        EXPECT_FALSE(state.graphVisible());
        state.pendingAlert().setAlert(std::nullopt);
        settle();
        settle();
        EXPECT_TRUE(Kelvo::AppDelegate::pendingLinks().isEmpty());
        EXPECT_TRUE(state.graphVisible());
        state.setGraphVisible(false);
        settle();

        window->grab().save(picturesFolder() + u"/main-window-end-to-end.png"_qs);
        application.finish();
    }
    EXPECT_EQ(readFile(fixture.filePath("Other.md")), "# Other\n");
    Kelvo::AppDelegate::reset();
    Kelvo::AppDelegate::endApplication = nullptr;
}

// The main window comes back at the size and place it had when Kelvo quit.
TEST(MainWindowEndToEnd, TheWindowsSizeAndPlaceComeBackAtRelaunch)
{
    QTemporaryDir fixture;
    QTemporaryDir support;
    const KelvoTest::ScopedVariable supportFolder("KELVO_SUPPORT_DIR", support.path().toUtf8().constData());
    auto clock = std::make_shared<Platform::ManualScheduler>();
    Kelvo::AppState::Environment environment;
    environment.scheduler = clock;
    environment.defaults = std::make_shared<Platform::UserDefaults>(fixture.filePath(".defaults.json"));
    environment.chooser = std::make_shared<Editor::FolderChooser>();
    Kelvo::AppDelegate::reset();
    Kelvo::AppDelegate::endApplication = [] {};

    QRect kept;
    {
        Kelvo::KelvoApplication application(environment);
        ASSERT_EQ(application.launch({fixture.path()}), std::nullopt);
        Kelvo::MainWindow* window = application.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A frame other than the default one that the test's small screen
        // holds, whatever the window's least size at the next launch.
        const QRect screen = window->windowHandle()->screen()->availableGeometry();
        const int width = std::min(screen.width() - 16, window->minimumSizeHint().width() + 6);
        kept = QRect(screen.left() + 8, screen.top() + 5, width, screen.height() - 10);
        window->setGeometry(kept);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == kept; })) << window->geometry().x() << ","
                                                                                 << window->geometry().y() << " "
                                                                                 << window->width() << "x"
                                                                                 << window->height();
        application.finish();
    }
    {
        Kelvo::KelvoApplication application(environment);
        ASSERT_EQ(application.launch({fixture.path()}), std::nullopt);
        Kelvo::MainWindow* window = application.mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->geometry(), kept) << window->geometry().x() << "," << window->geometry().y() << " "
                                            << window->width() << "x" << window->height();
        application.finish();
    }
    Kelvo::AppDelegate::reset();
    Kelvo::AppDelegate::endApplication = nullptr;
}

class MainWindowMenuTest : public MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        environment.chooser = std::make_shared<Editor::FolderChooser>();
    }
    QAction* item(const QString& title) const
    {
        QAction* found = Kelvo::MenuStateEnforcer::firstItem(title, window->menuBar());
        EXPECT_NE(found, nullptr) << title.toStdString();
        return found;
    }
    // The Window menu's "Note" (the Format menu has a callout of that name).
    QAction* noteWindowItem() const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (Kelvo::plainTitle(*menu) == "Window" && menu->menu())
                return menu->menu()->actions().value(0);
        return nullptr;
    }
    void showMenus() const
    {
        KelvoWindowTest::settle();
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    }
};

// A row's states while its view is drawn; all off until then.
std::array<bool, 3> once(Kelvo::View view, std::array<bool, 3> on)
{
    if (!Kelvo::isBuilt(view))
        on.fill(false);
    return on;
}

// The bar installed in the window, after the menus were shown, in three
// states of the window; the toolbar agrees where it fronts the same thing.
TEST_F(MainWindowMenuTest, EnablementFollowsTheWindowsState)
{
    enum Scenario { noFolder, folder_, note, count };
    struct Row {
        const char* title;
        std::array<bool, count> enabled;
    };
    const Row rows[] = {
        {"New Document", {true, true, true}},
        {"New Folder", {false, true, true}},
        {"New Note from Template…", once(Kelvo::View::templatePicker, {false, true, true})},
        {"Open Today's Note", {false, true, true}},
        {"Previous Daily Note", {false, false, true}},
        {"Next Daily Note", {false, false, false}},
        {"Save", {false, false, true}},
        {"Rename", {false, false, true}},
        {"Move to Trash", {false, false, true}},
        {"Keep Notes on This Computer", {true, false, false}},
        {"Copy This Folder to iCloud Drive", {false, false, false}}, // no iCloud Drive here
        {"Find Next", {true, true, true}},
        {"Find in Folder…", {true, true, true}},
        {"Check for Updates…", {false, false, false}},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int scenario = 0; scenario < count; ++scenario) {
        SCOPED_TRACE(scenario);
        if (scenario == folder_)
            state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        if (scenario == note) {
            // Yesterday's daily note exists, so a step back is possible from today's.
            const auto yesterday = state->dailyNotes().dailyNoteURL(state->dailyNotes().currentDate().addDays(-1));
            ASSERT_TRUE(yesterday.has_value());
            QDir().mkpath(yesterday->deletingLastPathComponent().path());
            writeFile(yesterday->path(), "yesterday");
            state->workspace().rescan();
            ASSERT_TRUE(state->dailyNotes().openDailyNote(0));
        }
        showMenus();
        for (const Row& row : rows)
            if (QAction* found = item(QString::fromUtf8(row.title))) {
                EXPECT_EQ(found->isEnabled(), row.enabled[scenario]) << row.title;
            }
        ASSERT_NE(noteWindowItem(), nullptr);
        EXPECT_TRUE(noteWindowItem()->isEnabled());
        Kelvo::WorkspaceToolbar& toolbar = window->screen().toolbar();
        toolbar.refresh();
        EXPECT_EQ(toolbar.findAction()->isEnabled(), scenario == note && Kelvo::isBuilt(Kelvo::View::findBar));
        EXPECT_TRUE(toolbar.newNoteAction()->isEnabled());
    }
}

// What the File menu's items do, through the window that carries them.
TEST_F(MainWindowMenuTest, FileItemsCarryOutTheirOperationsThroughTheWindow)
{
    showOnFolder();
    ASSERT_NE(show("Plan.md", "# Plan\n"), nullptr);
    showMenus();

    // "New Folder" posts the notification the screen carries out.
    item("New Folder")->trigger();
    settle();
    EXPECT_TRUE(QFileInfo(path("New Folder")).isDir());

    // "Rename" posts the notification: the window's sheet, with the note's name.
    item("Rename")->trigger();
    settle();
    ASSERT_NE(window->screen().renameSheet(), nullptr);
    EXPECT_EQ(window->screen().renameSheet()->field().text(), "Plan");
    window->screen().renameSheet()->reject();

    // "New Document" and its sibling make notes and open them.
    item("New Document")->trigger();
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), "Untitled.md");
    QGuiApplication::clipboard()->clear(); // nothing to take: an empty note named "Clipboard"
    item("New Document with Clipboard")->trigger();
    settle();
    EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), "Clipboard.md");
    EXPECT_FALSE(QFileInfo(path("Clipboard")).exists());

    // "Move to Trash" moves the open note to the Trash, never deletes it.
    showMenus();
    item("Move to Trash")->trigger();
    settle();
    EXPECT_FALSE(QFile::exists(path("Clipboard.md")));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QDir(trash).entryList(QDir::Files).filter("Clipboard").size() >= 1)
        << qPrintable(QDir(trash).entryList(QDir::Files).join(", "));

    // "Open Today's Note" opens (making) today's daily note.
    item("Open Today's Note")->trigger();
    settle();
    const auto today = state->dailyNotes().dailyNoteURL(state->dailyNotes().currentDate());
    ASSERT_TRUE(today.has_value());
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), today->path());
}

// The Window menu's "Note": the home page without a note, then the active
// note in an editor of its own whose typing reaches the note, while the
// menus' commands keep acting on the main window's editor.
// Ctrl+Shift+N makes a note that holds the clipboard's text, named after its
// first line; copied HTML arrives as Markdown, as a paste gives it.
TEST_F(MainWindowMenuTest, NewDocumentWithClipboardTakesTheClipboardsText)
{
    showOnFolder();
    ASSERT_NE(show("Plan.md", "# Plan\n"), nullptr);
    struct Row {
        const char* what;
        std::function<QMimeData*()> clipboard;
        QString file;
        QString text;
    };
    const Row rows[] = {
        {"plain text",
         [] {
             auto* data = new QMimeData;
             data->setText("Packing list\n\n- tent\n- stove\n");
             return data;
         },
         "Packing list.md", "Packing list\n\n- tent\n- stove\n"},
        {"HTML",
         [] {
             auto* data = new QMimeData;
             data->setHtml("<h2>Reading</h2><p><b>Bold</b> idea</p>");
             data->setText("Reading\nBold idea");
             return data;
         },
         "Reading.md",
         MarkdownEngine::HTMLToMarkdownConverter::markdown(QStringLiteral("<h2>Reading</h2><p><b>Bold</b> idea</p>"))},
        {"a title another note has",
         [] {
             auto* data = new QMimeData;
             data->setText("# Plan\nsecond copy\n");
             return data;
         },
         "Plan 2.md", "# Plan\nsecond copy\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QGuiApplication::clipboard()->setMimeData(row.clipboard());
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        ASSERT_NE(state->activeDocument(), nullptr);
        EXPECT_EQ(state->activeDocument()->url(), url(row.file));
        EXPECT_EQ(readFile(path(row.file)).trimmed(), row.text.trimmed());
        EXPECT_EQ(editorText().trimmed(), row.text.trimmed());
    }
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\n");
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(MainWindowMenuTest, TheNoteWindowShowsTheActiveNoteInItsOwnEditor)
{
    showOnFolder();
    showMenus();
    ASSERT_NE(noteWindowItem(), nullptr);
    noteWindowItem()->trigger();
    Kelvo::NoteWindow* noteWindow = window->noteWindow();
    ASSERT_NE(noteWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(noteWindow));
    // The home page, with its way to a new note.
    EXPECT_TRUE(noteWindow->welcomeView()->isVisible());
    EXPECT_TRUE(noteWindow->welcomeView()->newDocumentButton()->isVisible());
    EXPECT_GE(noteWindow->width(), Kelvo::NoteWindow::minimumWidth);

    Kelvo::OpenDocument* document = show("Plan.md", "# Plan\n");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(noteWindow->host(), nullptr);
    EXPECT_FALSE(noteWindow->welcomeView()->isVisible());
    MarkdownEngine::MarkdownTextView& noteView = noteWindow->host()->view().textView();
    EXPECT_EQ(noteView.textStorage().string(), "# Plan\n");

    noteView.setSelectedRange({noteView.textStorage().length(), 0});
    QTest::keyClicks(&noteView, "typed there");
    settle();
    EXPECT_EQ(document->text(), "# Plan\ntyped there");
    EXPECT_EQ(editorText(), "# Plan\ntyped there") << "the main window's editor follows";
    EXPECT_EQ(state->editor().textView, textView()) << "the menus reach the main window's editor";
}

} // namespace
