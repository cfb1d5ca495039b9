// Where the main window's editor stands: a note opens again scrolled where
// it was left, across a relaunch, and a key typed with the caret out of
// sight brings the caret on screen at once, in a note long enough that most
// of it is laid out at estimated heights.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Operations/LaunchArguments.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>

#include <Platform/Text/LayoutManager.h>

#include <QtWidgets/QScrollBar>

#include <cmath>

namespace {

using KelvoWindowTest::settle;

// 200 lines of 2,000 characters, 400 KB: each line wraps to many.
QByteArray longNote()
{
    QByteArray note = "# Lines\n";
    for (int line = 1; line <= 200; ++line) {
        const QByteArray start = "line " + QByteArray::number(line) + " ";
        note += start + QByteArray(2000 - start.size(), 'x') + "\n";
    }
    return note;
}

class WindowScrollTest : public KelvoWindowTest::MainWindowTest {
protected:
    // A window over a state that keeps and restores its session, as a
    // launch of the program makes.
    void launch()
    {
        window.reset();
        make(true);
        window = std::make_unique<Kelvo::MainWindow>(*state);
        window->resize(1100, 720);
        showOnFolder();
    }
    // Quits and launches again, the session's note reopened as a launch
    // reopens it.
    void relaunch()
    {
        state->captureSession(); // what quitting does
        launch();
        Kelvo::LaunchArguments::reopenSessionNote(state->session(), state->openDocuments(), state->workspace(),
                                                  [this](const Platform::FileURL& note) { state->open(note, true); });
        settle();
    }
    // The whole caret inside the editor's viewport.
    bool caretOnScreen() const
    {
        MarkdownEngine::MarkdownTextView* view = textView();
        const QRectF caret = view->caretRect(view->caretPosition()).translated(view->textContainerOrigin());
        return QRectF(view->viewport()->rect()).contains(caret);
    }
    QString topLine() const
    {
        MarkdownEngine::MarkdownTextView* view = textView();
        const qsizetype top = view->topPosition();
        return editorText().mid(top, 12);
    }
};

TEST_F(WindowScrollTest, ANoteOpensAgainScrolledWhereItWasLeft)
{
    launch();
    show("Lines.md", longNote());
    MarkdownEngine::MarkdownTextView* view = textView();
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    settle();
    // About five screens down, as the wheel goes, each screen painted.
    for (int screen = 0; screen < 5; ++screen) {
        bar->setValue(bar->value() + view->viewport()->height());
        view->viewport()->repaint();
        settle();
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, view->viewport()->height() / 2));
    type("CARET2");
    ASSERT_TRUE(editorText().contains("CARET2"));
    EXPECT_TRUE(caretOnScreen());
    const qsizetype top = view->topPosition();
    const QString line = topLine();
    const qsizetype caret = view->caretPosition();
    ASSERT_GT(top, 0);
    relaunch();
    ASSERT_NE(textView(), nullptr);
    EXPECT_EQ(textView()->caretPosition(), caret);
    EXPECT_EQ(textView()->topPosition(), top);
    EXPECT_EQ(topLine(), line);
    EXPECT_TRUE(caretOnScreen());

    // Scrolled back to the top and quit again: the note opens at its top.
    textView()->verticalScrollBar()->setValue(0);
    settle();
    relaunch();
    ASSERT_NE(textView(), nullptr);
    EXPECT_EQ(textView()->verticalScrollBar()->value(), 0);
}

// Typing down the view leaves the caret's line at its bottom edge and the
// top line cut by the top edge: after a relaunch the caret's line is still
// whole on screen, not pushed half out by the cut line coming back whole.
TEST_F(WindowScrollTest, TheCaretAtTheViewsBottomEdgeIsOnScreenAfterARelaunch)
{
    launch();
    show("Lines.md", longNote());
    MarkdownEngine::MarkdownTextView* view = textView();
    ASSERT_NE(view, nullptr);
    const qsizetype deep = editorText().indexOf(u"line 30 "_qs);
    ASSERT_GT(deep, 0);
    view->setSelectedRange({deep, 0});
    settle();
    // Scrolled as typing down the view scrolls: the caret's line just in.
    QScrollBar* bar = view->verticalScrollBar();
    for (int round = 0; round < 4; ++round) {
        const QRectF caret = view->caretRect(deep).translated(view->textContainerOrigin());
        bar->setValue(bar->value() + int(std::ceil(caret.bottom() - view->viewport()->height())));
        view->viewport()->repaint();
        settle();
    }
    ASSERT_TRUE(caretOnScreen());
    const QRectF caret = view->caretRect(deep).translated(view->textContainerOrigin());
    ASSERT_LT(view->viewport()->height() - caret.bottom(), 1.0) << "the caret's line is at the bottom";
    const qsizetype cut = view->positionAt(QPointF(view->textContainerOrigin().x(), 1));
    const QRectF topLine = view->caretRect(cut).translated(view->textContainerOrigin());
    ASSERT_LT(topLine.top(), 0) << "the top line is cut";
    const qsizetype caretPosition = view->caretPosition();
    relaunch();
    ASSERT_NE(textView(), nullptr);
    EXPECT_EQ(textView()->caretPosition(), caretPosition);
    EXPECT_TRUE(caretOnScreen());
}

// Notes switched by clicks in the sidebar, in one session (no pause in
// typing, no quit): each comes back with the view and the caret where it
// was left.
TEST_F(WindowScrollTest, ANoteOpenedAgainFromTheSidebarIsWhereItWasLeft)
{
    KelvoStateTest::writeFile(path("Lines.md"), longNote());
    KelvoStateTest::writeFile(path("Short.md"), "# Short\n\nA few words.\n");
    showOnFolder();
    Kelvo::SidebarTreeView& tree = window->screen().sidebar().tree();
    const auto openFromSidebar = [&](const QString& name) {
        const int row = tree.treeModel().indexOf(url(name).standardized().path()).value_or(-1);
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect rect = tree.visualRect(tree.treeModel().index(row));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(80, rect.center().y()));
        settle();
        ASSERT_NE(state->activeDocument(), nullptr);
        ASSERT_EQ(state->activeDocument()->url(), url(name).standardized());
        ASSERT_NE(textView(), nullptr);
    };

    openFromSidebar("Lines.md");
    MarkdownEngine::MarkdownTextView* view = textView();
    QScrollBar* bar = view->verticalScrollBar();
    for (int screen = 0; screen < 5; ++screen) {
        bar->setValue(bar->value() + view->viewport()->height());
        view->viewport()->repaint();
        settle();
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, view->viewport()->height() / 2));
    settle();
    const qsizetype top = view->topPosition();
    const QString line = topLine();
    const qsizetype caret = view->caretPosition();
    ASSERT_GT(top, 0);
    ASSERT_GT(caret, top);

    openFromSidebar("Short.md");
    QTest::keyClick(textView(), Qt::Key_Down);
    QTest::keyClick(textView(), Qt::Key_Down);
    settle();
    const qsizetype shortCaret = textView()->caretPosition();
    ASSERT_GT(shortCaret, 0);

    openFromSidebar("Lines.md");
    EXPECT_EQ(textView()->caretPosition(), caret);
    EXPECT_EQ(textView()->topPosition(), top);
    EXPECT_EQ(topLine(), line);
    openFromSidebar("Short.md");
    EXPECT_EQ(textView()->caretPosition(), shortCaret);
}

// Whatever put the caret out of sight (a scroll, a restore, a caret set
// without a scroll), the first key typed shows it.
TEST_F(WindowScrollTest, AKeyTypedWithTheCaretOutOfSightShowsTheCaret)
{
    showOnFolder();
    show("Lines.md", longNote());
    MarkdownEngine::MarkdownTextView* view = textView();
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    const qsizetype middle = editorText().indexOf("line 120 ") + 300;
    const struct {
        const char* label;
        qsizetype caret;
        int scroll; // in screens; -1: the end
    } cases[] = {
        {"the end, the view at the top", -1, 0},
        {"the middle, the view at the top", middle, 0},
        {"the middle, the view at the end", middle, -1},
        {"the start, the view five screens down", 12, 5},
    };
    for (const auto& row : cases) {
        view->setSelectedRange({row.caret < 0 ? view->textStorage().length() : row.caret, 0});
        bar->setValue(row.scroll < 0 ? bar->maximum() : row.scroll * view->viewport()->height());
        view->viewport()->repaint();
        settle();
        ASSERT_FALSE(caretOnScreen()) << row.label;
        QTest::keyClick(view, Qt::Key_Z);
        // Painted, the lines now on screen are measured, not estimated.
        view->viewport()->repaint();
        settle();
        EXPECT_TRUE(caretOnScreen()) << row.label;
    }
}

} // namespace
