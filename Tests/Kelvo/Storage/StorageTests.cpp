// Where the workspace lives: iCloud Drive (with the fake service) and folders
// on this computer, with the copies between them in real folders.

#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/Storage/StorageTestSupport.h"

#include <Kelvo/Storage/PlaceNames.h>

#include <Editor/Settings/DefaultFolder.h>

#include <QtCore/QFileInfo>

using namespace KelvoStateTest;
using namespace KelvoStorageTest;
using Editor::CloudItemState;

using ICloudStorageTest = StorageTest;
using LocalStorageTest = StorageTest;

// Each row pairs a wording with what withLinuxPlaceNames must make of it. The new noun follows the
// case of the old phrase: “This Mac” gives “This Computer”, “this Mac” gives “this computer”. The
// possessive and the plural are covered too, while “Macro” and “MacBook” must pass through
// untouched, so a plain replacement of the letters “Mac” would fail here.
TEST(PlaceNames, TheOtherPlatformsPlacesAreSaidTheLinuxWay)
{
    const std::pair<QString, QString> rows[] = {
        {"Notes in this folder are stored on this Mac only.", "Notes in this folder are stored on this computer only."},
        {"Choose a Folder on This Mac", "Choose a Folder on This Computer"},
        {"Keep This Mac’s", "Keep This Computer’s"},
        {"Reveal in Finder", "Reveal in File Manager"},
        {"Macro and MacBook stay", "Macro and MacBook stay"},
        {"Copying to this Mac…", "Copying to this computer…"},
        {"so they sync across your Macs.", "so they sync across your computers."},
    };
    for (const auto& [design, linux] : rows)
        EXPECT_EQ(Kelvo::withLinuxPlaceNames(design), linux) << design.toStdString();
}

// The provider is installed but the drive's folder is never made, which is how this fixture says
// the drive is off. Opening the iCloud folder and copying into it must both stop at the same
// alert, before the workspace or the open note is touched.
TEST_F(ICloudStorageTest, WithTheDriveOffBothOperationsAlertAndChangeNothing)
{
    installCloud(false);
    mkdir("Notes");
    state->openWorkspace(url("Notes"));
    auto* note = openNote("Notes/Plan.md", "plan");
    ASSERT_NE(note, nullptr);
    // Both operations are member function pointers with the same signature, so one body checks
    // them alike.
    for (const auto& operation :
         {&Kelvo::StorageController::openICloudVault, &Kelvo::StorageController::copyWorkspaceToICloud}) {
        // Cleared on each pass, so the alert found below was raised by this operation and not left
        // over from the one before.
        state->pendingAlert().setAlert(std::nullopt);
        (state->storage().*operation)();
        ASSERT_TRUE(state->pendingAlert().alert().has_value());
        EXPECT_EQ(state->pendingAlert().alert()->title, "iCloud Drive Isn’t Available");
        EXPECT_EQ(state->pendingAlert().alert()->message,
                  "iCloud Drive isn’t available on Linux: notes stay in folders on this computer.");
        EXPECT_EQ(state->workspace().root(), url("Notes"));
        // Compares the pointer, not the text: the same document object must still be active, so
        // closing the note and opening it again would fail.
        EXPECT_EQ(state->activeDocument(), note);
    }
}

// The switch makes “Kelvo” inside the drive's folder, opens it as the workspace and keeps the
// folder left behind for the way back. The second half repeats the call from inside iCloud, where
// neither the remembered folder nor the files already there may change.
TEST_F(ICloudStorageTest, SwitchingToTheICloudFolderCreatesItOnceAndRemembersTheLocalFolder)
{
    installCloud();
    mkdir("Local");
    state->openWorkspace(url("Local"));
    state->storage().useICloudStorage();
    EXPECT_EQ(state->workspace().root(), url(drive + "/Kelvo"));
    EXPECT_TRUE(QFileInfo(path(drive + "/Kelvo")).isDir());
    EXPECT_TRUE(state->storage().isWorkspaceInICloud());
    EXPECT_EQ(state->statusLine().messageText(), "Notes in this folder sync with iCloud.");
    EXPECT_EQ(state->storage().lastLocalFolder(), url("Local"));

    // From iCloud nothing is remembered; the existing folder simply opens.
    writeFile(path(drive + "/Kelvo/Kept.md"), "kept");
    // The root is now the iCloud folder. If this call remembered the folder it leaves, as the
    // first one did, the way back to “Local” would be lost.
    state->storage().useICloudStorage();
    EXPECT_EQ(state->storage().lastLocalFolder(), url("Local"));
    EXPECT_EQ(readFile(path(drive + "/Kelvo/Kept.md")), "kept");
}

// “Notes” and “Notes 2” are both taken in the drive, so the copy must land in “Notes 3”. The
// .kelvo folder has to come along, although a plain directory listing would skip hidden entries.
TEST_F(ICloudStorageTest, CopyingAFolderIntoTheDriveTakesAFreeNameAndKeepsHiddenItems)
{
    installCloud();
    mkdir(drive + "/Notes");
    mkdir(drive + "/Notes 2");
    mkdir("Notes/.kelvo");
    writeFile(path("Notes/Plan.md"), "plan");
    writeFile(path("Notes/.kelvo/order.json"), "{}");
    state->openWorkspace(url("Notes"));
    state->storage().copyWorkspaceToICloud();
    EXPECT_EQ(state->statusLine().messageText(), "Copying to iCloud Drive…");
    EXPECT_EQ(state->workspace().root(), url("Notes")); // until the copy is done
    // The checks below follow at once, so the new root and the closing message must be in place by
    // the time the count of copies drops to zero.
    ASSERT_TRUE(waitUntil([&] { return state->storage().copiesRunning() == 0; }));
    EXPECT_EQ(state->workspace().root(), url(drive + "/Notes 3"));
    EXPECT_EQ(state->statusLine().messageText(), "Copied to iCloud Drive. The original folder is unchanged.");
    EXPECT_EQ(readFile(path(drive + "/Notes 3/Plan.md")), "plan");
    EXPECT_EQ(readFile(path(drive + "/Notes 3/.kelvo/order.json")), "{}");
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "plan");

    // Already in iCloud Drive: nothing happens, without a message.
    state->statusLine().setMessage(std::nullopt);
    // The workspace is now “Notes 3” inside the drive, so there is nothing to copy. The message
    // was cleared first, because the one from the finished copy would otherwise hide whether this
    // call set its own.
    state->storage().copyWorkspaceToICloud();
    EXPECT_EQ(state->storage().copiesRunning(), 0);
    EXPECT_FALSE(state->statusLine().message().has_value());
}

// Opening a note that is still in the cloud gives no document. It starts a wait that looks at the
// item's state once per interval and opens the note when the state becomes current. The test walks
// the item through notDownloaded, downloading and current on the manual clock.
TEST_F(ICloudStorageTest, ACloudOnlyNoteOpensOnceItHasArrived)
{
    auto cloud = installCloud();
    mkdir(drive + "/Notes");
    writeFile(path(drive + "/Notes/Plan.md"), "plan");
    state->openWorkspace(url(drive + "/Notes"));
    const auto note = url(drive + "/Notes/Plan.md");
    cloud->setState(note, CloudItemState::notDownloaded);

    // A null result here means “not yet”: the document shows up later as the active one, so
    // callers cannot rely on the return value.
    EXPECT_EQ(state->open(note, true), nullptr);
    EXPECT_EQ(state->open(note, true), nullptr); // one wait for both requests
    EXPECT_EQ(state->statusLine().messageText(), "Downloading “Plan” from iCloud…");
    // The selection moves at once, before there is a document to show.
    EXPECT_EQ(state->workspace().selection(), note);
    EXPECT_EQ(state->storage().pendingDownloads().size(), 1);
    // Each open asks the service for the download again, although only one wait is kept for the
    // note.
    EXPECT_GE(cloud->downloadRequests().size(), 2);

    // Three checks pass with the file's bytes already on the test disk, so it is the reported
    // state that decides and not whether the file exists.
    advance(state->storage().downloadWait().interval * 3);
    EXPECT_EQ(state->activeDocument(), nullptr);
    cloud->setState(note, CloudItemState::downloading);
    advance(state->storage().downloadWait().interval);
    EXPECT_EQ(state->activeDocument(), nullptr);
    cloud->setState(note, CloudItemState::current);
    advance(state->storage().downloadWait().interval);
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->text(), "plan");
    EXPECT_TRUE(state->storage().pendingDownloads().isEmpty());
    EXPECT_EQ(state->documents().size(), 1);
    // A check left running after the note opened would show here as a second document.
    advance(10);
    EXPECT_EQ(state->documents().size(), 1);
}

// The wait gives up at the check numbered by limit, not earlier: limit - 1 intervals pass in
// silence and one more raises the alert. Giving up also removes the pending entry, which is what
// lets a later request start afresh.
TEST_F(ICloudStorageTest, ANoteThatNeverArrivesAlertsOnceAfterTheLastCheck)
{
    auto cloud = installCloud();
    mkdir(drive + "/Notes");
    writeFile(path(drive + "/Notes/Plan.md"), "plan");
    state->openWorkspace(url(drive + "/Notes"));
    const auto note = url(drive + "/Notes/Plan.md");
    cloud->setState(note, CloudItemState::downloading);
    state->storage().openWhenDownloaded(note, false);
    const double interval = state->storage().downloadWait().interval;
    advance(interval * (state->storage().downloadWait().limit - 1));
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
    advance(interval);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Open Document");
    EXPECT_EQ(state->pendingAlert().alert()->message, "This note is still downloading from iCloud.");
    EXPECT_TRUE(state->storage().pendingDownloads().isEmpty());
    state->pendingAlert().setAlert(std::nullopt);
    // The alert was dismissed above. Ten more intervals show that the checks have stopped and do
    // not raise it again.
    advance(interval * 10);
    EXPECT_FALSE(state->pendingAlert().alert().has_value());

    // Asking again starts a new wait.
    state->storage().openWhenDownloaded(note, false);
    EXPECT_EQ(state->storage().pendingDownloads().size(), 1);
}

// The fake was given no state for this file, and it lies outside the drive. The wait must treat it
// as ready at its first check instead of running to the limit.
TEST_F(ICloudStorageTest, AnItemOutsideICloudOpensAfterTheFirstCheck)
{
    installCloud();
    mkdir("Notes");
    writeFile(path("Notes/Plan.md"), "plan");
    state->storage().openWhenDownloaded(url("Notes/Plan.md"), true);
    advance(state->storage().downloadWait().interval);
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->text(), "plan");
}

// Walks localVault down its order of choice: the remembered folder if it is still a directory,
// then the stored default if it lies outside the drive, then the standard folder.
TEST_F(LocalStorageTest, TheLocalFolderIsTheLastOneStillThereThenTheDefault)
{
    installCloud();
    mkdir("Last");
    mkdir("Stored");
    mkdir(drive + "/Stored");
    // Asks again on every call, because whether the remembered folder still exists is judged when
    // it is read, not when it was stored.
    const auto last = [&] { return state->storage().lastLocalFolder(); };

    EXPECT_FALSE(last().has_value());
    EXPECT_EQ(state->storage().localVault(), Editor::DefaultFolder::standard());

    state->openWorkspace(url("Last"));
    state->storage().rememberLocalFolder();
    EXPECT_EQ(last(), url("Last"));
    EXPECT_EQ(state->storage().localVault(), url("Last"));

    // Deleted, then replaced by a file: ignored.
    ASSERT_TRUE(QDir(path("Last")).removeRecursively());
    EXPECT_FALSE(last().has_value());
    writeFile(path("Last"), "a file");
    EXPECT_FALSE(last().has_value());

    // The stored default folder counts only outside iCloud Drive.
    Editor::DefaultFolder::set(url(drive + "/Stored"), *defaults);
    // “Last” is still a plain file at this point, so the remembered folder is out and the lookup
    // reaches the stored default.
    EXPECT_EQ(state->storage().localVault(), Editor::DefaultFolder::standard());
    Editor::DefaultFolder::set(url("Stored"), *defaults);
    EXPECT_EQ(state->storage().localVault(), url("Stored"));
}

TEST_F(LocalStorageTest, UseLocalStorageOpensTheLocalFolderOnlyWhenNotAlreadyLocal)
{
    installCloud();
    mkdir("Here");
    state->openWorkspace(url("Here"));
    // The workspace is already local, so the call must neither reopen it nor set a message.
    state->storage().useLocalStorage();
    EXPECT_EQ(state->workspace().root(), url("Here"));
    EXPECT_FALSE(state->statusLine().message().has_value());

    state->storage().useICloudStorage(); // remembers the local folder
    ASSERT_EQ(state->workspace().root(), url(drive + "/Kelvo"));
    state->storage().useLocalStorage();
    EXPECT_EQ(state->workspace().root(), url("Here")); // the remembered local folder
    EXPECT_EQ(state->statusLine().messageText(), "Notes in this folder are stored on this computer only.");

    // Nothing open and nothing remembered: the standard folder, created.
    ASSERT_TRUE(QDir(path("Here")).removeRecursively());
    // The remembered folder was just deleted. Closing the workspace takes away the other local
    // candidate, so only the standard folder is left.
    state->workspace().close();
    state->storage().useLocalStorage();
    EXPECT_EQ(state->workspace().root(), Editor::DefaultFolder::standard());
    EXPECT_TRUE(QFileInfo(Editor::DefaultFolder::standard().path()).isDir());
}

// Takes the panel through its outcomes in turn: cancelled, a folder in the drive, the folder
// already open, and a new folder. Only the last may change the workspace. The unsaved edit made at
// the start is there to show that leaving a folder saves its notes first.
TEST_F(LocalStorageTest, ChoosingAFolderRemembersTheOldThenTheNew)
{
    installCloud();
    mkdir("One");
    mkdir("Two");
    mkdir(drive + "/InCloud");
    state->openWorkspace(url("One"));
    auto* note = openNote("One/Plan.md", "plan");
    ASSERT_NE(note, nullptr);
    note->setText("# Plan\nedited");

    chooser->answer = std::nullopt; // cancelled
    state->storage().chooseLocalFolder();
    EXPECT_EQ(chooser->prompts.value(0), "Use This Folder");
    EXPECT_EQ(chooser->messages.value(0), "Choose a folder on this computer to keep your notes in.");
    EXPECT_EQ(state->workspace().root(), url("One"));

    chooser->answer = url(drive + "/InCloud");
    state->storage().chooseLocalFolder();
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Choose a Folder on This Computer");
    EXPECT_EQ(state->pendingAlert().alert()->message,
              "That folder is in iCloud Drive. Pick one outside iCloud Drive to keep notes on this computer only.");
    EXPECT_EQ(state->workspace().root(), url("One"));

    // The trailing slash makes a different URL for the same folder. It must count as already open,
    // or the note would be closed and its document replaced.
    chooser->answer = url("One/");
    state->statusLine().setMessage(std::nullopt);
    state->storage().chooseLocalFolder();
    EXPECT_FALSE(state->statusLine().message().has_value());
    EXPECT_EQ(state->activeDocument(), note);

    chooser->answer = url("Two");
    state->storage().chooseLocalFolder();
    EXPECT_EQ(state->workspace().root(), url("Two"));
    EXPECT_EQ(state->storage().lastLocalFolder(), url("Two"));
    EXPECT_EQ(readFile(path("One/Plan.md")), "# Plan\nedited"); // saved on the way out
    EXPECT_TRUE(state->documents().isEmpty());
    // The next panel starts in the remembered folder.
    state->storage().chooseLocalFolder();
    EXPECT_EQ(chooser->starts.last(), url("Two"));
}

// The copy first waits until each item in the folder is downloaded, hidden ones included, and only
// then writes anything. “Notes” and “Notes 2” exist in the target, so the copy goes to “Notes 3”,
// which also becomes the remembered local folder.
TEST_F(LocalStorageTest, CopyingToThisComputerWaitsForDownloadsThenCopiesUnderAFreeName)
{
    auto cloud = installCloud();
    mkdir(drive + "/Notes/.kelvo");
    writeFile(path(drive + "/Notes/Plan.md"), "plan");
    writeFile(path(drive + "/Notes/.kelvo/order.json"), "{}");
    mkdir("Target/Notes");
    mkdir("Target/Notes 2");
    state->openWorkspace(url(drive + "/Notes"));
    state->storage().setDownloadPolling({0.01, 500});
    cloud->setState(url(drive + "/Notes/Plan.md"), CloudItemState::notDownloaded);
    cloud->setState(url(drive + "/Notes/.kelvo/order.json"), CloudItemState::downloading);
    chooser->answer = url("Target");

    state->storage().copyWorkspaceToLocal();
    EXPECT_EQ(chooser->messages.value(0), "Choose where on this computer to keep a copy of “Notes”.");
    EXPECT_EQ(state->statusLine().messageText(), "Copying to this computer…");
    // The hidden item is asked for too; nothing is copied while it waits.
    ASSERT_TRUE(waitUntil([&] { return cloud->downloadRequests().size() == 2; }));
    // Two more rounds of asking after both items: the copy has looked again
    // and still waits.
    const int asked = cloud->resourceQueries();
    // Two items asked about in two rounds make the four further queries.
    ASSERT_TRUE(waitUntil([&] { return cloud->resourceQueries() >= asked + 4; }));
    // Delivers whatever is already queued for this thread, so a copy that had finished early could
    // not still be counted as running below.
    QCoreApplication::processEvents();
    EXPECT_EQ(state->storage().copiesRunning(), 1);
    EXPECT_FALSE(QFileInfo::exists(path("Target/Notes 3")));
    cloud->setState(url(drive + "/Notes/Plan.md"), CloudItemState::current);
    cloud->setState(url(drive + "/Notes/.kelvo/order.json"), CloudItemState::current);
    ASSERT_TRUE(waitUntil([&] { return state->storage().copiesRunning() == 0; }));
    EXPECT_EQ(state->workspace().root(), url("Target/Notes 3"));
    EXPECT_EQ(state->statusLine().messageText(), "Copied to this computer. The iCloud folder is unchanged.");
    EXPECT_EQ(readFile(path("Target/Notes 3/.kelvo/order.json")), "{}");
    EXPECT_EQ(state->storage().lastLocalFolder(), url("Target/Notes 3"));
    EXPECT_EQ(readFile(path(drive + "/Notes/Plan.md")), "plan");
}

// The item stays at downloading, so the copy must end by itself after its allowed checks. It
// leaves the workspace in iCloud and no half-made “Notes” in the target.
TEST_F(LocalStorageTest, ItemsThatNeverArriveEndTheCopyWithAMessage)
{
    auto cloud = installCloud();
    mkdir(drive + "/Notes");
    writeFile(path(drive + "/Notes/Plan.md"), "plan");
    mkdir("Target");
    state->openWorkspace(url(drive + "/Notes"));
    state->storage().setDownloadPolling({0.001, 5});
    cloud->setState(url(drive + "/Notes/Plan.md"), CloudItemState::downloading);
    chooser->answer = url("Target");
    state->storage().copyWorkspaceToLocal();
    ASSERT_TRUE(waitUntil([&] { return state->storage().copiesRunning() == 0; }));
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
    EXPECT_EQ(state->pendingAlert().alert()->message, "Some notes are still downloading from iCloud. Try again in a moment.");
    EXPECT_EQ(state->workspace().root(), url(drive + "/Notes"));
    EXPECT_FALSE(QFileInfo::exists(path("Target/Notes")));
}
