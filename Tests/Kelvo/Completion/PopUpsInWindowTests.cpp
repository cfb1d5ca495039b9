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
#include <Kelvo/CompletionModels/WikiCompletionModel.h>
#include <Kelvo/StylesBar/StylesBar.h>

#include <Editor/Links/WikiLinks.h>
#include <Editor/Tags/TagIndex.h>
#include <Kelvo/DocumentIndex/DocumentIndex.h>

#include <Kelvo/Panels/WikiCompletionList.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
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
    // the caret (the anchor is the line under it), and the keys stay with
    // the editor.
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
        EXPECT_EQ(list->y(), int(anchor->top() + 2)) << "at the caret, below it";
        EXPECT_TRUE(list->isOnScreen());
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

// A note named by hand with what a wiki link reads as its own syntax (a
// label's "|", a heading's "#", a closing "]]", a line break) is not offered:
// "[[" + its name + "]]" would reach another note or none. Every entry
// offered, chosen from the keyboard, reaches its own note.
TEST_F(PopUpsInWindowTest, LinkCompletionOffersOnlyNotesALinkReaches)
{
    for (const QString name : {"zq|pipe", "zq#hash", "zq]]br", "zq\nline", "zq plain", "zq [draft]"})
        writeFile(path(name + ".md"), "# x\n");
    showOnFolder();
    show("Note.md", "");
    type("[[zq");
    ASSERT_TRUE(state->wikiCompletion().isVisible());
    QStringList offered;
    for (const auto& match : state->wikiCompletion().matches())
        offered.append(match.file.name);
    EXPECT_EQ(offered.size(), 2) << offered.join(u", ").toStdString();
    EXPECT_TRUE(offered.contains("zq plain") && offered.contains("zq [draft]"));

    for (qsizetype row = 0; row < offered.size(); ++row) {
        SCOPED_TRACE(offered[row].toStdString());
        show(QStringLiteral("Link %1.md").arg(row), "");
        type("[[zq");
        ASSERT_TRUE(state->wikiCompletion().isVisible());
        for (qsizetype step = 0; step < row; ++step)
            press(Qt::Key_Down);
        const Editor::WorkspaceFile chosen = state->wikiCompletion().matches()[row].file;
        press(Qt::Key_Return);
        const QString text = editorText();
        ASSERT_TRUE(text.startsWith("[[") && text.endsWith("]]")) << text.toStdString();
        const auto reached = Editor::WikiLinks::resolve(text.mid(2, text.size() - 4), state->index().files());
        ASSERT_TRUE(reached.has_value());
        EXPECT_EQ(reached->url, chosen.url);
    }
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

// Undo after a tag completion, with real keys: the completion is a step of
// its own, and a visit to the Tags sidebar ends the typing before it, so one
// Ctrl+Z takes back only the word typed last.
TEST_F(PopUpsInWindowTest, UndoAfterATagCompletionTakesBackOnlyTheLastWord)
{
    writeFile(path("Plans.md"), "Plans #project\n");
    showOnFolder();
    show("Note.md", "Start ");
    const bool scanned = KelvoTest::waitUntil([&] {
        advance(Kelvo::AppState::tagRefreshDelay);
        return state->tags().names().contains("project");
    });
    ASSERT_TRUE(scanned);
    const auto undo = [&] {
        QTest::keyClick(textView(), Qt::Key_Z, Qt::ControlModifier);
        settle();
    };
    // To the Tags sidebar, its list taking the keyboard as a click on a tag
    // does, and back to the note with no click in it (as choosing the note
    // in the tag's list brings it back).
    const auto visitTags = [&] {
        auto* tags = window->findChild<QAbstractButton*>(QStringLiteral("Tags"));
        ASSERT_NE(tags, nullptr);
        QTest::mouseClick(tags, Qt::LeftButton);
        settle();
        auto* list = window->findChild<QWidget*>(QStringLiteral("tag-sidebar"));
        ASSERT_NE(list, nullptr);
        list->setFocus(Qt::MouseFocusReason);
        settle();
        ASSERT_FALSE(textView()->hasFocus());
        textView()->setFocus(Qt::OtherFocusReason);
        settle();
    };

    type("#pro");
    ASSERT_TRUE(state->tagCompletion().isVisible());
    press(Qt::Key_Return);
    ASSERT_EQ(editorText(), "Start #project ");
    type("word");
    undo();
    EXPECT_EQ(editorText(), "Start #project ") << "the word alone, not the completion with it";

    press(Qt::Key_Return);
    visitTags();
    type("next");
    EXPECT_EQ(editorText(), "Start #project \nnext");
    undo();
    EXPECT_EQ(editorText(), "Start #project \n") << "the word alone, not the line break before it";
    undo();
    EXPECT_EQ(editorText(), "Start #project ");

    type("one");
    visitTags();
    type(" two");
    undo();
    EXPECT_EQ(editorText(), "Start #project one") << "typing after the visit is a step of its own";
}

// On the editor's last visible lines the pop-ups turn above the caret,
// whole; and a pop-up with no room on screen takes no key.
TEST_F(PopUpsInWindowTest, PopUpsNearTheBottomTurnAboveTheCaret)
{
    writeFile(path("Garden Plan.md"), "# Garden Plan\n");
    showOnFolder();
    QByteArray lines;
    for (int line = 1; line <= 120; ++line)
        lines += "Line " + QByteArray::number(line) + "\n";

    const struct {
        const char* typed;
        int linesFromTheBottom; // of the editor's visible lines
        const char* afterReturn;
    } cases[] = {
        {"[[Gar", 0, "[[Garden Plan]]"},
        {"/", 3, "# "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        show(QStringLiteral("Note %1.md").arg(test.linesFromTheBottom), lines);
        MarkdownEngine::MarkdownTextView* view = textView();
        // The caret at the start of line 60, that line scrolled to the
        // given place from the editor's bottom edge.
        const qsizetype start = view->text().indexOf("Line 60\n");
        view->setSelectedRange({start, 0});
        settle();
        const QRectF caret = view->caretRect();
        const int viewportHeight = view->viewport()->height();
        view->verticalScrollBar()->setValue(
            int(caret.bottom() - viewportHeight + 4 + test.linesFromTheBottom * caret.height()));
        settle();
        type(test.typed);
        const bool slash = QByteArray(test.typed) == "/";
        Kelvo::CompletionList* list = slash ? area().slashMenuOverlay() : area().wikiCompletionOverlay();
        ASSERT_TRUE(list->isPresented());
        list->finishTransition();
        settle();
        const std::optional<QRectF> anchor
            = slash ? state->slashMenu().anchor() : state->wikiCompletion().anchor();
        ASSERT_TRUE(anchor);
        const QRect frame = list->geometry(); // in the editor's slot, which it overlays
        EXPECT_TRUE(list->parentWidget()->rect().contains(frame)) << "whole, inside the editor";
        EXPECT_EQ(frame.height(), Kelvo::CompletionList::listHeight(slash ? 44 : 40, slash ? 8 : 1)) << "not cut";
        EXPECT_EQ(list->geometry().bottom() + 1, int(anchor->top() - anchor->height()) - 2) << "just above the caret";
        EXPECT_TRUE(list->isOnScreen());
        waitForCrossFades();
        KelvoPanelsTest::picture(*window, slash ? "window-slash-above" : "window-link-above");
        QTest::keyClick(view, Qt::Key_Return);
        settle();
        const QString line = view->text().mid(start, view->text().indexOf(u'\n', start) - start);
        EXPECT_EQ(line, QString(test.afterReturn) + "Line 60");
    }
}

// The caret put into a link out of sight (the view not following it): the
// pop-up opens where the user cannot see it, and takes no key.
TEST_F(PopUpsInWindowTest, APopUpOffScreenTakesNoKey)
{
    writeFile(path("Garden Plan.md"), "# Garden Plan\n");
    showOnFolder();
    QByteArray lines = "See [[Gar\n";
    for (int line = 1; line <= 200; ++line)
        lines += "Line " + QByteArray::number(line) + "\n";
    show("Note.md", lines);
    MarkdownEngine::MarkdownTextView* view = textView();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    view->setSelectedRange({9, 0}); // after "[[Gar", far above the view
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    ASSERT_TRUE(state->wikiCompletion().isVisible());
    EXPECT_FALSE(area().wikiCompletionOverlay()->isOnScreen());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_TRUE(editorText().startsWith("See [[Gar\n\n")) << "Return went to the text, not to an unseen row";
    EXPECT_FALSE(editorText().contains("[[Garden Plan]]"));
}

// "![[" offers the folder's pictures as "![" does, and completes to an embed.
TEST_F(PopUpsInWindowTest, ImageEmbedByNameOffersPictures)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QDir().mkpath(path("assets"));
    ASSERT_TRUE(picture.save(path("assets/garden.png")));
    writeFile(path("Garden Plan.md"), "# Garden Plan\n");
    showOnFolder();
    for (const char* typed : {"![gar", "![[gar"}) {
        SCOPED_TRACE(typed);
        show(QStringLiteral("Note %1.md").arg(QString(typed).size()), "See ");
        type(typed);
        ASSERT_TRUE(state->wikiCompletion().isVisible());
        ASSERT_FALSE(state->wikiCompletion().matches().isEmpty());
        EXPECT_EQ(state->wikiCompletion().matches().first().file.relativePath, "assets/garden.png");
        QTest::keyClick(textView(), Qt::Key_Return);
        settle();
        EXPECT_EQ(editorText(), "See ![[assets/garden.png]]");
    }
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
