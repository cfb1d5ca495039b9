// The sidebar's controls on the state's real operations, in a real temporary
// workspace: tree actions, the storage picker and menu, and the conflict
// sheet's buttons, each checked by what ends up on disk and on screen.

#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Sidebar/SidebarTestFixture.h"
#include "Kelvo/Storage/StorageTestSupport.h"

#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/Sidebar/Storage/StorageLocationMenu.h>
#include <Kelvo/Sidebar/Sync/SyncConflictSheet.h>

#include <Editor/Localized.h>

#include <QtCore/QStandardPaths>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using namespace KelvoSidebarTest;
using Kelvo::SyncConflict;
using Kelvo::SyncResolution;
using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;

using KelvoStateTest::writeElsewhere;

namespace {

// Drives the sidebar through its own buttons, rows and menus and then looks at the state, the disk
// and the rows. The fixture members are made public here because the steps in the tests' tables
// reach them through a SidebarActionsTest reference, which protected access would not allow. A
// test writes its files, calls openSidebarOn(), acts, and settles before it checks.
class SidebarActionsTest : public SidebarTest {
public:
    using SidebarTest::path;
    using SidebarTest::rowOf;
    using SidebarTest::sidebar;
    using SidebarTest::state;
    using SidebarTest::url;

    // Puts the scripted chooser in place of a real folder dialog, so a test sets the answer
    // beforehand and can read the prompts afterwards.
    void configure(Kelvo::AppState::Environment& environment) override { environment.chooser = chooser; }
    // The sidebar goes first because its models and actions work on the state, which the base
    // class takes care of. The cloud provider is shared by the whole process and is taken out so
    // that the next test does not find it.
    void TearDown() override
    {
        sidebar.reset();
        Editor::ICloudDrive::setProvider(nullptr);
        SidebarTest::TearDown();
    }

    // The column as the main window makes it: every action on the state.
    void openSidebarOn(const QString& root)
    {
        // The previous sidebar is gone before the workspace changes, so it does not react to the
        // new root.
        sidebar.reset();
        state->openWorkspace(url(root));
        sidebar = std::make_unique<Kelvo::SidebarView>(Kelvo::sidebarModels(*state), Kelvo::sidebarActions(*state));
        sidebar->resize(260, 600);
        sidebar->show();
        settle();
    }

    // Has to run before openSidebarOn() in tests that want iCloud on offer. The drive's folder is
    // created first, so it exists as soon as the provider is asked about it.
    void installCloud()
    {
        QDir().mkpath(path(drive));
        Editor::ICloudDrive::setProvider(cloud);
    }

    void triggerMenuItem(QMenu* menu, const QString& item)
    {
        // Takes over the menu and deletes it at the end, also when the item is missing and the
        // ASSERT returns early. The item is found by its object name.
        std::unique_ptr<QMenu> owned(menu);
        auto* action = owned->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        action->trigger();
    }
    void triggerRowMenu(const QString& relative, const QString& item)
    {
        // rowOf() gives -1 for a path without a row, which is caught here before the number
        // reaches the tree. A failed ASSERT leaves only this helper.
        const int row = rowOf(relative);
        ASSERT_GE(row, 0) << relative.toStdString();
        triggerMenuItem(tree().contextMenu(row), item);
    }
    void chooseStorageItem(const QString& title)
    {
        for (const auto& item : sidebar->storageMenu().items())
            if (item.title == title) {
                // An item that is disabled or has no action fails here, so a test cannot pass by
                // triggering something a user could not choose.
                ASSERT_TRUE(item.isEnabled) << title.toStdString();
                ASSERT_TRUE(item.action) << title.toStdString();
                item.action();
                // Returns at once after the first match, so the failure below is reached only when
                // no item has this title.
                return;
            }
        FAIL() << "no storage item " << title.toStdString();
    }

    // Empty when no note is open, so a test can also state that an action opened nothing.
    std::optional<QString> activePath() const
    {
        const auto* active = state->activeDocument();
        return active ? std::optional(active->url().path()) : std::nullopt;
    }
    bool isSelectedRow(const QString& relative)
    {
        const int row = rowOf(relative);
        return row >= 0 && rows().rows()[row].isSelected;
    }

    // Lies inside the "Mobile" folder that the fake drive is given as its root, so files made
    // under this path count as being in iCloud.
    const QString drive = QStringLiteral("Mobile/com~apple~CloudDocs");
    std::shared_ptr<KelvoStorageTest::ScriptedChooser> chooser = std::make_shared<KelvoStorageTest::ScriptedChooser>();
    std::shared_ptr<KelvoTest::FakeICloudDrive> cloud = std::make_shared<KelvoTest::FakeICloudDrive>(url("Mobile"));
};

} // namespace

TEST_F(SidebarActionsTest, TreeAndHeaderActionsChangeTheWorkspace)
{
    using Step = std::function<void(SidebarActionsTest&)>;
    // act runs first, then the loop settles, then check looks at the outcome. Both get the fixture
    // as an argument, since the table is built once and used for every row.
    struct Case {
        const char* name;
        Step act;
        Step check;
    };
    // The files folder of the desktop's home trash. The closing slash matters, as file names are
    // appended to it directly.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
    const Case cases[] = {
        {"New Document beside the selected note",
         [](SidebarActionsTest& t) {
             // A note is selected, not a folder, so the new document has to land in the folder
             // that holds it, Notes/f.
             t.state->workspace().select(t.url("Notes/f/n.md"));
             t.sidebar->headerButton("New Document").click();
         },
         [](SidebarActionsTest& t) {
             EXPECT_EQ(readFile(t.path("Notes/f/Untitled.md")), "# Untitled\n\n");
             EXPECT_EQ(t.activePath(), t.path("Notes/f/Untitled.md"));
             EXPECT_TRUE(t.isSelectedRow("Notes/f/Untitled.md"));
         }},
        {"New Document in Folder", [](SidebarActionsTest& t) { t.triggerRowMenu("Notes/g", "New Document in Folder"); },
         [](SidebarActionsTest& t) {
             EXPECT_EQ(t.activePath(), t.path("Notes/g/Untitled.md"));
             EXPECT_TRUE(t.isSelectedRow("Notes/g/Untitled.md"));
         }},
        {"New Folder, committed after the selection moved",
         [](SidebarActionsTest& t) {
             t.state->workspace().select(t.url("Notes/g"));
             t.sidebar->headerButton("New Folder").click();
             // The selection moves away while the sheet is open. The folder must still be made in
             // Notes/g, which was selected when the button was pressed, and not beside m.md.
             t.state->workspace().select(t.url("Notes/m.md"));
             ASSERT_NE(t.sidebar->newFolderSheet(), nullptr);
             t.sidebar->newFolderSheet()->field().setText("Ideas");
             t.sidebar->newFolderSheet()->findChild<QPushButton*>("Create")->click();
         },
         [](SidebarActionsTest& t) {
             EXPECT_TRUE(QFileInfo(t.path("Notes/g/Ideas")).isDir());
             EXPECT_TRUE(t.isSelectedRow("Notes/g/Ideas"));
             EXPECT_EQ(t.activePath(), std::nullopt);
         }},
        {"Duplicate of an open note with unsaved text",
         [](SidebarActionsTest& t) {
             // The typed text is only in the editor at this point. Duplicating has to save it
             // first, so the original and the copy both end with "typed", and the copy's heading
             // follows its new file name.
             t.state->open(t.url("Notes/m.md"), true)->setText("# m\ntyped");
             t.triggerRowMenu("Notes/m.md", "Duplicate");
         },
         [](SidebarActionsTest& t) {
             EXPECT_EQ(readFile(t.path("Notes/m.md")), "# m\ntyped");
             EXPECT_EQ(readFile(t.path("Notes/m copy.md")), "# m copy\ntyped");
             EXPECT_EQ(t.activePath(), t.path("Notes/m copy.md"));
             EXPECT_TRUE(t.isSelectedRow("Notes/m copy.md"));
         }},
        {"Move to Trash saves the open note, then trashes and closes it",
         [](SidebarActionsTest& t) {
             // The last words exist only in the editor. Finding them in the trash proves that the
             // note was saved before it was moved.
             t.state->open(t.url("Notes/f/Trash Probe.md"), true)->setText("# Trash Probe\nlast words");
             t.triggerRowMenu("Notes/f/Trash Probe.md", "Move to Trash");
         },
         [trash](SidebarActionsTest& t) {
             EXPECT_FALSE(QFileInfo::exists(t.path("Notes/f/Trash Probe.md")));
             EXPECT_TRUE(t.state->documents().isEmpty());
             EXPECT_EQ(t.rowOf("Notes/f/Trash Probe.md"), -1);
             // Earlier runs in this data home may have left namesakes.
             QStringList texts;
             for (const QString& name : QDir(trash).entryList({"Trash Probe*"}, QDir::Files))
                 texts.append(readFile(trash + name));
             // One match among the namesakes is enough, because the trash may hold several files
             // whose names begin alike.
             EXPECT_TRUE(texts.contains("# Trash Probe\nlast words"));
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sidebar.reset();
        make(false);
        // Removes what the previous row left behind. An Untitled.md still lying there, for
        // instance, would get in the way of the name the next new document should take.
        QDir(path("Notes")).removeRecursively();
        makeFile("Notes/f/n.md", "# n\n");
        makeFile("Notes/f/Trash Probe.md", "# Trash Probe\n");
        makeFile("Notes/g/keep.md", "# keep\n");
        makeFile("Notes/m.md", "# m\n");
        openSidebarOn("Notes");
        // Notes inside a folder have rows only while it is expanded, and the steps and checks look
        // up rows in both folders.
        state->workspace().setExpanded(url("Notes/f"), true);
        state->workspace().setExpanded(url("Notes/g"), true);
        settle();
        row.act(*this);
        settle();
        row.check(*this);
        // The message is put together only when the check fails, so the alert is read only when
        // there is one.
        EXPECT_FALSE(state->pendingAlert().alert().has_value()) << state->pendingAlert().alert()->message.value_or(QString()).toStdString();
    }
}

TEST_F(SidebarActionsTest, StoragePickerAndMenuSwitchWhereNotesLive)
{
    // The drive must be in place before the sidebar is made, or the cloud segment checked below
    // would have nothing to offer.
    installCloud();
    makeFile("Here/a.md", "# a\n");
    makeFile("There/b.md", "# b\n");
    openSidebarOn("Here");
    EXPECT_TRUE(sidebar->storagePicker().cloudSegment().isEnabled());

    // iCloud: the local folder is remembered first, then the vault opens.
    sidebar->storagePicker().cloudSegment().click();
    ASSERT_TRUE(state->workspace().root().has_value());
    EXPECT_TRUE(state->workspace().isInICloud());
    // Remembering the local folder is what makes the way back possible: the next choice reopens
    // "Here" without asking for a folder.
    EXPECT_EQ(state->storage().lastLocalFolder(), url("Here"));
    settle();
    EXPECT_EQ(sidebar->storageMenu().labelText(), "Synced with iCloud");

    // Back on this computer: the remembered folder.
    chooseStorageItem("On This Mac");
    EXPECT_EQ(state->workspace().root(), url("Here"));
    settle();
    EXPECT_EQ(sidebar->storageMenu().labelText(), "On This Computer");

    // A chosen folder, through the panel.
    chooser->answer = url("There");
    chooseStorageItem("Choose a Folder on This Mac…");
    // Exactly one prompt in all: neither the switch to iCloud nor the way back brought up the
    // panel.
    EXPECT_EQ(chooser->prompts, QStringList{"Use This Folder"});
    EXPECT_EQ(state->workspace().root(), url("There"));
    settle();
    EXPECT_EQ(names(), QStringList{"b.md"});
}

TEST_F(SidebarActionsTest, TheSheetTheSidebarPresentsResolvesEachWay)
{
    struct Case {
        SyncResolution choice;
        QString onDisk;
        QString inEditor;
        QString copy; // the other device's text kept beside, when kept
    };
    const Case cases[] = {
        {SyncResolution::keepMine, "# Plan\nmine", "# Plan\nmine", {}},
        {SyncResolution::useOther, "# Plan\ntheirs", "# Plan\ntheirs", {}},
        {SyncResolution::keepBoth, "# Plan\nmine", "# Plan\nmine", "# Plan (Version on Disk)\ntheirs"},
    };
    int round = 0;
    for (const Case& row : cases) {
        // Each round gets a folder of its own, so the copy kept by one choice cannot be mistaken
        // for the result of another.
        const QString root = QStringLiteral("Round%1").arg(++round);
        SCOPED_TRACE(root.toStdString());
        makeFile(root + "/Plan.md", "# Plan\none");
        openSidebarOn(root);
        auto* note = state->open(url(root + "/Plan.md"), true);
        ASSERT_NE(note, nullptr);
        note->setText("# Plan\nmine");
        // The file began as "one". The editor now holds "mine" unsaved and the disk holds
        // "theirs", so both sides have moved away from the common text, and that makes it a
        // conflict.
        writeElsewhere(path(root + "/Plan.md"), "# Plan\ntheirs");
        state->diskSync().synchronizeWithDisk();
        settle();

        Kelvo::SyncConflictSheet* sheet = sidebar->conflictSheet();
        ASSERT_NE(sheet, nullptr);
        // Two texts of the same file on this disk offer no postponing; the button appears only for
        // iCloud's versions further down.
        EXPECT_EQ(sheet->button(SyncResolution::later), nullptr);
        sheet->button(row.choice)->click();
        settle();
        EXPECT_EQ(sidebar->conflictSheet(), nullptr);
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(readFile(path(root + "/Plan.md")), row.onDisk);
        EXPECT_EQ(note->text(), row.inEditor);
        // Whichever way is chosen, the editor and the disk agree afterwards, so nothing is left to
        // save.
        EXPECT_FALSE(note->isDirty());
        const QString copy = path(root + "/Plan (Version on Disk).md");
        // The copy must exist only for keepBoth. Its heading takes on the new file name, while the
        // text below it stays "theirs".
        EXPECT_EQ(QFileInfo::exists(copy), !row.copy.isEmpty());
        if (!row.copy.isEmpty()) {
            EXPECT_EQ(readFile(copy), row.copy);
        }
    }

    // iCloud's versions offer "Decide Later", which postpones the conflict.
    installCloud();
    makeFile(drive + "/Notes/Plan.md", "# Plan\nmine");
    makeFile("Versions/Plan.md", "# Plan\nother device");
    const auto note = url(drive + "/Notes/Plan.md");
    // The conflict comes from the drive this time: the file itself is untouched, and the other
    // device's text is offered as a version stored elsewhere.
    cloud->setState(note, Editor::CloudItemState::conflict);
    cloud->setConflictVersions(note, {{"Plan.md", QDateTime::currentDateTime(), url("Versions/Plan.md")}});
    openSidebarOn(drive + "/Notes");
    ASSERT_NE(state->open(note, true), nullptr);
    bool synced = false;
    state->diskSync().synchronizeWithDiskNow([&] { synced = true; });
    // The synchronization reports its end through the callback, so the test waits for it before
    // looking for the sheet.
    ASSERT_TRUE(waitFor([&] { return synced; }));
    settle();
    ASSERT_NE(sidebar->conflictSheet(), nullptr);
    ASSERT_NE(sidebar->conflictSheet()->button(SyncResolution::later), nullptr);
    sidebar->conflictSheet()->button(SyncResolution::later)->click();
    settle();
    EXPECT_EQ(sidebar->conflictSheet(), nullptr);
    // The postponed conflict is remembered by the note's standardized path, so the lookup has to
    // use the same form. Neither version has been chosen, and the file keeps its own text.
    EXPECT_TRUE(state->diskSync().deferredConflicts().contains(note.standardized().path()));
    EXPECT_EQ(readFile(path(drive + "/Notes/Plan.md")), "# Plan\nmine");
}
