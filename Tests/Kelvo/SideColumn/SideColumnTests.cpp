// The side column beside the editor: shown while asked for with a note open,
// its backlinks and an added section. Pictures go where PanelPictures.h says.

#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/SideColumn/SideColumnFixture.h"

#include <Kelvo/Chrome/ChromeColors.h>
#include <Kelvo/Panels/BacklinksPanel.h>
#include <Kelvo/Panels/OutlinePanel.h>
#include <Kelvo/SideColumn/SideColumn.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>

#include <Editor/Themes/ThemeCatalog.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>

namespace {

using namespace KelvoStateTest;
using KelvoSideColumnTest::SideColumnTest;
using MarkdownEngine::MarkdownOutline;
using MarkdownEngine::OutlineEntry;

// The cases run in order on one column, so each starts from the note and settings the one before
// left. In the table, presented is outline without focus mode, and shown also needs a note: "no
// note" is presented but not shown.
TEST_F(SideColumnTest, TheColumnShowsWhileAskedForAndANoteIsOpen)
{
    Kelvo::OwnSideColumn own(Kelvo::EditorSidePlacement::trailing, state->openDocuments(), state->themes(),
                             state->settings(), state->side(), QStringLiteral("KelvoSideColumn"));
    own.resize(211, 600);
    own.show();
    Editor::EditorSettings& settings = state->settings();
    struct Case {
        const char* what;
        bool note, outline, focus;
        bool presented, shown;
    } const cases[] = {
        {"no note", false, true, false, true, false},        {"a note, asked for", true, true, false, true, true},
        {"not asked for", true, false, false, false, false}, {"focus mode hides it", true, true, true, false, false},
        {"focus mode ends", true, true, false, true, true},  {"the last note closes", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        // Opened only when no note is active, so the second to fifth cases share one note and
        // differ in their settings alone.
        if (c.note && !state->activeDocument())
            openNote("Note.md", "# Note\n## Part\n");
        if (!c.note && state->activeDocument())
            state->close(state->activeDocument());
        settings.setOutlineVisible(c.outline);
        settings.setFocusMode(c.focus);
        // Jumps to the end of the show or hide animation, as the width checked below is the final
        // one, not one on the way.
        own.finishAnimation();
        EXPECT_EQ(own.isPresented(), c.presented) << c.what;
        EXPECT_EQ(own.isShown(), c.shown) << c.what;
        // A hidden column has to give up its whole width, despite the 211 it was resized to above.
        EXPECT_EQ(own.width(), c.shown ? 1 + Kelvo::SideColumn::columnWidth : 0) << c.what;
    }
    EXPECT_TRUE(settings.outlineVisible()) << "closing the last note keeps the setting";

    // Focus mode: the presentation writes nothing.
    settings.setFocusMode(true);
    own.setPresented(false);
    EXPECT_TRUE(settings.outlineVisible());
    settings.setFocusMode(false);
    // The same call as before, now outside focus mode, does reach the setting, which shows that
    // focus mode alone held it back.
    own.setPresented(false);
    EXPECT_FALSE(settings.outlineVisible());
    EXPECT_EQ(own.column().objectName(), "sideColumn-KelvoSideColumn");
}

// Daily's one link to Plan is the single hit expected at the end, and Plan's three headings are
// the three outline entries. The backlinks panel is measured empty first, then with that hit.
TEST_F(SideColumnTest, BacklinksGrowOnlyWithSomethingToListAndSectionsGoBelow)
{
    writeFile(path("Daily.md"), "# Daily\nSee [[Plan]].\n");
    writeFile(path("Plan.md"), "# Plan\n## Goals\n### Steps\n");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    state->open(url("Plan.md"), true);
    area->refresh();
    settle();
    Kelvo::SideColumn column(Kelvo::EditorSidePlacement::trailing, QStringLiteral("KelvoSideColumn"),
                             state->openDocuments(), state->themes(), state->side());
    column.resize(Kelvo::SideColumn::columnWidth, 640);
    column.show();
    settle();
    EXPECT_EQ(column.outlinePanel().entries().size(), 3);
    EXPECT_FALSE(column.outlinePanel().isPlaceholder());
    // Opening the note started its own scan: its result, whenever it came,
    // is put aside so that the empty panel is measured.
    Platform::Background::waitForIdle(10000);
    // The finished scan may still have its result waiting as a posted event. Delivered after the
    // clear, it would fill the list again and spoil the empty height.
    settle();
    state->side().backlinks().clear();
    settle();
    // Stops the test here if a hit is left, since the later height would then be compared with a
    // panel that was not empty.
    ASSERT_EQ(state->side().backlinks().hitCount(), 0);
    const int emptyHeight = column.backlinksPanel().height();

    state->refreshBacklinks(url("Plan.md"));
    // The order matters: the pool has to finish the scan before settle can deliver what it posted
    // and lay out the taller panel.
    Platform::Background::waitForIdle(10000);
    settle();
    ASSERT_EQ(state->side().backlinks().hitCount(), 1);
    EXPECT_GT(column.backlinksPanel().height(), emptyHeight);

    // A further section (the local graph) takes its height below a divider.
    auto* section = new QLabel(QStringLiteral("Local graph"));
    // The column becomes the label's parent, as checked below, so Qt deletes the label with it and
    // the test must not.
    column.addSection(section);
    settle();
    EXPECT_EQ(section->parentWidget(), &column);
    EXPECT_EQ(section->height(), Kelvo::SideColumn::sectionHeight);
    EXPECT_GT(section->y(), column.backlinksPanel().y());
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(column, "side-column")), 4);
}

// The text and the theme both change while the column is hidden. Once shown, it must have the new
// headings and divider colours without any further edit.
TEST_F(SideColumnTest, AColumnHiddenWhileTheNoteChangesShowsItsCurrentStateWhenShown)
{
    Editor::EditorSettings& settings = state->settings();
    // Set before the column is made, so that it starts hidden and stays so when the note opens.
    settings.setOutlineVisible(false);
    Kelvo::OwnSideColumn own(Kelvo::EditorSidePlacement::trailing, state->openDocuments(), state->themes(),
                             state->settings(), state->side(), QStringLiteral("KelvoSideColumn"));
    own.resize(211, 600);
    own.show();
    area->show();
    openNote("Note.md", "# One\n");
    area->refresh();
    settle();
    ASSERT_TRUE(own.column().isHidden());

    // Typed headings and another theme while the column is hidden.
    coordinator()->select({6, 0});
    QWidget* textView = &area->host()->view().textView();
    QTest::keyClicks(textView, "## Two");
    // Without this line break the typed text would be one heading, "Two### Three", and the outline
    // would have two entries instead of three.
    QTest::keyClick(textView, Qt::Key_Return);
    QTest::keyClicks(textView, "### Three");
    state->themes().select(Editor::ThemeCatalog::kelvoDark().id);
    // Delivers the edits and the theme change while the column is still hidden, which is the case
    // under test.
    settle();

    settings.setOutlineVisible(true);
    own.finishAnimation();
    settle();
    ASSERT_FALSE(own.column().isHidden());
    const Kelvo::OutlinePanelView& outline = own.column().outlinePanel();
    EXPECT_FALSE(outline.isPlaceholder());
    QStringList titles;
    for (const OutlineEntry& entry : outline.entries())
        titles << entry.title;
    EXPECT_EQ(titles, QStringList({"One", "Two", "Three"}));
    // Read after the switch, so a divider still painted in the former theme's hairline colour
    // fails the comparison.
    const Editor::KelvoTheme theme = state->themes().current();
    int dividers = 0;
    // Dividers are found by their look, at any depth: a widget one pixel high that fills its own
    // background.
    for (const QWidget* child : own.column().findChildren<QWidget*>())
        if (child->autoFillBackground() && child->height() == 1) {
            ++dividers;
            EXPECT_EQ(child->palette().color(QPalette::Window), Kelvo::ChromeColors::hairline(&theme));
        }
    // If no widget matched, the loop would have compared no colour and passed, so at least one
    // divider is required.
    EXPECT_GE(dividers, 1);
}

} // namespace
