// The sidebar in the real main window: a folder dropped on the workspace's
// name moves to the top level (the window's own drop would make it the
// workspace), a folder goes to the Trash from its context menu, and no
// drop marker outlives the drag that drew it.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include <Kelvo/LinkMaintenance/LinkMaintenanceController.h>
#include <Kelvo/Panels/PanelPieces.h>
#include <Kelvo/Panels/StatusBarView.h>
#include <Kelvo/Sidebar/SidebarDrop.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;

class SidebarWindowTest : public MainWindowTest {
protected:
    Kelvo::SidebarView& sidebar() const { return window->screen().sidebar(); }
    int rowOf(const QString& relative) const
    {
        return sidebar().tree().treeModel().indexOf(url(relative).standardized().path()).value_or(-1);
    }
    // The link pass after a move, to its end.
    void finishLinkMaintenance()
    {
        Kelvo::LinkMaintenanceController& links = state->linkMaintenance();
        for (int round = 0; round < 10000 && links.isLinkMaintenanceRunning(); ++round) {
            (void)links.worker().cachedCount(); // waits for the worker's queue
            (void)links.waitForLinkWrites();    // and for a note being written
            QCoreApplication::sendPostedEvents();
            if (links.isLinkMaintenanceRunning() && !links.isLinkPassInFlight())
                advance(Kelvo::AppState::observationDebounce);
        }
    }
};

TEST_F(SidebarWindowTest, AFolderDroppedOnTheWorkspaceNameMovesToTheTopWithItsLinks)
{
    QDir(folder.path()).mkpath("Projects/Garden");
    writeFile(path("Projects/Garden/Beds.md"), "# Beds\n");
    writeFile(path("Index.md"), "# Index\n\nSee [beds](Projects/Garden/Beds.md).\n");
    showOnFolder();
    const Platform::FileURL root = *state->workspace().root();

    // The drag goes where Qt sends it: the first widget under the pointer,
    // or above it, that takes drops.
    auto* name = sidebar().findChild<QWidget*>("folder-name");
    ASSERT_NE(name, nullptr);
    QWidget* target = name;
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(sidebar().isAncestorOf(target)) << "the window's drop would open the folder as the workspace";
    const QPoint point = name->mapTo(target, name->rect().center());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("Projects/Garden"))});
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
    settle();
    finishLinkMaintenance();
    settle();

    EXPECT_EQ(*state->workspace().root(), root) << "the workspace stays";
    EXPECT_TRUE(QFileInfo(path("Garden/Beds.md")).isFile());
    EXPECT_FALSE(QFileInfo::exists(path("Projects/Garden")));
    EXPECT_EQ(readFile(path("Index.md")), "# Index\n\nSee [beds](Garden/Beds.md).\n");
    EXPECT_GE(rowOf("Garden"), 0);
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(SidebarWindowTest, KeysTypedWhileAFolderMoveWaitsForItsJournalGoWithTheNote)
{
    QDir(folder.path()).mkpath("Projects");
    QDir(folder.path()).mkpath("Archive");
    showOnFolder();
    Kelvo::OpenDocument* plan = show("Projects/Plan.md", "# Plan\n");
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(textView(), nullptr);
    {
        // The journal written before the move is held on its queue: the
        // window goes on taking keys, and the note stays where it is.
        KelvoLinkTest::HeldJournal journal(Kelvo::LinkJournal::journalURL(*state->workspace().root()).path());
        ASSERT_TRUE(state->move(url("Projects"), url("Archive")));
        QTest::keyClicks(textView(), "abc");
        settle();
        EXPECT_EQ(plan->text(), "# Plan\nabc");
        EXPECT_EQ(plan->url().path(), path("Projects/Plan.md"));
        EXPECT_TRUE(QFileInfo(path("Projects/Plan.md")).isFile());
        journal.release();
        finishLinkMaintenance();
        EXPECT_EQ(journal.onMainThread.load(), 0) << "the main thread waited for the journal";
    }
    settle();
    EXPECT_EQ(plan->url().path(), path("Archive/Projects/Plan.md"));
    QTest::keyClicks(textView(), "d");
    EXPECT_EQ(plan->text(), "# Plan\nabcd");
    runAutosave();
    deliver();
    EXPECT_EQ(readFile(path("Archive/Projects/Plan.md")), "# Plan\nabcd") << "the typed text went with the note";
    EXPECT_FALSE(QFileInfo::exists(path("Projects")));
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(SidebarWindowTest, AFolderGoesToTheTrashFromItsContextMenu)
{
    QDir(folder.path()).mkpath("Old");
    writeFile(path("Old/Notes.md"), "# Notes\n");
    writeFile(path("Keep.md"), "# Keep\n");
    showOnFolder();
    show("Old/Notes.md", "# Notes\n");
    ASSERT_GE(rowOf("Old"), 0);
    std::unique_ptr<QMenu> menu(sidebar().tree().contextMenu(rowOf("Old")));
    QAction* trash = menu->findChild<QAction*>("Move to Trash");
    ASSERT_NE(trash, nullptr);
    trash->trigger();
    settle();
    EXPECT_FALSE(QFileInfo::exists(path("Old")));
    EXPECT_TRUE(QFileInfo::exists(path("Keep.md")));
    EXPECT_EQ(state->activeDocument(), nullptr) << "the note inside went with it";
    const QString trashFiles = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_FALSE(QDir(trashFiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("Old").isEmpty());
    EXPECT_EQ(rowOf("Old"), -1);
}

// The ways a drag over the tree ends.
enum class DragEnd {
    droppedOnARow,       // taken: the note moves and the rows reload
    refusedByTheMove,    // taken by the tree, refused by the move (a folder into itself)
    leftForTheEditor,    // the pointer went on to the note's pane
    cancelledWithEscape, // the platform takes the drag back where it stands
    droppedOnTheHeader,  // the workspace's name took it
    treesOwnDragEnded,   // the tree's own drag came back with no leave for the tree
};

struct DragEndCase {
    const char* name;
    DragEnd end;
    const char* dragged;
};

class SidebarDragEndTest : public SidebarWindowTest, public ::testing::WithParamInterface<DragEndCase> {
protected:
    // Delivers the drag as the window does: to the first widget under the
    // pointer, or above it, that takes drops, with a leave for the last one.
    void dragTo(QWidget* widget, QPoint point)
    {
        const QPoint inWindow = widget->mapTo(window.get(), point);
        QWidget* target = window->childAt(inWindow);
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        ASSERT_NE(target, nullptr);
        if (target != m_dragTarget)
            leave();
        const QPoint local = target->mapFrom(window.get(), inWindow);
        if (target != m_dragTarget) {
            QDragEnterEvent enter(local, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            m_dragTarget = target;
        }
        QDragMoveEvent move(local, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        m_dropPoint = local;
    }
    void leave()
    {
        if (!m_dragTarget)
            return;
        QDragLeaveEvent left;
        QApplication::sendEvent(m_dragTarget, &left);
        m_dragTarget = nullptr;
    }
    bool drop()
    {
        QDropEvent dropped(QPointF(m_dropPoint), Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(m_dragTarget.data(), &dropped);
        m_dragTarget = nullptr;
        return dropped.isAccepted();
    }
    // Pixels of the insertion marker's colour on the band where the marker
    // above the row is drawn.
    int markerPixels(const QRect& row) const
    {
        QWidget* viewport = sidebar().tree().viewport();
        const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor accent = Platform::systemColor(Platform::SystemColor::controlAccent);
        int count = 0;
        for (int y = std::max(0, row.top() - 4); y <= std::min(image.height() - 1, row.top()); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                        + std::abs(pixel.blue() - accent.blue())
                    < 24)
                    ++count;
            }
        return count;
    }

    QMimeData m_data;
    QPointer<QWidget> m_dragTarget;
    QPoint m_dropPoint;
};

TEST_P(SidebarDragEndTest, NoMarkerOutlivesTheDrag)
{
    const DragEndCase& given = GetParam();
    QDir(folder.path()).mkpath("Box");
    writeFile(path("Box/Inner.md"), "# Inner\n");
    writeFile(path("Box/Later.md"), "# Later\n");
    writeFile(path("Alpha.md"), "# Alpha\n");
    writeFile(path("Zed.md"), "# Zed\n");
    showOnFolder();
    state->workspace().setExpanded(url("Box").standardized(), true);
    settle();
    Kelvo::SidebarTreeView& tree = sidebar().tree();
    ASSERT_GE(rowOf("Box/Later.md"), 0) << "the folder is open";

    // Over the upper half of a note's row: the marker goes above it.
    const QRect later = tree.visualRect(tree.treeModel().index(rowOf("Box/Later.md")));
    m_data.setUrls({url(given.dragged).toQUrl()});
    m_data.setData(Kelvo::SidebarDrop::fromTreeType, QByteArray());
    dragTo(tree.viewport(), QPoint(later.center().x(), later.top() + 4));
    ASSERT_TRUE(tree.dropFeedback().has_value());
    ASSERT_EQ(tree.dropFeedback()->zone, Kelvo::SidebarDropZone::before);
    ASSERT_GT(markerPixels(later), 40) << "the marker is drawn where the test looks";

    switch (given.end) {
    case DragEnd::droppedOnARow:
    case DragEnd::refusedByTheMove:
        EXPECT_TRUE(drop());
        break;
    case DragEnd::leftForTheEditor: {
        QWidget* pane = &area();
        dragTo(pane, pane->rect().center());
        EXPECT_TRUE(tree.dropFeedback() == std::nullopt) << "cleared as the pointer leaves";
        leave();
        break;
    }
    case DragEnd::cancelledWithEscape:
        leave();
        break;
    case DragEnd::droppedOnTheHeader: {
        auto* name = sidebar().findChild<QWidget*>("folder-name");
        ASSERT_NE(name, nullptr);
        dragTo(name, name->rect().center());
        EXPECT_TRUE(drop());
        break;
    }
    case DragEnd::treesOwnDragEnded: {
        // A new drag from a row: here the platform hands it back at once,
        // as it does after a drag let go outside every window.
        const QRect alpha = tree.visualRect(tree.treeModel().index(rowOf("Alpha.md")));
        const QPoint press(alpha.left() + 60, alpha.center().y());
        QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(tree.viewport(), press + QPoint(0, QApplication::startDragDistance() + 4));
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                            press + QPoint(0, QApplication::startDragDistance() + 4));
        break;
    }
    }
    settle();
    finishLinkMaintenance();
    settle();

    EXPECT_FALSE(tree.dropFeedback().has_value());
    EXPECT_EQ(markerPixels(later), 0) << "no line is left above the row";
    if (given.end == DragEnd::droppedOnARow) {
        EXPECT_TRUE(QFileInfo(path("Box/Zed.md")).isFile()) << "the drop was carried out";
    }
    if (given.end == DragEnd::droppedOnTheHeader) {
        EXPECT_TRUE(QFileInfo(path("Inner.md")).isFile()) << "the drop was carried out";
    }
    if (given.end == DragEnd::refusedByTheMove) {
        EXPECT_TRUE(QFileInfo(path("Box/Later.md")).isFile()) << "the folder stays where it was";
    }
}

INSTANTIATE_TEST_SUITE_P(WaysADragEnds, SidebarDragEndTest,
                         ::testing::Values(DragEndCase{"DroppedOnARow", DragEnd::droppedOnARow, "Zed.md"},
                                           DragEndCase{"RefusedByTheMove", DragEnd::refusedByTheMove, "Box"},
                                           DragEndCase{"LeftForTheEditor", DragEnd::leftForTheEditor, "Zed.md"},
                                           DragEndCase{"CancelledWithEscape", DragEnd::cancelledWithEscape, "Zed.md"},
                                           DragEndCase{"DroppedOnTheHeader", DragEnd::droppedOnTheHeader,
                                                       "Box/Inner.md"},
                                           DragEndCase{"TreesOwnDragEnded", DragEnd::treesOwnDragEnded, "Zed.md"}),
                         [](const ::testing::TestParamInfo<DragEndCase>& row) { return row.param.name; });

} // namespace

// A folder of the tree that is a symbolic link out of the workspace takes
// nothing, and says so: Ctrl+N with it selected makes the note at the top
// level with the reason on the status line, and a note dropped on it stays
// where it was, with the reason too. Nothing lands in the outside folder.
TEST_F(SidebarWindowTest, AFolderLinkedOutsideTakesNothingAndTheStatusLineSaysWhy)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), path("linkdir")));
    writeFile(path("Plan.md"), "# Plan\n");
    showOnFolder();
    Kelvo::SidebarTreeView& tree = sidebar().tree();
    const int linkRow = rowOf("linkdir");
    ASSERT_GE(linkRow, 0);
    const QRect rowRect = tree.visualRect(tree.model()->index(linkRow, 0));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, rowRect.center());
    settle();
    ASSERT_EQ(state->workspace().selection(), url("linkdir"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(QFileInfo(path("Untitled.md")).isFile());
    auto* statusBar = static_cast<Kelvo::StatusBarView*>(area().statusBar());
    ASSERT_TRUE(statusBar->messageLabel()->isVisible());
    EXPECT_EQ(statusBar->messageLabel()->text(), u"\u201clinkdir\u201d is reached through a link that leads elsewhere, "
                                                 "so the new note is at the top level."_qs);

    const int dropRow = rowOf("linkdir");
    ASSERT_GE(dropRow, 0);
    const QPoint point = tree.visualRect(tree.model()->index(dropRow, 0)).center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("Plan.md"))});
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    settle();
    EXPECT_TRUE(QFileInfo(path("Plan.md")).isFile());
    EXPECT_EQ(statusBar->messageLabel()->text(),
              u"\u201clinkdir\u201d is reached through a link that leads elsewhere, so Kelvo writes nothing there."_qs);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}
