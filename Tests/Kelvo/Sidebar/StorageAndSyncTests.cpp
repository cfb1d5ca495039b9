// The storage menus over every situation, the iCloud status looks, and the
// sync conflict sheet's reading, keys and choices.

#include "Kelvo/Sidebar/SidebarTestFixture.h"

#include <Kelvo/Sidebar/CloudStatusViews.h>
#include <Kelvo/Sidebar/Storage/StorageLocationMenu.h>
#include <Kelvo/Sidebar/Sync/SyncConflictSheet.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using namespace KelvoSidebarTest;
using Editor::CloudItemState;
using Kelvo::StorageMenuItem;

namespace {

// Storage situations and maps of sync states go through plain functions, and tables compare what
// comes out; describe flattens menu items to short strings for that. The menu and the location
// picker are then clicked with closures that append to a list, so the comparison covers both which
// actions run and in what order. The conflict sheet runs over the fixture's state, with its
// resolve action replaced by one that only records the choice. Its reading of a file arrives later
// and has to be waited for, while the text of an open note shows at once.
QStringList describe(const QList<StorageMenuItem>& items)
{
    QStringList lines;
    for (const auto& item : items) {
        switch (item.kind) {
        case StorageMenuItem::Kind::section:
            lines.append("[" + item.title + "]");
            break;
        case StorageMenuItem::Kind::separator:
            lines.append("--");
            break;
        case StorageMenuItem::Kind::hint:
            // The hint's wording is dropped, so the tables pin only its place in the menu.
            lines.append("hint");
            break;
        case StorageMenuItem::Kind::toggle:
            // On or off is always written, usable or not only when it is not: an off toggle that
            // cannot be used reads "iCloud Drive off disabled".
            lines.append(item.title + (item.isOn ? " on" : " off") + (item.isEnabled ? "" : " disabled"));
            break;
        case StorageMenuItem::Kind::button:
            lines.append(item.title + (item.isEnabled ? "" : " disabled"));
            break;
        }
    }
    return lines;
}

} // namespace

TEST(StorageMenu, ItemsOverEverySituation)
{
    struct Case {
        bool hasFolder, inICloud, available;
        QStringList items;
    };
    const QString store = "[Store Notes]";
    const QString choose = "Choose a Folder on This Mac…";
    // Each flag has its own effect. hasFolder adds the copy entry; inICloud moves the "on" to the
    // iCloud toggle, turns the copy towards this Mac and adds the sync check; available being
    // false appends a separator and the hint. So {true, false, false} keeps the copy to iCloud in
    // the list but disables it together with the iCloud toggle.
    const Case cases[] = {
        {false, false, true, {store, "iCloud Drive off", "On This Mac off", "--", choose}},
        {false, false, false, {store, "iCloud Drive off disabled", "On This Mac off", "--", choose, "--", "hint"}},
        {true,
         false,
         true,
         {store, "iCloud Drive off", "On This Mac on", "--", choose, "Copy This Folder to iCloud Drive"}},
        {true,
         false,
         false,
         {store, "iCloud Drive off disabled", "On This Mac on", "--", choose,
          "Copy This Folder to iCloud Drive disabled", "--", "hint"}},
        {true,
         true,
         true,
         {store, "iCloud Drive on", "On This Mac off", "--", choose, "Copy This Folder to This Mac…",
          "Check iCloud Sync Now"}},
        // In iCloud while it reports unavailable: the toggle stays on and usable, the hint still shows.
        {true,
         true,
         false,
         {store, "iCloud Drive on", "On This Mac off", "--", choose, "Copy This Folder to This Mac…",
          "Check iCloud Sync Now", "--", "hint"}},
    };
    // Empty actions will do, because these items are only described and never triggered.
    for (const auto& c : cases)
        EXPECT_EQ(describe(Kelvo::StorageMenu::items({c.hasFolder, c.inICloud, c.available}, {})), c.items)
            << "folder=" << c.hasFolder << " iCloud=" << c.inICloud << " available=" << c.available;
}

TEST(StorageMenu, TogglesThatAreOnDoNothingAndICloudRemembersTheLocalFolderFirst)
{
    QStringList calls;
    Kelvo::SidebarActions actions;
    actions.rememberLocalFolder = [&] { calls.append("remember"); };
    actions.openICloudVault = [&] { calls.append("vault"); };
    actions.useLocalStorage = [&] { calls.append("local"); };
    actions.copyWorkspaceToICloud = [&] { calls.append("copy"); };
    QMenu menu;
    // The folder is on this Mac and iCloud is available, so "On This Mac" starts on and "iCloud
    // Drive" starts off but usable.
    Kelvo::StorageMenu::fill(menu, Kelvo::StorageMenu::items({true, false, true}, actions));
    // The actions are found by object name, which stays "On This Mac" even though the text shown
    // is "On This Computer". Renaming the object would make findChild return null here.
    menu.findChild<QAction*>("On This Mac")->trigger();
    // Triggering a checkable QAction flips its check unless an exclusive group holds it, so an
    // "on" entry could end up unchecked although it does nothing.
    EXPECT_TRUE(menu.findChild<QAction*>("On This Mac")->isChecked());
    EXPECT_EQ(menu.findChild<QAction*>("On This Mac")->text(), "On This Computer");
    EXPECT_TRUE(calls.isEmpty());
    menu.findChild<QAction*>("iCloud Drive")->trigger();
    menu.findChild<QAction*>("Copy This Folder to iCloud Drive")->trigger();
    // Each of the two clicks gives a pair, and "remember" leads both: the local folder has to be
    // noted before the workspace moves to iCloud.
    EXPECT_EQ(calls, (QStringList{"remember", "vault", "remember", "copy"}));

    // The picker: the chosen iCloud segment calls nothing, "On This Mac" always calls.
    calls.clear();
    Kelvo::StorageLocationPicker picker([&] { calls.append("cloud"); }, [&] { calls.append("local"); });
    // With both flags true the iCloud segment is the chosen one, so of the two clicks below only
    // the local one leaves an entry.
    picker.refresh(true, true, Qt::black, Qt::blue, Qt::white);
    picker.cloudSegment().click();
    picker.localSegment().click();
    EXPECT_EQ(calls, QStringList{"local"});
    picker.refresh(false, false, Qt::black, Qt::blue, Qt::white);
    EXPECT_FALSE(picker.cloudSegment().isEnabled());
    EXPECT_EQ(picker.cloudSegment().toolTip(), "iCloud Drive isn’t available on Linux.");
}

TEST(CloudStatus, SummaryAndBadgeLooks)
{
    using Kelvo::CloudSyncSummary::look;
    // Inserting a path twice in a QHash replaces its state, so each entry needs its own path for
    // the counts to come out right.
    const auto states = [](std::initializer_list<std::pair<const char*, CloudItemState>> entries) {
        QHash<QString, CloudItemState> made;
        for (const auto& [path, state] : entries)
            made.insert(path, state);
        return made;
    };
    struct Case {
        QHash<QString, CloudItemState> states;
        Kelvo::CloudStatusLook look;
    };
    // Conflicts outrank uploads, and uploads outrank downloads; only the winning kind is counted.
    // Two conflicts beside two uploads read "2 changed on two devices", and one upload beside one
    // download reads "Uploading 1".
    const Case cases[] = {
        {{}, {"checkmark.icloud", false, "Synced with iCloud"}},
        {states({{"a", CloudItemState::conflict},
                 {"b", CloudItemState::conflict},
                 {"c", CloudItemState::uploading},
                 {"d", CloudItemState::uploading}}),
         {"exclamationmark.icloud", true, "2 changed on two devices"}},
        {states({{"a", CloudItemState::uploading}, {"b", CloudItemState::downloading}}),
         {"icloud.and.arrow.up", false, "Uploading 1"}},
        {states({{"a", CloudItemState::downloading}}), {"icloud.and.arrow.down", false, "Downloading 1"}},
        // Notes only in the cloud are never counted.
        {states({{"a", CloudItemState::notDownloaded}}), {"checkmark.icloud", false, "Synced with iCloud"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(look(c.states), c.look) << c.look.text.toStdString();
    // A badge speaks for a single file, so a note that is only in the cloud gets a symbol here
    // although the summary passes over it. That symbol is the one the summary uses for downloads
    // under way; the downloading badge has a different one.
    EXPECT_EQ(Kelvo::CloudStateBadge::look(CloudItemState::downloading).symbol, "arrow.down.circle");
    EXPECT_EQ(Kelvo::CloudStateBadge::look(CloudItemState::notDownloaded).symbol, "icloud.and.arrow.down");
    EXPECT_TRUE(Kelvo::CloudStateBadge::look(CloudItemState::conflict).isConflict);
}

// Builds conflict sheets over the fixture's state and collects what the user chooses in them.
class SyncConflictSheetTest : public SidebarTest {
protected:
    std::unique_ptr<Kelvo::SyncConflictSheet> sheetFor(const QString& relative)
    {
        Kelvo::SyncConflict conflict;
        conflict.url = url(relative);
        conflict.name = "“Plan” & co";
        conflict.otherText = "";
        // Starts from the state's real actions and replaces only the resolving one, so a choice is
        // recorded and no file is touched by it.
        auto actions = Kelvo::sidebarActions(*state);
        actions.resolveConflict
            = [this](const Kelvo::SyncConflict&, Kelvo::SyncResolution choice) { choices.append(choice); };
        auto sheet = std::make_unique<Kelvo::SyncConflictSheet>(state->openDocuments(), state->workspace(),
                                                                state->themes(), conflict, actions);
        sheet->show();
        return sheet;
    }
    QList<Kelvo::SyncResolution> choices;
};

TEST_F(SyncConflictSheetTest, AnUnreadableVersionSaysSoInsteadOfLookingEmpty)
{
    auto sheet = sheetFor("Gone.md");
    // The version has no value until the read is done. The null check must come first, because the
    // lines below dereference it.
    ASSERT_TRUE(waitFor([&] { return sheet->thisVersion().has_value(); }));
    ASSERT_TRUE(sheet->thisVersion()->readError.has_value());
    EXPECT_TRUE(sheet->thisMacPreview().startsWith("This version could not be read."));
    EXPECT_TRUE(sheet->thisMacPreview().contains(*sheet->thisVersion()->readError));
    EXPECT_EQ(sheet->otherPreview(), " ") << "an empty version is one blank line";

    // The file appears: the next rescan reads it again, off the main thread.
    makeFile("Gone.md", "back again");
    // Opening the same folder again is what brings the rescan about.
    state->workspace().open(Platform::FileURL::fromPath(folder.path()));
    // Waiting for a value alone would pass at once on the old failed reading, so the error must be
    // gone too.
    ASSERT_TRUE(waitFor([&] { return sheet->thisVersion() && !sheet->thisVersion()->readError; }));
    EXPECT_EQ(sheet->thisMacPreview(), "back again");
}

TEST_F(SyncConflictSheetTest, OpenNotesShowTheirLiveTextEscapeKeepsTheSheetReturnKeepsThisMacs)
{
    makeFile("Plan.md", "saved");
    auto* document = state->open(url("Plan.md"), true);
    document->setText("typed here");
    auto sheet = sheetFor("Plan.md");
    // No wait is needed: the preview takes the open note's text, not "saved" from the disk, and
    // follows the later edit as well.
    EXPECT_EQ(sheet->thisMacPreview(), "typed here");
    document->setText("typed more");
    EXPECT_EQ(sheet->thisMacPreview(), "typed more");
    EXPECT_EQ(sheet->button(Kelvo::SyncResolution::later), nullptr);

    // Neither Escape nor close() may dismiss the sheet, since that would leave the conflict
    // without a choice.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(choices.isEmpty());

    // Return stands for keeping this Mac's version, and making a choice is what hides the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(choices, QList<Kelvo::SyncResolution>{Kelvo::SyncResolution::keepMine});
    EXPECT_FALSE(sheet->isVisible());
}
