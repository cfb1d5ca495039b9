// Moving notes and folders inside the workspace, and what a sidebar drop
// makes of the dropped items: the open note, the session record and the
// selection follow every move; refusals change nothing.

#include "Kelvo/Operations/OperationsFixture.h"

#include <Kelvo/LinkMaintenance/LinkMaintenanceController.h>
#include <Kelvo/Operations/SessionPaths.h>

#include <Editor/Model/WorkspaceTree.h>

using namespace KelvoOperationsTest;

namespace {

// Lays out a workspace "Notes" with a folder "Outside" beside it that does not belong to it, then
// opens the workspace. Tests ask the state for a move or a drop, call land() and only then look at
// the disk, the open note, the session and the selection, since a move is finished after the call
// that started it has returned.
class MoveTest : public OperationsTest {
protected:
    void SetUp() override
    {
        make(true); // a persisted session, so saves can be seen
        // "A 2" starts with the same characters as "A" but is a sibling: a move of "A" that
        // compared paths as bare strings would drag it along.
        makeFolders({"Notes/A/Sub", "Notes/B", "Notes/A 2", "Outside"});
        writeNote("Notes/A/Plan.md", "# Plan\n");
        writeNote("Notes/A/Sub/Deep.md", "Deep text\n");
        // Shares its name with the note in A but not its text, so moving either one beside the
        // other has to be refused.
        writeNote("Notes/B/Plan.md", "# Other plan\n");
        writeNote("Notes/B/Zeta.md", "Zeta\n");
        writeNote("Notes/B/Alpha.md", "Alpha\n");
        writeNote("Outside/Loose.md", "Loose\n");
        state->openWorkspace(url("Notes"));
        // Opening the workspace may leave a save or a message behind. Running them off here means
        // that whatever a test sees later comes from its own move.
        settle();
    }
    // A move lands once its journal is written: this waits for it.
    void land() { state->linkMaintenance().finishMovesInFlight(); }
    // Runs every pending reaction and save, and forgets the status line.
    void settle()
    {
        advance(3.0);
        // Cleared after the clock has advanced, because a reaction that runs during the advance
        // may set a message itself.
        state->statusLine().setMessage(std::nullopt);
        state->pendingAlert().setAlert(std::nullopt);
    }
    // Gives the names in the order of the workspace's tree, not of the disk, which is what the
    // tests of manual order need. A folder the tree does not hold gives an empty list, so the
    // comparison fails instead of crashing.
    QStringList children(const QString& name) const
    {
        QStringList names;
        if (const auto* node = Editor::WorkspaceTree::find(url(name), state->workspace().tree()))
            for (const auto& child : node->children)
                names << child.name();
        return names;
    }
};

} // namespace

TEST(SessionPathsTest, MapsPathsUnderTheMovedItemAndKeepsOthersByteForByte)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    // Source and resolved are two spellings of the same folder. A stored path may begin with
    // either, and the result is written with the destination in both cases.
    const QString source = "/w/A", resolved = "/real/A", destination = "/w/B/A";
    const QList<Case> cases = {
        {"/w/A", "/w/B/A"},
        {"/w/A/n.md", "/w/B/A/n.md"},
        {"/w/./A//Sub/n.md", "/w/B/A/Sub/n.md"},  // standardized before matching
        {"/real/A/n.md", "/w/B/A/n.md"},          // through the resolved prefix
        {"/w/A 2/n.md", "/w/A 2/n.md"},           // a sibling sharing the prefix
        {"/w/./other//n.md", "/w/./other//n.md"}, // not under: kept as stored
        {"/w/AB", "/w/AB"},
    };
    // For "/w/./A//Sub/n.md" the standardized form is "/w/A/Sub/n.md"; what remains below the
    // source, "/Sub/n.md", is put behind "/w/B/A". "/w/AB" stays as it is, since a match has to
    // end where a path component ends. These are plain strings, and no such files are needed.
    for (const Case& row : cases)
        EXPECT_EQ(Kelvo::SessionPaths::moved(row.stored, source, resolved, destination), QString(row.expected))
            << row.stored;
}

TEST_F(MoveTest, RefusalsShowTheAlertAndChangeNothing)
{
    struct Case {
        const char* what;
        QString item;
        QString folder;
        QString message;
    };
    // The rows run one after another on the same state, so each refusal must also leave the files
    // as the next row expects them.
    const QList<Case> cases = {
        {"folder into its own subfolder", "Notes/A", "Notes/A/Sub",
         "A folder cannot be moved into itself or one of its subfolders."},
        {"name taken", "Notes/A/Plan.md", "Notes/B", "An item named “Plan.md” already exists there."},
        {"outside the workspace", "Notes/A/Plan.md", "Outside", "Move notes within the open folder."},
        {"not a folder", "Notes/A/Plan.md", "Notes/B/Zeta.md", "Choose a folder as the destination."},
    };
    // The open note is made dirty so that the order of steps shows: a move that saved first and
    // refused afterwards would clear the dirty flag and write the new text to disk.
    auto* open = state->open(url("Notes/A/Plan.md"), true);
    open->setText("# Plan\nunsaved\n");
    for (const Case& row : cases) {
        EXPECT_FALSE(state->move(url(row.item), url(row.folder))) << row.what;
        // Stops here when there is no alert, because the next lines dereference it.
        ASSERT_TRUE(state->pendingAlert().alert()) << row.what;
        EXPECT_EQ(state->pendingAlert().alert()->title, QString("Could Not Complete File Operation"));
        // The alert is not cleared between rows, so it is the differing message that proves this
        // row raised its own.
        EXPECT_EQ(state->pendingAlert().alert()->message, row.message) << row.what;
        EXPECT_EQ(state->statusLine().message(), row.message) << row.what;
        EXPECT_TRUE(exists(row.item)) << row.what;
    }
    EXPECT_TRUE(open->isDirty()); // refused before anything was saved
    EXPECT_EQ(read("Notes/A/Plan.md"), QString("# Plan\n"));
}

TEST_F(MoveTest, IntoItsOwnFolderIsANoOp)
{
    // Counts as success although nothing moves: a true result does not mean that a file changed
    // place. No message is shown and no session save is scheduled.
    EXPECT_TRUE(state->move(url("Notes/A/Plan.md"), url("Notes/A")));
    EXPECT_EQ(state->statusLine().message(), std::nullopt);
    EXPECT_FALSE(state->hasSessionSavePending());
    EXPECT_TRUE(exists("Notes/A/Plan.md"));
}

TEST_F(MoveTest, ADirtyOpenNoteIsSavedFirstAndMovedUnderItsNewName)
{
    auto* note = state->open(url("Notes/A/Plan.md"), true);
    ASSERT_NE(note, nullptr);
    // Saving renames the file after its first line.
    note->setText("# Goals\nmore\n");
    // The move is asked for under the old name, but the save inside it renames the file, and the
    // move has to go on with the new one: "A/Plan.md" becomes "A/Goals.md" and lands as "A
    // 2/Goals.md".
    ASSERT_TRUE(state->move(url("Notes/A/Plan.md"), url("Notes/A 2")));
    land();
    // Both names must be gone from A. "Plan.md" left there would mean the save wrote a second
    // file, and "Goals.md" left there would mean the renamed file was not the one moved.
    EXPECT_FALSE(exists("Notes/A/Plan.md"));
    EXPECT_FALSE(exists("Notes/A/Goals.md"));
    EXPECT_EQ(read("Notes/A 2/Goals.md"), QString("# Goals\nmore\n"));
    // The pointer from before the move is still used: the open document is kept and given a new
    // URL, not closed and opened again.
    EXPECT_EQ(note->url(), url("Notes/A 2/Goals.md"));
    EXPECT_FALSE(note->isDirty());
    EXPECT_EQ(state->workspace().selection(), url("Notes/A 2/Goals.md"));
    EXPECT_EQ(state->statusLine().message(), QString("Moved Goals.md"));
    EXPECT_TRUE(state->hasSessionSavePending());
}

TEST_F(MoveTest, AFolderCarriesTheOpenNoteCaretSessionAndSelection)
{
    auto* note = state->open(url("Notes/A/Sub/Deep.md"), true);
    ASSERT_NE(note, nullptr);
    note->setCaret(4);
    // Puts the caret into the session under the note's old path before the move, so that there is
    // a key to rewrite.
    state->captureSession();
    // Selected after the note was opened, so that the selection is a folder inside the moved one
    // and not the note.
    state->workspace().select(url("Notes/A/Sub"));
    state->updateSession([&](auto& session) {
        session.expandedPaths = {path("Notes/A/Sub"), path("Notes/A 2")};
        // The second path is left unstandardized on purpose. It is not below A, so the move must
        // hand it back with its "/./" and "//" in place.
        session.quickOpenRecents = {path("Notes/A/Sub/Deep.md"), path("Notes/./B//Zeta.md")};
        session.lastOpenedPath = path("Notes/A/Sub/Deep.md");
    });
    // A copy, taken before the move, so the later comparison is not made against the changed
    // session.
    const auto rootBefore = state->session().rootPath;

    ASSERT_TRUE(state->move(url("Notes/A"), url("Notes/B")));
    land();
    EXPECT_TRUE(exists("Notes/B/A/Sub/Deep.md"));
    EXPECT_EQ(note->url(), url("Notes/B/A/Sub/Deep.md"));
    EXPECT_EQ(note->caret(), 4);
    const auto& session = state->session();
    EXPECT_EQ(session.rootPath, rootBefore);
    EXPECT_EQ(session.openPaths, QStringList{path("Notes/B/A/Sub/Deep.md")});
    // The first path is rewritten and "A 2" is not, in the same order as before.
    EXPECT_EQ(session.expandedPaths, (QStringList{path("Notes/B/A/Sub"), path("Notes/A 2")}));
    EXPECT_EQ(session.quickOpenRecents.value(1), path("Notes/./B//Zeta.md")); // byte for byte
    EXPECT_EQ(session.lastOpenedPath, path("Notes/B/A/Sub/Deep.md"));
    // The caret has to be found under the new path and must be gone from the old one; a copy under
    // both would leave a stale entry.
    EXPECT_EQ(session.carets.value(path("Notes/B/A/Sub/Deep.md")), 4);
    EXPECT_FALSE(session.carets.contains(path("Notes/A/Sub/Deep.md")));
    // The selected folder inside the moved one follows it.
    EXPECT_EQ(state->workspace().selection(), url("Notes/B/A/Sub"));
    EXPECT_EQ(state->statusLine().message(), QString("Moved A"));
}

TEST_F(MoveTest, SelectionFollowsIntoTheMovedFolderOrStaysElsewhere)
{
    state->workspace().select(url("Notes/A/Sub"));
    ASSERT_TRUE(state->move(url("Notes/A"), url("Notes/B")));
    land();
    EXPECT_EQ(state->workspace().selection(), url("Notes/B/A/Sub"));

    state->workspace().select(url("Notes/B/Zeta.md"));
    // Starts from where the first move put the folder, which is why that move had to land before.
    // The selected Zeta.md shares the parent B with the moved folder but is not part of the move,
    // so it stays selected.
    ASSERT_TRUE(state->move(url("Notes/B/A/Plan.md"), url("Notes")));
    land();
    EXPECT_EQ(state->workspace().selection(), url("Notes/B/Zeta.md"));
}

TEST_F(MoveTest, DropMovesEachTopItemOnce)
{
    // Five URLs come down to two moves: the repeated Plan.md counts once, Deep.md travels inside
    // Sub, and the web address is no local file.
    const QList<QUrl> urls = {qurl("Notes/A/Plan.md"), qurl("Notes/A/Plan.md"), qurl("Notes/A/Sub"),
                              qurl("Notes/A/Sub/Deep.md"), QUrl("https://example.com/x.md")};
    ASSERT_TRUE(state->receiveSidebarDrop(urls, url("Notes/A 2"), std::nullopt, false));
    land();
    EXPECT_TRUE(exists("Notes/A 2/Plan.md"));
    EXPECT_TRUE(exists("Notes/A 2/Sub/Deep.md"));
    // Deep.md directly in "A 2" would mean that it was moved by itself as well as with its folder.
    EXPECT_FALSE(exists("Notes/A 2/Deep.md"));
    EXPECT_FALSE(exists("Notes/A/Sub"));
    // Each move sets the status line, so the last one's message is left standing.
    EXPECT_EQ(state->statusLine().message(), QString("Moved Sub"));
}

TEST_F(MoveTest, DropRefusals)
{
    // A row dropped before itself.
    EXPECT_FALSE(state->receiveSidebarDrop({qurl("Notes/B/Zeta.md")}, url("Notes/B"), url("Notes/B/Zeta.md"), true));
    // A folder outside the workspace.
    EXPECT_FALSE(state->receiveSidebarDrop({qurl("Notes/B/Zeta.md")}, url("Outside"), std::nullopt, false));
    EXPECT_TRUE(exists("Notes/B/Zeta.md"));
    // A failed move does not stop the others.
    EXPECT_TRUE(state->receiveSidebarDrop({qurl("Notes/A/Plan.md"), qurl("Notes/B/Zeta.md")}, url("Notes/B"),
                                          std::nullopt, false));
    // Plan.md clashes with the one in B and stays where it was. Zeta.md already lies in B, which
    // counts as a success, so the drop as a whole returns true while the alert still reports the
    // clash.
    EXPECT_TRUE(exists("Notes/A/Plan.md"));
    ASSERT_TRUE(state->pendingAlert().alert());
    EXPECT_EQ(state->pendingAlert().alert()->message, QString("An item named “Plan.md” already exists there."));
}

TEST_F(MoveTest, DropInsideItsOwnFolderUnpositionedChangesNothing)
{
    const auto orderBefore = state->workspace().order();
    EXPECT_TRUE(state->receiveSidebarDrop({qurl("Notes/B/Zeta.md")}, url("Notes/B"), std::nullopt, false));
    // Without an anchor there is no position to record, so the drop must not write a manual order
    // for the folder.
    EXPECT_EQ(state->workspace().order(), orderBefore);
    EXPECT_EQ(state->statusLine().message(), std::nullopt);
}

TEST_F(MoveTest, PositionedDropsRecordTheManualOrder)
{
    // Zeta before Alpha is the reverse of the order by name, so the result cannot come from
    // sorting.
    ASSERT_TRUE(state->receiveSidebarDrop({qurl("Notes/B/Zeta.md")}, url("Notes/B"), url("Notes/B/Alpha.md"), true));
    land();
    // Only the first two names are compared; Plan.md is in this folder too, and its place is not
    // under test.
    EXPECT_EQ(children("Notes/B").mid(0, 2), (QStringList{"Zeta.md", "Alpha.md"}));
    // Moved from another folder, then placed before the anchor there.
    ASSERT_TRUE(state->receiveSidebarDrop({qurl("Notes/A/Sub/Deep.md")}, url("Notes/B"), url("Notes/B/Zeta.md"), true));
    land();
    // The second drop builds on the order recorded by the first: Deep.md goes in front of Zeta.md,
    // and Zeta.md still precedes Alpha.md.
    EXPECT_EQ(children("Notes/B").mid(0, 3), (QStringList{"Deep.md", "Zeta.md", "Alpha.md"}));
}

TEST_F(MoveTest, DropFromOutsideCopiesIn)
{
    ASSERT_TRUE(state->receiveSidebarDrop({qurl("Outside/Loose.md")}, url("Notes/B"), url("Notes/B/Alpha.md"), true));
    land();
    // An item from outside the workspace is copied, so the source must still be there, unlike
    // after a drop from within.
    EXPECT_TRUE(exists("Outside/Loose.md"));
    EXPECT_EQ(read("Notes/B/Loose.md"), QString("Loose\n"));
    EXPECT_EQ(state->statusLine().message(), QString("Imported Loose.md"));
    EXPECT_EQ(state->workspace().selection(), url("Notes/B/Loose.md"));
    EXPECT_TRUE(state->workspace().isExpanded(url("Notes/B")));
    // Compares neighbouring positions, so it checks that the copy sits directly before its anchor
    // wherever the two are in the list.
    EXPECT_EQ(children("Notes/B").indexOf("Loose.md") + 1, children("Notes/B").indexOf("Alpha.md"));

    // Neither a Markdown document nor a folder, so the drop has nothing to import and returns
    // false with an alert.
    writeNote("Outside/picture.png", "png");
    EXPECT_FALSE(state->receiveSidebarDrop({qurl("Outside/picture.png")}, url("Notes/B"), std::nullopt, false));
    ASSERT_TRUE(state->pendingAlert().alert());
    EXPECT_EQ(state->pendingAlert().alert()->message, QString("Drop a Markdown document or a folder of notes."));
}

TEST_F(MoveTest, ALinkMovesWithTheNotesOpenedThroughItOnly)
{
    makeFolders({"Notes/Real"});
    writeNote("Notes/Real/Note.md", "Note\n");
    // The link's target is relative: read from Notes, "Real" names Notes/Real.
    ASSERT_TRUE(QFile::link("Real", path("Notes/Link")));
    // The folder and the link were made on disk after the workspace had been opened, so it has to
    // read the disk again.
    state->workspace().rescan();
    auto* throughLink = state->open(url("Notes/Link/Note.md"), true);
    ASSERT_NE(throughLink, nullptr);
    ASSERT_TRUE(state->move(url("Notes/Link"), url("Notes/B")));
    land();
    // isSymLink looks at the entry itself and not at its target, so this shows that the link was
    // moved as a link and not replaced by a copy of the folder.
    EXPECT_TRUE(QFileInfo(path("Notes/B/Link")).isSymLink());
    EXPECT_TRUE(exists("Notes/Real/Note.md")); // the link's target stays
    EXPECT_EQ(throughLink->url(), url("Notes/B/Link/Note.md"));

    // Again from there: the remainder below the link is taken before it moves.
    ASSERT_TRUE(state->move(url("Notes/B/Link"), url("Notes/A")));
    land();
    EXPECT_EQ(throughLink->url(), url("Notes/A/Link/Note.md"));

    // Opened by its real place, the note does not follow the link.
    state->goHome();
    auto* direct = state->open(url("Notes/Real/Note.md"), true);
    ASSERT_NE(direct, nullptr);
    ASSERT_TRUE(state->move(url("Notes/A/Link"), url("Notes/B")));
    land();
    // Notes are matched by the path they were opened with. This one's path does not pass through
    // the link, although both paths once led to the same file.
    EXPECT_EQ(direct->url(), url("Notes/Real/Note.md"));
}
