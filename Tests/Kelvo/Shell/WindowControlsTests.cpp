// Keys and controls of the real main window that must lead somewhere: a
// pop-up takes keys only while it is on screen, a control whose view is not
// drawn yet is disabled, and nothing shows a widget's internal name.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Find/FindController.h"
#include "Support/Waiting.h"

#include <Kelvo/Completion/CompletionList.h>
#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/Menus/MenuCommand.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/Panels/StatusBarView.h>
#include <Kelvo/Panels/StatusItems.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>
#include <Kelvo/Shell/BuiltViews.h>

#include <Editor/Tags/TagIndex.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>

namespace {

using Kelvo::View;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

class WindowControlsTest : public KelvoWindowTest::MainWindowTest {
protected:
    QAction* item(const QString& title) const
    {
        QAction* found = Kelvo::MenuStateEnforcer::firstItem(title, window->menuBar());
        EXPECT_NE(found, nullptr) << title.toStdString();
        return found;
    }
    void showMenus() const
    {
        settle();
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    }
    void press(Qt::Key key)
    {
        QTest::keyClick(textView(), key);
        settle();
    }
    qsizetype caret() const { return textView()->selectedRange().location; }
};

// Every pop-up on screen takes Return, the arrows and Escape; with none on
// screen they stay the editor's.
TEST_F(WindowControlsTest, APopUpOnScreenTakesTheKeys)
{
    writeFile(path("Other.md"), "# Other\n");
    showOnFolder();
    show("Note.md", "First line\n");

    type("/");
    ASSERT_TRUE(state->slashMenu().isVisible());
    EXPECT_TRUE(area().slashMenuOverlay()->isPresented());
    press(Qt::Key_Escape);
    EXPECT_FALSE(area().slashMenuOverlay()->isPresented());
    press(Qt::Key_Return);
    EXPECT_EQ(editorText(), "First line\n/\n") << "closed: Return is the editor's again";

    type("#pro");
    state->tagCompletion().update(area().host()->view().coordinator().inlineSelection(), state->activeDocument()->id(),
                                  {"project"}, std::nullopt);
    ASSERT_TRUE(area().tagCompletionOverlay()->isPresented());
    press(Qt::Key_Return);
    EXPECT_EQ(editorText(), "First line\n/\n#project ") << "the tag completed";

    // The link pop-up is on screen: it completes.
    type(" [[Oth");
    ASSERT_TRUE(state->wikiCompletion().isVisible());
    ASSERT_TRUE(area().wikiCompletionOverlay()->isPresented());
    press(Qt::Key_Return);
    EXPECT_TRUE(editorText().endsWith("#project  [[Other]]")) << editorText().toStdString();
}

// A tag typed in the window reaches the tag index (and with it the tag tree
// and the tag pop-up) without the tag sidebar ever being shown.
TEST_F(WindowControlsTest, TypedTagsReachTheTagIndex)
{
    writeFile(path("Note.md"), "Words\n"); // a note the folder lists
    showOnFolder();
    show("Note.md", "Words\n");
    type(" #fresh");
    // The clock moves while waiting: under load the refresh may be scheduled
    // only after the folder's scan lands, later than the first step.
    const auto tagsAppear = [&](const QString& name) {
        return KelvoTest::waitUntil([&] {
            advance(Kelvo::AppState::tagRefreshDelay);
            return state->tags().names().contains(name);
        });
    };
    ASSERT_TRUE(tagsAppear("fresh")) << state->tags().names().join(", ").toStdString();

    // Opening another note refreshes them too: a tag saved in a note on disk.
    writeFile(path("Saved.md"), "Saved #kept\n");
    state->workspace().rescan();
    show("Saved.md", "Saved #kept\n");
    ASSERT_TRUE(tagsAppear("kept"));
    type(" #");
    EXPECT_TRUE(state->tagCompletion().matches().contains("kept"));
}

// Every control that would only show a view not drawn yet is disabled, in
// the menus, the toolbar and the status bar; asking for the settings window
// anyway opens no window.
TEST_F(WindowControlsTest, ControlsOfViewsNotDrawnAreDisabled)
{
    writeFile(path("Linker.md"), "[[Note]]\n");
    writeFile(path("Note.md"), "# Note\n");
    showOnFolder();
    show("Note.md", "# Note\n");
    state->settings().setOutlineVisible(true); // the item reads "Hide Outline"
    showMenus();
    const struct {
        const char* title;
        View view;
    } items[] = {
        {"Settings…", View::settingsWindow},
        {"Find…", View::findBar},
        {"Find and Replace…", View::findBar},
        {"Open Quickly…", View::quickOpen},
        {"New Note from Template…", View::templatePicker},
        {"Hide Outline", View::sideColumn},
        {"HTML…", View::exporting},
        {"PDF…", View::exporting},
        {"Image", View::exporting},
        {"Export", View::exporting},
        {"Print…", View::printing},
    };
    for (const auto& row : items)
        if (QAction* found = item(QString::fromUtf8(row.title))) {
            EXPECT_EQ(found->isEnabled(), Kelvo::isBuilt(row.view)) << row.title;
        }
    // Neither can their shortcuts reach them.
    const int settingsRequests = state->settingsRequestID();
    QTest::keyClick(textView(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(state->settingsRequestID(), settingsRequests + (Kelvo::isBuilt(View::settingsWindow) ? 1 : 0));
    delete state->settingsPresentation().window();
    QTest::keyClick(textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(state->find().isFindVisible(), Kelvo::isBuilt(View::findBar));

    Kelvo::WorkspaceToolbar& toolbar = window->screen().toolbar();
    toolbar.refresh();
    EXPECT_EQ(toolbar.settingsAction()->isEnabled(), Kelvo::isBuilt(View::settingsWindow));
    EXPECT_EQ(toolbar.quickOpenAction()->isEnabled(), Kelvo::isBuilt(View::quickOpen));
    EXPECT_EQ(toolbar.findAction()->isEnabled(), Kelvo::isBuilt(View::findBar));
    EXPECT_EQ(toolbar.sideColumnAction()->isEnabled(), Kelvo::isBuilt(View::sideColumn));
    EXPECT_TRUE(toolbar.newNoteAction()->isEnabled());

    // The backlink count still tells; its button waits for the side column.
    state->refreshBacklinks(state->activeDocument()->url());
    auto* statusBar = static_cast<Kelvo::StatusBarView*>(area().statusBar());
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return statusBar->backlinkButton()->isVisible(); }))
        << statusBar->backlinkButton()->text().toStdString() << " hidden: " << statusBar->isHidden();
    EXPECT_EQ(statusBar->backlinkButton()->text(), "1 backlink");
    EXPECT_EQ(statusBar->backlinkButton()->isEnabled(), Kelvo::isBuilt(View::sideColumn));

    // The automation channel's request: no window but the settings window
    // once it is drawn, and no name of a widget.
    state->showSettings();
    settle();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != window.get()
            && !(Kelvo::isBuilt(View::settingsWindow) && top->objectName() == "kelvo.settings"))
            ADD_FAILURE() << "a window opened: " << top->objectName().toStdString();
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_NE(label->text(), label->objectName()) << label->text().toStdString();
        }
}

// Without iCloud Drive (always, on Linux) its items could only fail.
TEST_F(WindowControlsTest, ICloudItemsAreDisabledWithoutICloudDrive)
{
    showOnFolder();
    showMenus();
    EXPECT_FALSE(item("Open Notes in iCloud Drive")->isEnabled());
    EXPECT_FALSE(item("Copy This Folder to iCloud Drive")->isEnabled());
    EXPECT_TRUE(item("Choose a Folder on This Computer…")->isEnabled());
}

} // namespace
