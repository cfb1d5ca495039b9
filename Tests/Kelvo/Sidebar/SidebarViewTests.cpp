// The sidebar column offscreen over a real folder: clicks, keys, reveals,
// drops, menus, the new-folder sheet and what the column shows.

#include "Kelvo/Sidebar/SidebarTestFixture.h"

#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/Sidebar/FolderSearch/FolderSearchBox.h>
#include <Kelvo/Sidebar/FolderSearch/FolderSearchResults.h>
#include <Kelvo/Sidebar/Tags/TagSidebarView.h>

#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

using namespace KelvoSidebarTest;
using Kelvo::SidebarDropRequest;
using Platform::FileURL;

// Mouse and keys are followed through the same small tree: names() shows which folders are open,
// while the state shows what was selected or opened.
TEST_F(SidebarTest, ClicksReturnAndArrowsOpenNotesAndFolders)
{
    makeFile("Projects/Plan.md");
    makeFile("Alpha.md");
    openSidebar();
    // Folders come before notes, so Projects leads although Alpha.md sorts ahead of it by letter.
    ASSERT_EQ(names(), (QStringList{"Projects", "Alpha.md"}));
    auto* viewport = tree().viewport();

    // A click on a folder's label selects and opens it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointIn(rowOf("Projects"), 80));
    EXPECT_EQ(names(), (QStringList{"Projects", "Plan.md", "Alpha.md"}));
    // The expected URL is standardized because the state hands back the standardized spelling,
    // which may differ from the one url() builds.
    EXPECT_EQ(state->workspace().selection(), url("Projects").standardized());
    // The chevron only toggles.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointIn(rowOf("Projects"), 14));
    // x 14 falls on the chevron, while 80 in the click before falls on the label.
    EXPECT_EQ(names(), (QStringList{"Projects", "Alpha.md"}));

    // A click on a note opens it and selects it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointIn(rowOf("Alpha.md"), 80));
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Alpha.md").standardized());
    // The row is looked up afresh because closing Projects moved Alpha.md up by one.
    EXPECT_TRUE(rows().row(rowOf("Alpha.md")).isSelected);

    // Keys act on the focused row.
    tree().setCurrentIndex(rows().index(rowOf("Projects")));
    // Right opens the folder, Left closes it and Return opens it again, each step starting from
    // the state the one before left behind.
    QTest::keyClick(&tree(), Qt::Key_Right);
    EXPECT_EQ(names(), (QStringList{"Projects", "Plan.md", "Alpha.md"}));
    QTest::keyClick(&tree(), Qt::Key_Left);
    EXPECT_EQ(names(), (QStringList{"Projects", "Alpha.md"}));
    QTest::keyClick(&tree(), Qt::Key_Return);
    EXPECT_EQ(names(), (QStringList{"Projects", "Plan.md", "Alpha.md"}));
    // Plan.md has a row only because Return has just opened Projects; were the folder closed,
    // rowOf would give -1.
    tree().setCurrentIndex(rows().index(rowOf("Projects/Plan.md")));
    QTest::keyClick(&tree(), Qt::Key_Space);
    EXPECT_EQ(state->activeDocument()->url(), url("Projects/Plan.md").standardized());

    // While filtering, folders only take the selection; the arrows still count as handled.
    state->workspace().setFilter("Pla");
    // Cleared first, so the selection found below can only come from the Left key.
    state->workspace().select(std::nullopt);
    tree().setCurrentIndex(rows().index(rowOf("Projects")));
    // Sent by hand rather than with keyClick, because the test needs the event object afterwards
    // to see whether it was accepted.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&tree(), &left);
    EXPECT_TRUE(left.isAccepted());
    EXPECT_EQ(state->workspace().selection(), url("Projects").standardized());
    // Return left Projects open earlier. Left does not close it while the filter is on, so the
    // folder is still open when the filter goes away.
    EXPECT_TRUE(state->workspace().isExpanded(url("Projects")));
    // "Pla" matches Plan.md and drops Alpha.md; Projects stays listed as the folder that holds the
    // match.
    EXPECT_EQ(names(), (QStringList{"Projects", "Plan.md"}));
}

TEST_F(SidebarTest, RevealingTheSameNoteTwiceScrollsTwice)
{
    // Makes "Note 00.md" to "Note 79.md". The padding to two digits keeps name order and number
    // order the same, and 80 rows are far more than a height of 400 can show, so there is
    // something to scroll.
    for (int i = 0; i < 80; ++i)
        makeFile(QStringLiteral("Note %1.md").arg(i, 2, 10, QLatin1Char('0')));
    openSidebar(400);
    QScrollBar* bar = tree().verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // The row's middle may lie up to 15 away from the viewport's middle. The row is looked up on
    // each call, so the same check serves both reveals.
    const auto centred = [&] {
        const QRect rect = tree().visualRect(rows().index(rowOf("Note 60.md")));
        return std::abs(rect.center().y() - tree().viewport()->height() / 2) <= 15;
    };

    state->revealInSidebar(url("Note 60.md"));
    EXPECT_EQ(bar->value(), 0) << "the scroll waits for the next turn of the main queue";
    settle();
    EXPECT_TRUE(centred());

    // Scrolling back to the top by hand makes the second reveal visible. The URL is the same as
    // before, so a sidebar that reacted only to a changed URL would stay at 0 here.
    bar->setValue(0);
    state->revealInSidebar(url("Note 60.md"));
    settle();
    EXPECT_TRUE(centred());

    // A reveal of an item the list does not show moves nothing.
    bar->setValue(0);
    // Sets the reveal on the sidebar state directly, which lets the test name an item that was
    // never created.
    state->sidebar().setReveal(Kelvo::SidebarReveal{url("Missing.md"), 99});
    settle();
    EXPECT_EQ(bar->value(), 0);
}

// Each case drops the same data at another point and compares the whole request, so the zone, the
// folder and the next item are checked together through the real row geometry.
TEST_F(SidebarTest, DropsOnRowsAndTheStripHandOnTheirArguments)
{
    makeFile("Box/Inner.md");
    makeFile("Alpha.md");
    makeFile("Beta.md");
    openSidebar();
    // Box has to be open, both to give Inner.md a row and to reach the rule for open folders.
    state->workspace().setExpanded(url("Box"), true);
    ASSERT_EQ(names(), (QStringList{"Box", "Inner.md", "Alpha.md", "Beta.md"}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/outside/one.md"), QUrl("https://example.org/page"),
                  QUrl::fromLocalFile("/outside/three.md")});
    // The web link between the two files is gone and their order is kept.
    const QList<FileURL> dropped{FileURL::fromPath("/outside/one.md"), FileURL::fromPath("/outside/three.md")};
    // The empty relative path stands for the workspace folder, which is the parent of the top
    // rows.
    const auto root = url("").standardized();
    // Row 3 is Beta.md, the last one, so 20 below its bottom edge lies in the empty strip under
    // the list.
    const int below = tree().visualRect(rows().index(3)).bottom() + 20;

    struct Case {
        QPoint point;
        SidebarDropRequest request;
    };
    // On a note, y 5 lies in the upper half and lands in front of that note, while y 20 lands in
    // front of its next sibling. Beta.md has none, so its lower half gives the end of the top
    // folder, the same request as a drop on the strip below.
    const Case cases[] = {
        {pointIn(rowOf("Alpha.md"), 80, 5), {dropped, root, url("Alpha.md").standardized(), true}},
        {pointIn(rowOf("Alpha.md"), 80, 20), {dropped, root, url("Beta.md").standardized(), true}},
        {pointIn(rowOf("Beta.md"), 80, 20), {dropped, root, std::nullopt, true}},
        {pointIn(rowOf("Box/Inner.md"), 80, 5),
         {dropped, url("Box").standardized(), url("Box/Inner.md").standardized(), true}},
        // The open folder's lower half still drops into it.
        {pointIn(rowOf("Box"), 80, 28), {dropped, url("Box").standardized(), std::nullopt, false}},
        {QPoint(60, below), {dropped, root, std::nullopt, true}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the size of 1 further down proves one request per drop.
        drops.clear();
        // The answer comes at once, while the request itself is only posted; the drop is therefore
        // accepted before anything has received it.
        ASSERT_TRUE(tree().performDrop(c.point, data));
        EXPECT_TRUE(drops.isEmpty()) << "the drop is carried out on the next turn";
        settle();
        ASSERT_EQ(drops.size(), 1);
        EXPECT_EQ(drops.first(), c.request) << c.point.x() << "," << c.point.y();
    }
    QMimeData plain;
    plain.setText("not a list of URLs");
    // The point is on a valid row, so the refusal can only be due to the data.
    EXPECT_FALSE(tree().performDrop(pointIn(0, 80), plain));
}

// The header (the workspace's name) and the footer stand for the top folder:
// a drop there goes into it, without positions. The drag goes where Qt
// sends it: the first widget under the pointer, or above it, that takes
// drops.
TEST_F(SidebarTest, TheHeaderAndTheFooterTakeDropsIntoTheTopFolder)
{
    makeFile("Box/Inner.md");
    openSidebar();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("Box"))});
    // The destination is the workspace root with no next item and false for the position, the same
    // shape as a drop inside a folder.
    const SidebarDropRequest expected{{FileURL::fromPath(path("Box"))}, *state->workspace().root(), std::nullopt, false};
    for (const char* area : {"sidebar-header", "sidebar-footer"}) {
        SCOPED_TRACE(area);
        auto* widget = sidebar->findChild<QWidget*>(area);
        ASSERT_NE(widget, nullptr);
        const QPoint point(30, widget->height() / 2);
        // childAt gives null where the point hits no child, and then the area itself is the start.
        // From there the loop climbs to the first widget that takes drops, as a real drag would.
        QWidget* target = widget->childAt(point) ? widget->childAt(point) : widget;
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        // A label or button that took drops itself, or an area that did not, would end the climb
        // at another widget and fail here.
        ASSERT_EQ(target, widget) << "the drag reaches the area, not the window";
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The event is accepted straight away, but the request arrives only after settle, just as
        // with drops on rows.
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        drops.clear();
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        settle();
        ASSERT_EQ(drops.size(), 1);
        EXPECT_EQ(drops.first(), expected);
    }
}

// The symbol depends on whether the note has any text: "doc" for none, "doc.text" for some. For an
// open note the text in the editor counts, not the size on disk.
TEST_F(SidebarTest, NoteSymbolsFollowTheFileSizeAndTheOpenText)
{
    makeFile("Empty.md", "");
    makeFile("Full.md", "words");
    openSidebar();
    // Sizes are found by probes in the background, so the rows are painted and the probes waited
    // for before the symbols are read.
    tree().viewport()->repaint();
    settle();
    EXPECT_EQ(rows().noteSymbol(rowOf("Empty.md")), "doc");
    EXPECT_EQ(rows().noteSymbol(rowOf("Full.md")), "doc.text");

    auto* document = state->open(url("Empty.md"), true);
    ASSERT_NE(document, nullptr);
    // Nothing is saved, so the file still has no bytes; the change of symbol comes from the open
    // document alone, and without a settle in between.
    document->setText("typed, not saved");
    EXPECT_EQ(rows().noteSymbol(rowOf("Empty.md")), "doc.text");
    EXPECT_TRUE(rows().isEdited(rowOf("Empty.md")));
    // Emptying the text brings the first symbol back, so the symbol follows the current text and
    // not the fact that the note was edited.
    document->setText("");
    EXPECT_EQ(rows().noteSymbol(rowOf("Empty.md")), "doc");
}

TEST_F(SidebarTest, ContextMenusPutNamesPathsAndLinksWhereTheyBelong)
{
    makeFile("a.b.md");
    makeFile("Old Projects/x.md");
    openSidebar();
    // Collects each rename request as the item's name on disk and the name offered for editing.
    QList<std::pair<QString, QString>> renames;
    QObject::connect(sidebar.get(), &Kelvo::SidebarView::renameRequested,
                     [&](const FileURL& item, const QString& name) {
                         renames.append({item.lastPathComponent(), name});
                     });
    // Builds a new menu for each call and finds the action by its object name. A failed ASSERT_NE
    // here leaves only the lambda; the test itself goes on.
    const auto trigger = [&](const QString& relative, const QString& item) {
        std::unique_ptr<QMenu> menu(tree().contextMenu(rowOf(relative)));
        auto* action = menu->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        action->trigger();
    };
    trigger("a.b.md", "Copy Wiki Link");
    // Only the last extension is cut, so a.b.md gives a.b and not a.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[[a.b]]");
    trigger("Old Projects", "Copy Path");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url("Old Projects").standardized().path());
    trigger("a.b.md", "Rename");
    trigger("Old Projects", "Rename");
    // The note is offered without its .md, while the folder keeps its full name.
    EXPECT_EQ(renames, (QList<std::pair<QString, QString>>{{"a.b.md", "a.b"}, {"Old Projects", "Old Projects"}}));

    // The words a user reads are this platform's, for a note and a folder.
    for (const QString relative : {"a.b.md", "Old Projects"}) {
        std::unique_ptr<QMenu> menu(tree().contextMenu(rowOf(relative)));
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles << action->text();
        EXPECT_TRUE(titles.contains("Show in File Manager")) << qPrintable(titles.join(", "));
        // The word boundaries limit the match to Mac as a word of its own, so a title with a
        // longer word that contains it would still pass.
        EXPECT_FALSE(titles.join(u' ').contains(QRegularExpression("Finder|\\bMac\\b|⌘")))
            << qPrintable(titles.join(", "));
    }

    std::unique_ptr<QMenu> folderMenu(tree().contextMenu(rowOf("Old Projects")));
    EXPECT_NE(folderMenu->findChild<QAction*>("Move to Trash"), nullptr);
    // Choosing the item opens the sheet for the folder whose menu it was; nothing has been
    // selected in this test, so the target cannot come from the selection.
    folderMenu->findChild<QAction*>("New Folder")->trigger();
    EXPECT_EQ(sidebar->newFolderName(), "New Folder");
    EXPECT_EQ(sidebar->pendingFolder(), url("Old Projects").standardized());
    // Opening a menu changed neither the selection nor the expansion.
    EXPECT_FALSE(state->workspace().selection().has_value());
    EXPECT_FALSE(state->workspace().isExpanded(url("Old Projects")));
}

// The target folder is fixed when the sheet opens. The selection moves on to f/n.md before Create
// is pressed, and the new folder still goes into g.
TEST_F(SidebarTest, NewFolderGoesWhereTheSelectionWasWhenAsked)
{
    makeFile("g/n.md");
    makeFile("f/n.md");
    openSidebar();
    state->workspace().select(url("g"));
    sidebar->headerButton("New Folder").click();
    ASSERT_NE(sidebar->newFolderSheet(), nullptr);
    EXPECT_EQ(sidebar->newFolderName(), "New Folder");
    state->workspace().select(url("f/n.md"));
    sidebar->newFolderSheet()->findChild<QPushButton*>("Create")->click();
    // The single recorded line also shows that Create asked just once.
    EXPECT_EQ(calls, QStringList{"newFolder New Folder g"});
    EXPECT_EQ(sidebar->newFolderSheet(), nullptr);
    // The name and the target are dropped together with the sheet, so the next one starts without
    // leftovers.
    EXPECT_FALSE(sidebar->newFolderName().has_value());
    EXPECT_FALSE(sidebar->pendingFolder().has_value());

    // No folder is passed along here, hence the "-", even though f/n.md is selected.
    sidebar->headerButton("New Document").click();
    EXPECT_EQ(calls.last(), "newNote Untitled -");
}

// A name no folder can take keeps the new-folder sheet open with the reason
// and the text as typed; a good one then makes the folder and closes it.
TEST_F(SidebarTest, ANameNoFolderCanTakeKeepsTheNewFolderSheetOpen)
{
    makeFile("g/n.md");
    openSidebar();
    state->workspace().select(url("g"));
    sidebar->headerButton("New Folder").click();
    // Kept to prove that the same sheet stays open through the refusals. It must not be used after
    // the accepted name, when the sidebar has let go of it.
    Kelvo::RenameSheet* sheet = sidebar->newFolderSheet();
    ASSERT_NE(sheet, nullptr);
    // One name for each rule: a colon, a slash and a leading dot.
    for (const QString typed : {"Q1: Ideas", "a/b", ".hidden"}) {
        SCOPED_TRACE(qPrintable(typed));
        // Selecting everything lets the typed text replace the earlier name instead of adding to
        // it.
        sheet->field().selectAll();
        QTest::keyClicks(&sheet->field(), typed);
        QTest::keyClick(&sheet->field(), Qt::Key_Return);
        EXPECT_EQ(sidebar->newFolderSheet(), sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->field().text(), typed);
        // The sidebar's own copy of the name follows the field even when the name is refused.
        EXPECT_EQ(sidebar->newFolderName(), typed);
        EXPECT_EQ(sheet->refusal().text(), "Choose a visible file or folder name without / or :.");
        EXPECT_FALSE(sheet->refusal().isHidden());
        // The target g survives each refusal, so the good name at the end still goes there.
        EXPECT_EQ(sidebar->pendingFolder(), url("g").standardized());
        EXPECT_TRUE(calls.isEmpty());
    }
    sheet->field().selectAll();
    QTest::keyClicks(&sheet->field(), "Ideas");
    EXPECT_TRUE(sheet->refusal().isHidden()) << "an edit takes the reason away";
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{"newFolder Ideas g"});
    EXPECT_EQ(sidebar->newFolderSheet(), nullptr);
    EXPECT_FALSE(sidebar->newFolderName().has_value());
}

// One sidebar is taken through its contents in turn: tree, search results, tags, tree again and
// the empty state. The order matters, since each step starts from the mode and query the last one
// left.
TEST_F(SidebarTest, TheColumnShowsWhatTheStateAsksFor)
{
    using Content = Kelvo::SidebarView::Content;
    openSidebar();
    EXPECT_EQ(sidebar->content(), Content::tree);
    EXPECT_EQ(tree().emptyText(), "No Notes Yet");
    // The folder holds no notes either way; the filter alone changes the wording from "No Notes
    // Yet" to "No Results".
    state->workspace().setFilter("zzz");
    EXPECT_EQ(tree().emptyText(), "No Results");
    state->workspace().setFilter("");
    EXPECT_EQ(sidebar->noteCountText(), "0 notes");
    // No document has been opened, so there is nothing to reveal.
    EXPECT_FALSE(sidebar->revealButton().isEnabled());

    // The results view is made when a search first shows.
    EXPECT_EQ(sidebar->searchResults(), nullptr);
    // Setting the query is enough to switch the column; no clock has to be advanced.
    state->folderSearch().setQuery("plan");
    EXPECT_EQ(sidebar->content(), Content::searchResults);
    ASSERT_NE(sidebar->searchResults(), nullptr);
    EXPECT_TRUE(sidebar->searchResults()->isVisible());
    EXPECT_FALSE(tree().isVisible());
    // The button acts on the tree, which is hidden behind the results.
    EXPECT_FALSE(sidebar->headerButton("Collapse All Folders").isEnabled());
    // Tags take the column over although the query is still set, so the mode wins over a running
    // search.
    state->sidebar().setMode(Editor::SidebarMode::tags);
    EXPECT_EQ(sidebar->content(), Content::tags);
    ASSERT_NE(sidebar->tagSidebar(), nullptr);

    // Escape in the search field closes the search.
    state->sidebar().setMode(Editor::SidebarMode::files);
    QTest::keyClick(&sidebar->searchBox().field(), Qt::Key_Escape);
    EXPECT_FALSE(state->folderSearch().isActive());
    // Escape also empties the query, which would otherwise keep the results showing.
    EXPECT_EQ(state->folderSearch().query(), "");
    EXPECT_EQ(sidebar->content(), Content::tree);
    EXPECT_TRUE(tree().isVisible());
    // The view is hidden but not destroyed, so the pointer still holds after the search has
    // closed.
    EXPECT_FALSE(sidebar->searchResults()->isVisible());

    state->workspace().close();
    EXPECT_EQ(sidebar->content(), Content::emptyState);
}

// Renders the column once as files and once as tags, and saves both images so they can be looked
// at by eye.
TEST_F(SidebarTest, PicturesOfBothModes)
{
    makeFile("Projects/Plan.md", "#work and #work/alpha");
    makeFile("Projects/Archive/Old.md");
    makeFile("Alpha.md", "#home");
    makeFile("Empty.md", "");
    openSidebar(480);
    state->workspace().setExpanded(url("Projects"), true);
    // Changing the text without saving puts an edited note into the picture.
    state->open(url("Alpha.md"), true)->setText("#home edited");
    settle();
    // The variable picks the folder for the images; without it they go to the temporary folder.
    const QString folderForPictures = qEnvironmentVariable("KELVO_SIDEBAR_PICTURES", QDir::tempPath());
    const QImage files = sidebar->grab().toImage();
    EXPECT_FALSE(files.isNull());
    files.save(folderForPictures + "/sidebar-files.png");

    state->sidebar().setMode(Editor::SidebarMode::tags);
    sidebar->actions().refreshTags();
    // The state runs on a manual clock, so any delay before the scan passes only when the test
    // advances it.
    advance(0.5);
    // The scan itself works in the background and is waited for in real time, up to the default of
    // 5 seconds. Having names is not enough, as the scan may still be running.
    ASSERT_TRUE(waitFor([&] { return !state->tags().names().isEmpty() && !state->tags().isScanning(); }));
    state->sidebar().setSelectedTag("work");
    settle();
    const QImage tags = sidebar->grab().toImage();
    EXPECT_FALSE(tags.isNull());
    tags.save(folderForPictures + "/sidebar-tags.png");
    // A mode switch that did not reach the screen would give two equal images.
    EXPECT_NE(files, tags);
}

// A direction control in a name cannot turn the name around where Kelvo
// shows it: the row, its tip and the window title write it out, while the
// file, its wiki link and the rename field keep the name as it is.
TEST_F(SidebarTest, DirectionControlsInNamesAreShownWrittenOut)
{
    // U+202E makes the text after it run right to left. Drawn raw, this name with its .md would
    // read "evildm.jpg", a note that looks like a picture.
    const QString spoof = QStringLiteral("evil\u202Egpj");
    makeFile(spoof + QStringLiteral(".md"));
    makeFile(QStringLiteral("Folder\u2067/x.md"));
    openSidebar();
    const int note = rowOf(spoof + QStringLiteral(".md"));
    // U+2067 opens a right-to-left stretch that the name never closes, which could spill over into
    // whatever is drawn after it.
    const int folder = rowOf(QStringLiteral("Folder\u2067"));
    // rowOf gives -1 for a missing row, so both are checked before an index is made from them.
    ASSERT_GE(note, 0);
    ASSERT_GE(folder, 0);
    // The row leaves out .md and the tip below keeps it; both write the control as its code point.
    EXPECT_EQ(rows().data(rows().index(note), Qt::DisplayRole).toString(), "evil<U+202E>gpj");
    EXPECT_EQ(rows().data(rows().index(note), Qt::ToolTipRole).toString(), "evil<U+202E>gpj.md");
    EXPECT_EQ(rows().data(rows().index(folder), Qt::DisplayRole).toString(), "Folder<U+2067>");

    ASSERT_NE(state->open(url(spoof + QStringLiteral(".md")), true), nullptr);
    EXPECT_EQ(state->windowTitle(), "evil<U+202E>gpj");

    std::unique_ptr<QMenu> menu(tree().contextMenu(note));
    menu->findChild<QAction*>("Copy Wiki Link")->trigger();
    // The link has to match the real file name, so the raw character is copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[[" + spoof + "]]");
    EXPECT_TRUE(QFileInfo::exists(path(spoof + QStringLiteral(".md"))));
}

// Controls, line breaks and invisible spaces in a name are written out on its
// one-line row, its tip and the window title, never drawn as nothing or as a
// second line; the file and its wiki link keep the name as it is.
TEST_F(SidebarTest, HiddenCharactersInNamesAreShownWrittenOut)
{
    // In the first name the escape character is written out, and the "[31m" after it stays as the
    // plain text it then is. The last case is the exception: U+200D joins two emoji into one
    // picture, and writing it out would break them apart, so it is left alone.
    const struct {
        const char* what;
        QString name;
        QString shown;
    } cases[] = {
        {"a terminal's colour codes", u"Ctl\u0001\u001B[31mname\u007F"_qs, u"Ctl<U+0001><U+001B>[31mname<U+007F>"_qs},
        {"a line break", u"Line\nBreak"_qs, u"Line<U+000A>Break"_qs},
        {"a C1 control and a line separator", u"a\u0085b\u2028c"_qs, u"a<U+0085>b<U+2028>c"_qs},
        {"invisible spaces", u"Pl\u200Ban\uFEFF"_qs, u"Pl<U+200B>an<U+FEFF>"_qs},
        {"joiners stay", u"\U0001F469\u200D\U0001F4BB log"_qs, u"\U0001F469\u200D\U0001F4BB log"_qs},
    };
    // The files are written before the sidebar opens, so a single listing holds all of them. The
    // file system has to allow line breaks and tabs in names.
    for (const auto& row : cases)
        makeFile(row.name + u".md"_qs);
    makeFile(u"Tab\tFolder/x.md"_qs);
    openSidebar();
    const int folder = rowOf(u"Tab\tFolder"_qs);
    ASSERT_GE(folder, 0);
    // Folders go through the same treatment as notes; a tab becomes <U+0009>.
    EXPECT_EQ(rows().data(rows().index(folder), Qt::DisplayRole).toString(), u"Tab<U+0009>Folder"_qs);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const int note = rowOf(row.name + u".md"_qs);
        // Finding the row by the raw name shows that only the display changes, not the path the
        // row is stored under.
        ASSERT_GE(note, 0);
        // Compared as std::string, so that a mismatch is printed as readable text.
        EXPECT_EQ(rows().data(rows().index(note), Qt::DisplayRole).toString().toStdString(), row.shown.toStdString());
        EXPECT_EQ(rows().data(rows().index(note), Qt::ToolTipRole).toString().toStdString(),
                  (row.shown + u".md"_qs).toStdString());
        // The note is opened because the window title is taken from the open document.
        ASSERT_NE(state->open(url(row.name + u".md"_qs), true), nullptr);
        EXPECT_EQ(state->windowTitle().toStdString(), row.shown.toStdString());
        std::unique_ptr<QMenu> menu(tree().contextMenu(note));
        menu->findChild<QAction*>("Copy Wiki Link")->trigger();
        // The link keeps the raw name, line break included, in each of the cases.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ("[[" + row.name + "]]").toStdString());
    }
}
