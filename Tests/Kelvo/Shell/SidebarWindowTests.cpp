// The sidebar in the real main window: a folder dropped on the workspace's
// name moves to the top level (the window's own drop would make it the
// workspace), and a folder goes to the Trash from its context menu.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/LinkMaintenance/LinkMaintenanceController.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtGui/QDragEnterEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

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
            (void)links.waitForLinkWrites();   // and for a note being written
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
    EXPECT_FALSE(state->alert().has_value());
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

} // namespace
