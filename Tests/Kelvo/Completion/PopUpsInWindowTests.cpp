// The pop-ups and the styles bar in the real main window, offscreen, on a
// fixture folder: typed "/" and "#pro" show their pop-ups on screen below
// the caret and Return runs the highlighted entry; the styles bar shows
// under the editor and its entries act.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Waiting.h"

#include <Kelvo/Completion/CompletionList.h>
#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/StylesBar/StylesBar.h>

#include <Editor/Tags/TagIndex.h>

#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

namespace {

using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;

class PopUpsInWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    void press(Qt::Key key)
    {
        QTest::keyClick(textView(), key);
        settle();
    }
    // The list stands fully on screen, inside the editor, 2 points below
    // the line under the caret, and the keys stay with the editor.
    void expectOnScreen(Kelvo::CompletionList* list, const std::optional<QRectF>& anchor)
    {
        ASSERT_TRUE(list->isPresented());
        list->finishTransition();
        settle();
        EXPECT_TRUE(list->isVisible());
        const QRect inWindow(list->mapTo(window.get(), QPoint(0, 0)), list->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << "the list stands inside the window";
        const QRect host(area().host()->mapTo(window.get(), QPoint(0, 0)), area().host()->size());
        EXPECT_TRUE(host.contains(inWindow.topLeft()));
        ASSERT_TRUE(anchor);
        EXPECT_EQ(list->y(), int(anchor->bottom() + 2)) << "below the caret";
        EXPECT_GT(anchor->top(), 0);
        EXPECT_FALSE(list->hasFocus());
        EXPECT_TRUE(textView()->hasFocus()) << "the keys stay with the editor";
    }
};

TEST_F(PopUpsInWindowTest, SlashMenuShowsAndReturnRunsTheHighlightedEntry)
{
    showOnFolder();
    show("Note.md", "Intro\n");
    type("/");
    ASSERT_TRUE(state->slashMenu().isVisible());
    expectOnScreen(area().slashMenuOverlay(), state->slashMenu().anchor());
    KelvoPanelsTest::picture(*window, "window-slash-menu");

    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(state->slashMenu().selection(), 2);
    press(Qt::Key_Return);
    EXPECT_EQ(editorText(), "Intro\n### ") << "the typed \"/\" gone, the third entry run";
    EXPECT_FALSE(area().slashMenuOverlay()->isPresented());

    // Typing narrows the menu; Escape leaves the text as typed.
    type("/tab");
    ASSERT_TRUE(area().slashMenuOverlay()->isPresented());
    EXPECT_EQ(state->slashMenu().matches().first().key, "Table");
    press(Qt::Key_Escape);
    EXPECT_FALSE(area().slashMenuOverlay()->isPresented());
    EXPECT_EQ(editorText(), "Intro\n### /tab");
}

TEST_F(PopUpsInWindowTest, ClickingASlashEntryRunsIt)
{
    showOnFolder();
    show("Note.md", "");
    type("/");
    Kelvo::CompletionList* list = area().slashMenuOverlay();
    expectOnScreen(list, state->slashMenu().anchor());
    QListView* rows = list->view();
    // The fourth entry: "Bulleted List".
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(3, 0)).center());
    settle();
    EXPECT_EQ(editorText(), "- ");
    EXPECT_FALSE(state->slashMenu().isVisible());
}

// A click on a link row completes at once, the list leaves and the editor
// keeps the keyboard.
TEST_F(PopUpsInWindowTest, ClickingALinkRowCompletesIt)
{
    writeFile(path("Other.md"), "# Other\n");
    writeFile(path("Outline.md"), "# Outline\n");
    showOnFolder();
    show("Note.md", "See ");
    type("[[Out");
    ASSERT_TRUE(state->wikiCompletion().isVisible());
    Kelvo::CompletionList* list = area().wikiCompletionOverlay();
    expectOnScreen(list, state->wikiCompletion().anchor());
    QListView* rows = list->view();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    settle();
    EXPECT_EQ(editorText(), "See [[Outline]]");
    EXPECT_FALSE(list->isPresented());
    EXPECT_TRUE(textView()->hasFocus());
}

TEST_F(PopUpsInWindowTest, TypedTagShowsTagCompletion)
{
    writeFile(path("Plans.md"), "Plans #project and #projects/home\n");
    writeFile(path("Other.md"), "Other #prose\n");
    showOnFolder();
    show("Note.md", "Start ");
    const bool scanned = KelvoTest::waitUntil([&] {
        advance(Kelvo::AppState::tagRefreshDelay);
        return state->tags().names().contains("projects/home");
    });
    ASSERT_TRUE(scanned) << state->tags().names().join(", ").toStdString();
    type("#pro");
    ASSERT_TRUE(state->tagCompletion().isVisible());
    EXPECT_EQ(state->tagCompletion().matches(), QStringList({"project", "projects/home", "prose"}));
    expectOnScreen(area().tagCompletionOverlay(), state->tagCompletion().anchor());
    KelvoPanelsTest::picture(*window, "window-tag-completion");
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(editorText(), "Start #projects/home ");
    EXPECT_FALSE(area().tagCompletionOverlay()->isPresented());
}

TEST_F(PopUpsInWindowTest, StylesBarShowsAndItsEntriesAct)
{
    showOnFolder();
    show("Note.md", "## Title\nsome words\n");
    Kelvo::StylesBar* bar = area().stylesBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->mapTo(window.get(), QPoint(0, 0)).y(), area().host()->mapTo(window.get(), QPoint(0, 0)).y())
        << "below the editor";

    // The caret on the heading lights the paragraph label without a keystroke.
    textView()->setSelectedRange({3, 0});
    settle();
    EXPECT_EQ(bar->paragraphMenu()->label(), "Heading 2");

    // Select "words" and make it bold from the bar.
    textView()->setSelectedRange({14, 5});
    settle();
    QTest::mouseClick(bar->boldButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editorText(), "## Title\nsome **words**\n");
    textView()->setSelectedRange({18, 0});
    settle();
    EXPECT_TRUE(bar->boldButton()->isOn());
    KelvoPanelsTest::picture(*window, "window-styles-bar");

    // A menu entry: the list menu's "To-Do" on the second line.
    bar->listMenu()->showMenu();
    QMenu* menu = bar->listMenu()->shownMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == "To-Do")
            action->trigger();
    menu->close();
    settle();
    EXPECT_EQ(editorText(), "## Title\n- [ ] some **words**\n");
    EXPECT_TRUE(bar->listMenu()->isOn());

    // Turned off in the settings, or in focus mode, the bar leaves.
    state->settings().setFocusMode(true);
    settle();
    EXPECT_FALSE(bar->isVisible());
    state->settings().setFocusMode(false);
    settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->listMenu()->isOn()) << "the format state survives";
    state->settings().setStylesBarVisible(false);
    settle();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
