// The find bar and the side column in the real main window (offscreen), on
// a copy of the Panels fixture folder: Ctrl+F finds, counts and replaces;
// the side column shows the open note's outline and backlinks, a heading
// click selects it and a backlink click opens the linking note at the link.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Waiting.h"

#include <Kelvo/Panels/BacklinksList.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/Panels/BacklinksPanel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>
#include <Kelvo/Panels/FindBar.h>
#include <Kelvo/Panels/OutlinePanel.h>
#include <Kelvo/SideColumn/SideColumn.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

// Starts each test with Plan.md open in the shown window and the outline setting on. The accessors
// look their object up on each call, so they follow the window to whichever note is open.
class EditorPanelsWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The setting is shared by the whole process, which is why TearDown has to switch it off
        // again. With motion reduced, checks and pictures need not wait for animations.
        Platform::Accessibility::shared().setReduceMotion(true);
        const QDir fixtures(QStringLiteral(KELVO_TEST_DATA_DIR "/Panels"));
        // The notes are copied before the window opens the folder, so it finds them all there. A
        // failed copy ends SetUp, and googletest then skips the test body.
        for (const QString& name : fixtures.entryList({QStringLiteral("*.md")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), path(name))) << name.toStdString();
        state->settings().setOutlineVisible(true);
        showOnFolder();
        state->open(url("Plan.md"), true);
        settle();
    }
    void TearDown() override
    {
        // The base class goes first, so that motion is still reduced while it tears down.
        MainWindowTest::TearDown();
        Platform::Accessibility::shared().setReduceMotion(false);
    }
    // Dereferences the editor's coordinator without a check, so a note has to be open when this is
    // called.
    MarkdownEngine::MarkdownEditorCoordinator& coordinator() const { return *state->editor().coordinator(); }
    Kelvo::SideColumn& column() const { return window->screen().sideColumn().column(); }
};

TEST_F(EditorPanelsWindowTest, CtrlFFindsCountsAndReplaces)
{
    ASSERT_NE(textView(), nullptr);
    textView()->setFocus();
    QTest::keyClick(textView(), Qt::Key_F, Qt::ControlModifier);
    settle();
    Kelvo::FindBarView& bar = *area().findBarView();
    ASSERT_FALSE(bar.isHidden());
    ASSERT_TRUE(bar.queryField()->hasFocus());
    QTest::keyClicks(bar.queryField(), "cat");
    settle();
    const QString text = coordinator().text();
    const qsizetype first = text.indexOf("cat");
    // The first match is selected as the query is typed, without Enter: the range starts where the
    // text first has "cat" and is 3 long.
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{first, 3}));
    EXPECT_EQ(bar.counter()->text(), "1 / 3");
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("3 matches found"));
    KelvoPanelsTest::picture(*window, "window-find");

    // Ctrl+Alt+F shows the replace row; Replace All changes the note.
    QTest::keyClick(bar.queryField(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    settle();
    ASSERT_FALSE(bar.replaceRow()->isHidden());
    QTest::keyClicks(bar.replaceField(), "dog");
    bar.replaceAllButton()->click();
    settle();
    // Three matches were counted, so three replacements are expected.
    EXPECT_EQ(editorText().count("dog"), 3);
    EXPECT_FALSE(editorText().contains("cat"));
    // The query is still "cat", which the note no longer contains, so the counter shows a bare
    // zero with no position.
    EXPECT_EQ(bar.counter()->text(), "0");
    // The replacement is an unsaved edit of the open note, not a write to its file.
    EXPECT_TRUE(state->activeDocument()->isDirty());
    KelvoPanelsTest::picture(*window, "window-replace");
}

// Keys go through the window, as the platform delivers them: Ctrl+F while
// the bar shows takes the keyboard back from the note, with the query
// selected, so typing (or Ctrl+A) never reaches the note.
TEST_F(EditorPanelsWindowTest, CtrlFWhileTheBarShowsPutsTheKeysInItsField)
{
    ASSERT_NE(textView(), nullptr);
    // A key sent to the window goes to whichever widget has the focus, while one sent to a widget
    // reaches that widget regardless. Only the first can show keys landing in the wrong place.
    QWindow* keys = window->windowHandle();
    const auto type = [keys](const char* text) {
        for (const char* key = text; *key; ++key)
            QTest::keyClick(keys, *key);
    };
    textView()->setFocus();
    QTest::keyClick(keys, Qt::Key_F, Qt::ControlModifier);
    settle();
    Kelvo::FindBarView& bar = *area().findBarView();
    ASSERT_TRUE(bar.queryField()->hasFocus());
    type("cat");
    settle();

    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "Find and Replace" : "Find");
        // Clicking in the note takes the focus from the bar while the bar stays up, which is the
        // state the shortcut has to recover from.
        QTest::mouseClick(textView()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
        settle();
        ASSERT_TRUE(textView()->hasFocus());
        const QString note = editorText();
        QTest::keyClick(keys, Qt::Key_F, replacing ? Qt::ControlModifier | Qt::AltModifier : Qt::ControlModifier);
        settle();
        EXPECT_TRUE(bar.queryField()->hasFocus());
        EXPECT_EQ(bar.queryField()->selectedText(), "cat");
        // Ctrl+F hides the replace row and Ctrl+Alt+F shows it, so the bar changes form even
        // though it was already open.
        EXPECT_EQ(bar.replaceRow()->isHidden(), !replacing);
        // If the focus were still in the note, these keys would select all of it and type over it,
        // and the comparison with the text taken earlier would fail.
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        type("QQ");
        settle();
        EXPECT_EQ(editorText(), note) << "the note is untouched";
        EXPECT_EQ(bar.queryField()->text(), "QQ");
        // Puts the query back, since the next round expects to find "cat" selected.
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        type("cat");
        settle();
    }
}

TEST_F(EditorPanelsWindowTest, TheSideColumnShowsTheOutlineAndBacklinksAndLeadsToThem)
{
    Kelvo::OwnSideColumn& own = window->screen().sideColumn();
    ASSERT_TRUE(own.isShown());
    EXPECT_TRUE(column().isVisible());
    EXPECT_EQ(column().width(), Kelvo::SideColumn::columnWidth);
    Kelvo::OutlinePanelView& outline = column().outlinePanel();
    QStringList titles;
    for (const MarkdownEngine::OutlineEntry& entry : outline.entries())
        titles << entry.title;
    EXPECT_EQ(titles, (QStringList{"Plan", "Goals", "Milestones", "Risks"}));

    Kelvo::BacklinksModel& backlinks = state->side().backlinks();
    // The backlinks arrive some time after the note opens, so events are delivered until they are
    // in. Both conditions count: not loading could also be true before the search starts, and two
    // hits could be reached before it ends.
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        return !backlinks.isLoading() && backlinks.hitCount() == 2;
    })) << backlinks.hitCount();
    EXPECT_EQ(backlinks.mentionCount(), 1);
    settle();
    KelvoPanelsTest::picture(*window, "window-side-column");

    // A heading: selected whole in the editor.
    Kelvo::OutlineRows& rows = *outline.rows();
    // Rows count from 0 in the order of the titles above, so row 3 is Risks.
    QTest::mouseClick(&rows, Qt::LeftButton, {}, rows.rowRect(3).center());
    settle();
    const qsizetype risks = coordinator().text().indexOf("## Risks");
    // The selection takes in the heading's marks as well: "## Risks" is 8 characters.
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{risks, 8}));

    // A backlink: its note opens with the link selected.
    Kelvo::BacklinksPanel& panel = column().backlinksPanel();
    QListView& list = *panel.list();
    // The row is looked up by kind and note name because the list holds rows of other kinds too.
    // It stays -1 when nothing matches, which the assertion below catches.
    int linkRow = -1;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (panel.rows()->kind(row) == Kelvo::BacklinksListModel::Kind::backlink
            && panel.rows()->file(row).name == "Daily")
            linkRow = row;
    ASSERT_GE(linkRow, 0);
    // A row scrolled out of view has its rectangle outside the viewport, and the click would miss
    // it.
    list.scrollTo(list.model()->index(linkRow, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(linkRow, 0)).center());
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Daily.md"));
    // Read afresh after the click, so this is the selection in Daily.md, and the text under it has
    // to be the link back to Plan.
    const TextRange selected = coordinator().selectedRange();
    EXPECT_EQ(coordinator().text().mid(selected.location, selected.length), "[[Plan]]");
    // The column now describes the opened note.
    settle();
    EXPECT_EQ(state->side().fileURL(), url("Daily.md"));
    EXPECT_EQ(outline.entries().size(), 1);
    KelvoPanelsTest::picture(*window, "window-backlink-opened");

    // Closing the last note hides the column and keeps the setting.
    state->close(state->activeDocument());
    settle();
    // The column is hidden because no note is open, not because the setting was turned off.
    EXPECT_FALSE(own.isShown());
    EXPECT_TRUE(state->settings().outlineVisible());
}

} // namespace
