// Which folder is open, what the command line and other programs hand over,
// and the session record that carries it all to the next start.

#include "Kelvo/Operations/OperationsFixture.h"

#include <Kelvo/Operations/LaunchArguments.h>

#include <Editor/Settings/DefaultFolder.h>

using namespace KelvoOperationsTest;
using KelvoStateTest::writeFile;

using FoldersTest = OperationsTest;

// Drives one app state through the ways a folder or note gets opened (launch arguments,
// handed-over URLs, panels, a restart) and checks its workspace, documents and session record.
// FoldersTest works on a state that writes no record. SessionTest deletes session.json and builds
// a persisting state with make(true), and calling make(true) again stands for a restart that reads
// the record back. Saves wait on time moved by advance(), and panel results come from
// chooser->answers, so both must be set up before the call that uses them. The first test needs no
// state and checks argument parsing by itself.
TEST(LaunchArgumentsTest, KeepsExistingItemsInArgumentOrder)
{
    QTemporaryDir here;
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath("Tilde Notes"));
    ASSERT_TRUE(QDir(here.path()).mkpath("Local"));
    writeFile(here.filePath("A.md"), "A\n");
    // This file exists, so its row can come back empty because of the leading hyphen alone, not
    // because the item is missing.
    writeFile(here.filePath("--weird.md"), "x\n");
    const QString a = here.filePath("A.md");

    struct Case {
        const char* what;
        QStringList arguments;
        QStringList expected;
    };
    // An item must exist to be kept, and relative names are joined to the folder passed in. For
    // {"--name", "A.md", "-x"} both options go, and A.md stays because that file exists, though it
    // was meant as the value of --name. For {"Nowhere.md", "Local", "~/Gone"} just Local exists,
    // so one path is left.
    const QList<Case> cases = {
        {"a relative path is taken in the current folder", {"A.md"}, {here.path() + "/A.md"}},
        {"an absolute path", {a}, {a}},
        {"a leading tilde is the home folder", {"~/Tilde Notes"}, {home + "/Tilde Notes"}},
        {"the tilde alone", {"~"}, {home}},
        {"a file URL is its path", {QUrl::fromLocalFile(a).toString()}, {a}},
        {"a file URL of a remote host names nothing", {"file://elsewhere/A.md"}, {}},
        {"a kelvo link is left to the link queue", {"kelvo://open?path=A.md", "KELVO:new"}, {}},
        {"options are dropped; their values count as paths", {"--name", "A.md", "-x"}, {here.path() + "/A.md"}},
        {"a hyphen name is always an option", {"--weird.md"}, {}},
        {"missing paths are dropped silently", {"Nowhere.md", "Local", "~/Gone"}, {here.path() + "/Local"}},
    };
    for (const Case& row : cases) {
        QStringList got;
        // The temporary folder is passed as the current one, so the rows don't depend on where the
        // test process was started.
        for (const auto& item : Kelvo::LaunchArguments::existingItems(row.arguments, here.path()))
            got << item.path();
        EXPECT_EQ(got, row.expected) << row.what;
    }
}

// Collects folders and notes from one argument list and handles the folders first, so the place of
// a folder among the notes doesn't matter.
TEST_F(FoldersTest, CommandLineOpensFoldersFirstThenLeavesTheLastNoteOpenAndSelected)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath("Vault"));
    writeFile(home + "/Vault/A.md", "A\n");
    writeFile(home + "/Vault/B.md", "B\n");
    // The folder stands between the two notes on purpose. Opening a folder drops the notes of the
    // one before, so handling the list strictly in order would tie the result to where the folder
    // stands. The option and the link add nothing to open.
    state->openLaunchArguments({home + "/Vault/A.md", "--verbose", "~/Vault", home + "/Vault/B.md", "kelvo://graph"});
    ASSERT_TRUE(state->workspace().root());
    EXPECT_EQ(state->workspace().root()->path(), home + "/Vault");
    EXPECT_EQ(state->session().rootPath, home + "/Vault");
    // Two notes were named but a single document remains, the last one named.
    ASSERT_EQ(state->documents().size(), 1);
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), home + "/Vault/B.md");
    EXPECT_EQ(state->workspace().selection(), Platform::FileURL(home + "/Vault/B.md"));
}

// Two paths that don't exist and a link leave no item to open, so the call must end without
// touching folder, documents or record.
TEST_F(FoldersTest, CommandLineOfMissingPathsChangesNothing)
{
    state->openLaunchArguments({path("Gone"), path("Gone.md"), "kelvo://open?path=x"});
    EXPECT_FALSE(state->workspace().root());
    EXPECT_TRUE(state->documents().isEmpty());
    EXPECT_FALSE(state->hasSessionSavePending());
}

// openAny() takes a URL without being told its kind: a folder becomes the workspace, a file
// becomes the open note, and a missing path ends in a status message.
TEST_F(FoldersTest, HandedOverItems)
{
    makeFolders({"First", "Second"});
    writeNote("First/Kept.md", "Kept\n");
    state->openAny(qurl("First"));
    state->openAny(qurl("First/Kept.md"));
    // A folder opens as the workspace, with none of the previous one's notes.
    state->openAny(qurl("Second"));
    EXPECT_EQ(state->workspace().root(), url("Second"));
    EXPECT_TRUE(state->documents().isEmpty());

    // The message gives the last part of the path, so First/Missing.md is reported as Missing.md.
    // The documents stay empty, with no blank note made for the missing file.
    state->openAny(qurl("First/Missing.md"));
    EXPECT_EQ(state->statusLine().message(), QString("No such file: Missing.md"));
    EXPECT_TRUE(state->documents().isEmpty());
}

// Opening another folder, by path or by the folder panel, shows that
// folder's own last note or none, never a note of the folder left, whose
// unsaved text is saved first. The same folder again keeps its note.
TEST_F(FoldersTest, AFolderOpensWithItsOwnLastNote)
{
    makeFolders({"Work", "Home"});
    writeNote("Work/Plan.md", "Plan\n");
    writeNote("Home/List.md", "List\n");
    writeNote("Home/Other.md", "Other\n");
    state->openWorkspace(url("Home"));
    // Makes List.md the last note of Home. The later return to Home must find it again, although
    // Work is opened in between.
    ASSERT_NE(state->open(url("Home/List.md"), true), nullptr);
    state->openWorkspace(url("Work"));
    EXPECT_EQ(state->workspace().root(), url("Work"));
    EXPECT_TRUE(state->documents().isEmpty()) << "no note of its own was open yet";

    Kelvo::OpenDocument* plan = state->open(url("Work/Plan.md"), true);
    ASSERT_NE(plan, nullptr);
    // Leaves the note with text that is not on disk yet, so the switch below has something to
    // save.
    plan->setText("Plan\nunsaved");
    chooser->answers = {url("Home")};
    // The panel takes the queued answer, so this switch goes through openFolder() where the
    // earlier ones called openWorkspace() directly. Both must save and restore alike.
    state->openFolder();
    EXPECT_EQ(read("Work/Plan.md"), "Plan\nunsaved");
    ASSERT_EQ(state->documents().size(), 1);
    EXPECT_EQ(state->activeDocument()->url(), url("Home/List.md"));
    EXPECT_EQ(state->workspace().selection(), url("Home/List.md"));

    // Home is already the root here, so this must not close the note or pick another one.
    state->openWorkspace(url("Home"));
    EXPECT_EQ(state->activeDocument()->url(), url("Home/List.md"));
    // Plan.md was left through the panel, not through openWorkspace(), and must still have been
    // remembered as the last note of Work.
    state->openWorkspace(url("Work"));
    EXPECT_EQ(state->activeDocument()->url(), url("Work/Plan.md"));
}

TEST_F(FoldersTest, FilePanelOpensTheChosenNoteSelected)
{
    makeFolders({"Notes"});
    writeNote("Notes/Plan.md", "Plan\n");
    state->openWorkspace(url("Notes"));
    chooser->answers = {url("Notes/Plan.md")};
    state->openWithPanel();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Plan.md"));
    EXPECT_EQ(state->workspace().selection(), url("Notes/Plan.md"));
    // One entry is recorded for each panel shown, so a size of one also says the panel came up
    // once.
    ASSERT_EQ(chooser->filters.size(), 1);
    EXPECT_TRUE(chooser->filters[0].last().contains("(*)")); // other files allowed too
}

// The first call creates the standard folder and opens it. Later calls must not create it again,
// so that a folder the user deleted stays deleted.
TEST_F(FoldersTest, DefaultFolderIsSeededOnceAndSaysSoWhenMissing)
{
    state->openDefaultFolder();
    const auto standard = Editor::DefaultFolder::standard();
    EXPECT_EQ(state->workspace().root(), standard.standardized());
    // Removing the folder tells the two cases apart: a second seeding would bring it back and open
    // it, while the expected result is the "No Folder" message.
    ASSERT_TRUE(QDir(standard.path()).removeRecursively());
    state->openDefaultFolder();
    EXPECT_EQ(state->statusLine().message(), QString("No Folder"));
}

// Starts from no record, as on a first run.
class SessionTest : public OperationsTest {
protected:
    // Replaces the base SetUp() instead of extending it. The record has to be deleted before
    // make(true), because building the state reads it, and a record left by an earlier test would
    // bring its folder back. Without a record the state opens the default folder, so tests here
    // don't begin with an empty workspace.
    void SetUp() override
    {
        QFile::remove(QDir(qEnvironmentVariable("KELVO_SUPPORT_DIR")).filePath("session.json"));
        make(true);
    }
};

TEST_F(SessionTest, TenRequestsWithinASecondGiveOneCaptureASecondAfterTheLast)
{
    makeFolders({"Notes"});
    state->openWorkspace(url("Notes"));
    advance(2.0); // the opening's own saves
    const QString record = QDir(qEnvironmentVariable("KELVO_SUPPORT_DIR")).filePath("session.json");
    // With the old record gone, the existence of the file alone shows that a new capture was
    // written. The assertion also proves that the opening had saved one.
    ASSERT_TRUE(QFile::remove(record));
    for (int request = 0; request < 10; ++request) {
        if (request > 0)
            advance(0.09);
        state->scheduleSessionSave();
    }
    advance(0.999);
    EXPECT_FALSE(QFileInfo::exists(record));
    advance(0.001);
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_EQ(Editor::WorkspaceSession::load().rootPath, path("Notes"));
}

TEST_F(SessionTest, CaptureCopiesWhatTheUserSees)
{
    // Nothing open: no root, no open paths, no selection.
    state->closeFolder();
    // The folder had to be closed first, since a start without a record opens the default folder
    // and its path would be captured as the root.
    state->captureSession();
    EXPECT_EQ(state->session().rootPath, std::nullopt);
    EXPECT_TRUE(state->session().openPaths.isEmpty());
    EXPECT_EQ(state->session().selectedPath, std::nullopt);

    makeFolders({"Notes/Sub"});
    writeNote("Notes/Sub/Plan.md", "Plan text\n");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/Sub/Plan.md"), true);
    ASSERT_NE(note, nullptr);
    // Four units in is right after "Plan", a place that can't be mistaken for the zero a missing
    // entry would give.
    note->setCaret(4);
    state->settings().setShowsSidebar(false);
    state->captureSession();
    const auto& session = state->session();
    EXPECT_EQ(session.rootPath, path("Notes"));
    EXPECT_EQ(session.openPaths, QStringList{path("Notes/Sub/Plan.md")});
    EXPECT_EQ(session.selectedPath, path("Notes/Sub/Plan.md"));
    // No call here expanded Sub directly; opening a note inside it did, and the capture picks that
    // up.
    EXPECT_TRUE(session.expandedPaths.contains(path("Notes/Sub")));
    EXPECT_FALSE(session.sidebarVisible);
    EXPECT_EQ(session.carets.value(path("Notes/Sub/Plan.md")), 4);
    // No time has passed since captureSession(), so the capture writes the file itself instead of
    // leaving it to a scheduled save.
    EXPECT_EQ(Editor::WorkspaceSession::load(), session);
}

TEST_F(SessionTest, AFullCaretTableUpdatesKnownNotesOnly)
{
    makeFolders({"Notes"});
    writeNote("Notes/Known.md", "Known text\n");
    writeNote("Notes/New.md", "New text\n");
    state->openWorkspace(url("Notes"));
    // Fills the table exactly to its limit: Known.md is one entry and the fillers run from 1 to
    // maxCarets - 1. The filler paths are plain keys and need no files behind them.
    state->updateSession([&](auto& session) {
        session.carets.insert(path("Notes/Known.md"), 1);
        for (int filler = 1; filler < Editor::WorkspaceSession::maxCarets; ++filler)
            session.carets.insert(QString("/elsewhere/%1.md").arg(filler), 0);
    });
    auto* known = state->open(url("Notes/Known.md"), true);
    known->setCaret(3);
    state->captureSession();
    // Replacing the value of a key already present doesn't grow the table, so it is allowed at the
    // limit.
    EXPECT_EQ(state->session().carets.value(path("Notes/Known.md")), 3);
    state->open(url("Notes/New.md"), true)->setCaret(2);
    state->captureSession();
    // Asks contains() because value() would return zero for an absent key and hide the difference.
    // The new note is turned away and no older entry is pushed out for it.
    EXPECT_FALSE(state->session().carets.contains(path("Notes/New.md")));
    EXPECT_EQ(state->session().carets.size(), Editor::WorkspaceSession::maxCarets);
}

TEST_F(SessionTest, RestoreSkipsWhatWasDeleted)
{
    makeFolders({"Notes/Sub"});
    writeNote("Notes/Sub/Gone.md", "Gone\n");
    state->openWorkspace(url("Notes"));
    state->workspace().setExpanded(url("Notes/Sub"), true);
    state->workspace().select(url("Notes/Sub/Gone.md"));
    // Sets the paths directly, so the record holds the note about to be deleted whatever the
    // workspace has passed on by itself.
    state->updateSession([&](auto& session) {
        session.selectedPath = path("Notes/Sub/Gone.md");
        session.expandedPaths = {path("Notes"), path("Notes/Sub")};
    });
    state->session().save();
    // Deleted after the save and before the restart, so the record names a note that no longer
    // exists.
    QFile::remove(path("Notes/Sub/Gone.md"));

    // A deleted selection: folder and expanded folders come back, no selection.
    make(true);
    EXPECT_EQ(state->workspace().root(), url("Notes"));
    EXPECT_TRUE(state->workspace().isExpanded(url("Notes/Sub")));
    EXPECT_EQ(state->workspace().selection(), std::nullopt);

    // A deleted root: the default folder opens instead.
    ASSERT_TRUE(QDir(path("Notes")).removeRecursively());
    make(true);
    EXPECT_EQ(state->workspace().root(), Editor::DefaultFolder::standard().standardized());
}

// A relaunch after a clean quit brings back the note that was open, unless
// the command line opened one, or the note is gone or outside the folder.
TEST_F(SessionTest, ARelaunchReopensTheNoteThatWasOpen)
{
    makeFolders({"Notes"});
    writeNote("Notes/Plan.md", "# Plan\n");
    writeNote("Notes/Other.md", "# Other\n");
    writeNote("Elsewhere.md", "# Elsewhere\n");
    // Leaves a record as a quit would. It begins with a fresh state so that nothing from the case
    // before is carried along. A failed ASSERT inside returns from the lambda alone, and the test
    // goes on.
    const auto quitWith = [&](const char* name) {
        make(true);
        state->openWorkspace(url("Notes"));
        ASSERT_NE(state->open(url(name), true), nullptr);
        state->captureSession(); // what quitting does
    };

    // Passes the recorded session, the open documents and the workspace, and does the opening in a
    // callback. It must run after the state is restored and after any command line notes are open,
    // since an open note makes it hold back.
    const auto reopenSessionNote = [this] {
        Kelvo::LaunchArguments::reopenSessionNote(state->session(), state->openDocuments(), state->workspace(),
                                                  [this](const Platform::FileURL& note) { state->open(note, true); });
    };
    quitWith("Notes/Plan.md");
    make(true);
    EXPECT_EQ(state->activeDocument(), nullptr) << "restoring alone opens nothing";
    reopenSessionNote();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Plan.md"));

    // A note the command line opened stays the one shown.
    make(true);
    ASSERT_NE(state->open(url("Notes/Other.md"), true), nullptr);
    reopenSessionNote();
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Other.md"));

    quitWith("Elsewhere.md");
    make(true);
    // Elsewhere.md still exists, but it lies beside Notes and not in it, so the restored root
    // rules it out.
    reopenSessionNote();
    EXPECT_EQ(state->activeDocument(), nullptr) << "outside the folder";

    quitWith("Notes/Other.md");
    QFile::remove(path("Notes/Other.md"));
    make(true);
    reopenSessionNote();
    EXPECT_EQ(state->activeDocument(), nullptr) << "deleted since";
}

TEST_F(SessionTest, FolderPanelStartsAtTheRootAndACancelStillRecordsTheOpenFolder)
{
    makeFolders({"Notes"});
    const auto defaultRoot = state->workspace().root(); // opened at start
    ASSERT_TRUE(defaultRoot);
    // Two panels will be shown: the first answers with a folder, and the empty second answer
    // stands for a cancel.
    chooser->answers = {url("Notes"), std::nullopt};
    state->openFolder();
    EXPECT_EQ(chooser->starts.value(0), defaultRoot);
    EXPECT_EQ(chooser->prompts.value(0), QString("Open Folder"));
    EXPECT_EQ(state->workspace().root(), url("Notes"));
    EXPECT_EQ(state->session().rootPath, path("Notes"));
    // Lets the save from the first opening run out. Otherwise the pending save checked at the end
    // could be left over from it and say nothing about the cancel.
    advance(2.0);
    EXPECT_FALSE(state->hasSessionSavePending());

    state->openFolder(); // cancelled
    EXPECT_EQ(chooser->starts.value(1), url("Notes"));
    EXPECT_EQ(state->workspace().root(), url("Notes"));
    EXPECT_TRUE(state->hasSessionSavePending());
}

// Closing has to save the open note first. If that fails, the folder, the note and the record all
// stay as they were, so the user can try again with the text still there.
TEST_F(SessionTest, ClosingTheFolderResetsTheRecordUnlessASaveFails)
{
    makeFolders({"Notes"});
    writeNote("Notes/Plan.md", "Plan\n");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/Plan.md"), true);
    note->setText("Plan\nchanged\n");
    state->captureSession();
    // Taken as a copy, not a reference, so it keeps the old values to compare with after the
    // close.
    const auto before = state->session();

    diskFull = true;
    state->closeFolder();
    EXPECT_EQ(state->workspace().root(), url("Notes"));
    EXPECT_EQ(state->documents().size(), 1);
    EXPECT_EQ(state->session(), before);

    diskFull = false;
    // The same call succeeds once the disk takes writes again. It saves the edit, then empties the
    // record both in memory and in the file.
    state->closeFolder();
    EXPECT_FALSE(state->workspace().root());
    EXPECT_TRUE(state->documents().isEmpty());
    EXPECT_EQ(state->session(), Editor::WorkspaceSession::empty());
    EXPECT_EQ(Editor::WorkspaceSession::load(), Editor::WorkspaceSession::empty());
    EXPECT_EQ(read("Notes/Plan.md"), QString("Plan\nchanged\n"));
}

// Goes through opening, quitting, closing and editing the recents on a state that does not
// persist. The record in memory follows each step while session.json must not appear.
TEST_F(FoldersTest, WithoutPersistingNothingIsScheduledOrWritten)
{
    const QString record = QDir(qEnvironmentVariable("KELVO_SUPPORT_DIR")).filePath("session.json");
    makeFolders({"Notes"});
    state->openWorkspace(url("Notes"));
    EXPECT_FALSE(state->hasSessionSavePending());
    EXPECT_TRUE(state->prepareToTerminate());
    EXPECT_FALSE(QFileInfo::exists(record));
    state->closeFolder();
    EXPECT_EQ(state->session(), Editor::WorkspaceSession::empty());
    EXPECT_FALSE(QFileInfo::exists(record));

    // Taking notes out of the recents changes the record, never the file.
    state->updateSession([&](auto& session) {
        session.addRecent(url("Notes/A.md"));
        session.addRecent(url("Notes/B.md"));
    });
    state->removeRecent(url("Notes/B.md"));
    EXPECT_EQ(state->session().quickOpenRecents, QStringList{path("Notes/A.md")});
    state->clearRecents();
    EXPECT_TRUE(state->session().quickOpenRecents.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(record));
}

// Unlike ordinary changes, which wait for the scheduled save, these are compared with the file
// without any advance() in between.
TEST_F(SessionTest, TakingNotesOutOfTheRecentsIsWrittenAtOnce)
{
    state->updateSession([&](auto& session) {
        session.addRecent(url("A.md"));
        session.addRecent(url("B.md"));
    });
    state->removeRecent(url("B.md"));
    // With B.md removed, the last opened path falls back to A.md, the next most recent note.
    EXPECT_EQ(state->session().lastOpenedPath, path("A.md"));
    EXPECT_EQ(Editor::WorkspaceSession::load(), state->session());
    state->clearRecents();
    EXPECT_EQ(Editor::WorkspaceSession::load(), state->session());
    // Clearing the list leaves the last opened path alone, so emptying the recents doesn't forget
    // which note was open last.
    EXPECT_EQ(state->session().lastOpenedPath, path("A.md"));
}
