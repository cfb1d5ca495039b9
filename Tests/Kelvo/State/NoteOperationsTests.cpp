// Renaming, duplicating and deleting items of the workspace: the open
// documents, the editor and the session record follow their files, and no
// write still on its way brings an old file back.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <thread>

using namespace KelvoStateTest;
using Kelvo::AppState;

namespace {

// Gives the tests a small tree to work on. "Inner" puts notes more than one level below a renamed
// or deleted folder, and "Notes 2" shares its first letters with "Notes", so code that compares
// paths as plain text would wrongly take it along.
class NoteOperationsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-made tree.
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Inner"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes 2"));
    }

    // The workspace is the temporary folder itself, which makes "Notes" and "Notes 2" siblings
    // inside it.
    void openWorkspace() { state->openWorkspace(Platform::FileURL::fromPath(folder.path())); }

    // The session record keys its entries by standardized path, so lookups must spell a path the
    // same way; another spelling would make a "does not contain" check pass for nothing.
    QString sessionPath(const QString& name) const { return url(name).standardized().path(); }

    // Plants a caret and a quick-open entry for files that need not be open, so a test can see
    // what an operation does to entries no open document stands behind.
    void rememberCarets(const QStringList& names)
    {
        state->updateSession([&](Editor::WorkspaceSession& session) {
            for (const QString& name : names) {
                session.remember(1, url(name));
                session.quickOpenRecents.append(sessionPath(name));
            }
        });
    }
};

} // namespace

TEST_F(NoteOperationsTest, RenamingAnOpenDirtyNoteRewritesItFollowsItAndMovesItsSessionEntries)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\nbody");
    MarkdownEngine::MarkdownEditorView view(MarkdownEngine::MarkdownEditorConfiguration::default_(), note->id());
    view.setText(note->text());
    state->editor().attach(&view);
    // "# Plan\nbody" is 11 characters long, so this is its end; the five characters of " more"
    // then bring the caret to 16.
    view.textView().setSelectedRange({11, 0});
    view.textView().insertText(" more");
    // Nothing in the test links the view to the note, so text and caret are copied over by hand,
    // as the host would do.
    note->setText(view.textView().text());
    note->setCaret(16);
    // Lets the text settle so that an autosave is waiting when the rename starts. The rename has
    // to use it up: fired later, it would be a write meant for a note that has moved.
    advance(AppState::textSettleDelay);
    ASSERT_TRUE(state->documentsController().hasAutosavePending(note->id()));
    const QString id = note->id();

    ASSERT_TRUE(state->rename(note->url(), "Goals"));
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Plan.md")));
    // Both changes arrive in the file together: the new first line and the " more" that had not
    // been saved yet.
    EXPECT_EQ(readFile(path("Notes/Goals.md")), "# Goals\nbody more");
    EXPECT_EQ(note->id(), id);
    EXPECT_EQ(note->url(), url("Notes/Goals.md"));
    EXPECT_EQ(note->text(), "# Goals\nbody more");
    EXPECT_FALSE(note->isDirty());
    EXPECT_EQ(note->caret(), 17); // moved on by the name's extra letter
    EXPECT_FALSE(state->documentsController().hasAutosavePending(id));
    // The attached editor gets the rewritten first line too. Left with the old text, it would hand
    // "# Plan" back at the next keystroke.
    EXPECT_EQ(view.textView().text(), note->text());
    EXPECT_EQ(view.textView().selectedRange(), (Platform::TextRange{17, 0}));

    // The entries move rather than being dropped and made anew: the old path is gone from both
    // lists, and the new one carries the caret 17 and the first place among the recents.
    const auto& session = state->session();
    EXPECT_FALSE(session.carets.contains(sessionPath("Notes/Plan.md")));
    EXPECT_EQ(session.caret(url("Notes/Goals.md")), 17);
    EXPECT_FALSE(session.quickOpenRecents.contains(sessionPath("Notes/Plan.md")));
    EXPECT_EQ(session.quickOpenRecents.value(0), sessionPath("Notes/Goals.md"));
    EXPECT_EQ(state->actions().fileURL, url("Notes/Goals.md"));
    EXPECT_EQ(state->workspace().selection(), url("Notes/Goals.md"));
}

TEST_F(NoteOperationsTest, RenamingAFolderSavesItsOpenNoteAndKeepsItsPlaceUnderTheNewName)
{
    writeFile(path("Notes 2/Other.md"), "Other");
    openWorkspace();
    auto* note = openNote("Notes/Inner/Plan.md", "# Plan\n");
    // Left dirty with no time advanced, so only the folder's rename can have brought this text to
    // disk.
    note->setText("# Plan\nunsaved");
    rememberCarets({"Notes 2/Other.md"});

    ASSERT_TRUE(state->rename(url("Notes"), "Archive"));
    state->linkMaintenance().finishMovesInFlight(); // a folder's rename lands when its journal is written
    EXPECT_FALSE(QFileInfo::exists(path("Notes")));
    EXPECT_EQ(readFile(path("Archive/Inner/Plan.md")), "# Plan\nunsaved");
    EXPECT_EQ(note->url(), url("Archive/Inner/Plan.md"));
    EXPECT_FALSE(note->isDirty());
    const auto& session = state->session();
    // The test planted no entry for this note, only for "Notes 2/Other.md"; the state recorded
    // this one itself, and it must be found under the folder's new name.
    EXPECT_TRUE(session.carets.contains(sessionPath("Archive/Inner/Plan.md")));
    EXPECT_FALSE(session.carets.contains(sessionPath("Notes/Inner/Plan.md")));
    // "Notes 2" begins with "Notes" but is not under it.
    EXPECT_TRUE(session.carets.contains(sessionPath("Notes 2/Other.md")));
    EXPECT_TRUE(session.quickOpenRecents.contains(sessionPath("Notes 2/Other.md")));
    EXPECT_EQ(readFile(path("Notes 2/Other.md")), "Other");
}

TEST_F(NoteOperationsTest, RenamesThatMustNotHappenChangeNothing)
{
    writeFile(path("Notes/Plan.md"), "# Plan\n");
    writeFile(path("Notes/Taken.md"), "taken");
    ASSERT_TRUE(QFile::link(path("Notes/Plan.md"), path("Notes/Alias.md")));
    // A folder of its own beside the workspace, so a link to it really leads out of the open tree.
    QTemporaryDir outside;
    writeFile(outside.filePath("Away.md"), "# Away\n");
    ASSERT_TRUE(QFile::link(outside.filePath("Away.md"), path("Notes/Away.md")));
    openWorkspace();

    struct Case {
        const char* item;
        const char* name;
        const char* inMessage;
    };
    // Four separate reasons to refuse: the name is taken, the name holds a slash, the item is a
    // link to another note in the folder, and the item is a link out of the folder.
    for (const Case& row :
         {Case{"Notes/Plan.md", "Taken", "An item named “Taken.md” already exists."},
          Case{"Notes/Plan.md", "a/b", "Choose a visible file or folder name"},
          Case{"Notes/Alias.md", "Renamed", "Alias.md"},
          Case{"Notes/Away.md", "Renamed", "“Away.md” is reached through a link that leads elsewhere"}}) {
        SCOPED_TRACE(row.item + QStringLiteral(" → ").toStdString() + row.name);
        // Cleared for each row; otherwise a refusal that raised no alert would pass on the one
        // before it.
        state->pendingAlert().setAlert(std::nullopt);
        EXPECT_FALSE(state->rename(url(row.item), row.name));
        ASSERT_TRUE(state->pendingAlert().alert().has_value());
        EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
        EXPECT_TRUE(state->pendingAlert().alert()->message->contains(row.inMessage)) << qPrintable(*state->pendingAlert().alert()->message);
    }
    // The rows share one tree, so these checks after the loop cover all four refusals: contents
    // unchanged, both links still links, and no file under the new name.
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\n");
    EXPECT_EQ(readFile(path("Notes/Taken.md")), "taken");
    EXPECT_TRUE(QFileInfo(path("Notes/Alias.md")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("Notes/Away.md")).isSymLink());
    EXPECT_EQ(readFile(outside.filePath("Away.md")), "# Away\n");
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Renamed.md")));
}

TEST_F(NoteOperationsTest, RenamingANoteThatIsNotOpenOrToItsOwnNameRewritesItsFirstLine)
{
    writeFile(path("Notes/Plan.md"), "# Old title\nbody");
    openWorkspace();

    // Renaming to the name it already has moves nothing but still brings the first line in step:
    // "# Old title" becomes "# Plan".
    ASSERT_TRUE(state->rename(url("Notes/Plan.md"), "Plan"));
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\nbody"); // in place

    ASSERT_TRUE(state->rename(url("Notes/Plan.md"), "Goal"));
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Plan.md")));
    EXPECT_EQ(readFile(path("Notes/Goal.md")), "# Goal\nbody");
    // The first line was rewritten on disk alone; a rename does not open the note.
    EXPECT_TRUE(state->documents().isEmpty());
}

// The writer holds a write of the note at its latch while the rename or
// delete runs; it is let go from another thread once the main thread waits for it.
TEST_F(NoteOperationsTest, RenameTakesOverAWriteOnItsWaySoTheOldFileNeverComesBack)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    // Held before the save starts, so the write cannot slip through before the rename is under
    // way.
    latch->hold();
    note->setText("# Plan\nfirst");
    ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
    // From here the write is known to be under way with the text "first". The edit that follows is
    // newer than what it carries, so the rename must wait for the write and then save the later
    // text itself.
    ASSERT_TRUE(latch->waitUntilEntered(1));
    note->setText("# Plan\nfirst and latest");

    // Has to be started before the rename. The main thread blocks inside it, waiting for the held
    // write, and could never open the latch itself.
    std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
    const bool renamed = state->rename(note->url(), "Goal");
    // Joined before any ASSERT: a fatal one returns at once, and destroying a thread that is still
    // joinable ends the whole process. That is why the result is kept in a variable until now.
    releaser.join();
    deliver();

    ASSERT_TRUE(renamed);
    // A write that outlived the rename would show here as a "Plan.md" made anew.
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Plan.md")));
    EXPECT_EQ(readFile(path("Notes/Goal.md")), "# Goal\nfirst and latest");
    EXPECT_EQ(note->savedText(), "# Goal\nfirst and latest");
    EXPECT_FALSE(note->isDirty());
    EXPECT_FALSE(state->documentsController().hasPendingWrite(note->id()));
}

TEST_F(NoteOperationsTest, DeletingACleanNoteTakesOverAWriteOnItsWay)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    latch->hold();
    note->setText("# Plan\ntyped");
    ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
    ASSERT_TRUE(latch->waitUntilEntered(1));
    note->setText("# Plan\n"); // typed back: clean, with a write still on its way
    // The dirty flag alone cannot tell that the note is at rest: it compares texts, while a write
    // of "typed" is still held. The delete must look for that write as well, or it would put the
    // file back afterwards.
    ASSERT_FALSE(note->isDirty());

    std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
    const bool deleted = state->delete_(url("Notes/Plan.md"));
    releaser.join();
    deliver();

    ASSERT_TRUE(deleted);
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Plan.md")));
    EXPECT_TRUE(state->documents().isEmpty());
    // Deleting moves the file to the user's trash, where it keeps its name, instead of erasing it.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
    EXPECT_TRUE(QDir(trash).entryList(QDir::Files).contains("Plan.md"));
}

TEST_F(NoteOperationsTest, ConflictingWriteOnItsWayStopsTheRename)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    latch->hold();
    note->setText("# Plan\nours");
    ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
    ASSERT_TRUE(latch->waitUntilEntered(1));
    // Changes the file after our write has set out but before the latch lets it go on, so the
    // write meets a text on disk that the note was not loaded from.
    writeElsewhere(path("Notes/Plan.md"), "# Plan\ntheirs");

    std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
    const bool renamed = state->rename(note->url(), "Goal");
    releaser.join();
    deliver();

    // The refusal has to leave both sides whole: their text in the file, the note at its old URL,
    // and the conflict waiting for the user's decision.
    EXPECT_FALSE(renamed);
    EXPECT_TRUE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\ntheirs");
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Goal.md")));
    EXPECT_EQ(note->url(), url("Notes/Plan.md"));
}

TEST_F(NoteOperationsTest, DeletingAFolderClosesWhatWasUnderItAndCleansTheSessionRecord)
{
    writeFile(path("Notes/a.md"), "a");
    writeFile(path("Notes/Inner/b.md"), "b");
    writeFile(path("Notes 2/c.md"), "c");
    openWorkspace();
    auto* note = state->open(url("Notes/Inner/b.md"), true);
    ASSERT_NE(note, nullptr);
    rememberCarets({"Notes/a.md", "Notes/Inner/b.md", "Notes 2/c.md"});
    // Points at a note that is not the open one, so it can only be cleared because its path lies
    // under the deleted folder, not because a document was closed.
    state->updateSession(
        [&](Editor::WorkspaceSession& session) { session.lastOpenedPath = sessionPath("Notes/a.md"); });

    ASSERT_TRUE(state->delete_(url("Notes")));
    EXPECT_FALSE(QFileInfo::exists(path("Notes")));
    EXPECT_TRUE(state->documents().isEmpty());
    EXPECT_FALSE(state->activeID().has_value());
    const auto& session = state->session();
    // Compares the whole list: both entries under "Notes" are gone, at either depth, and the one
    // in "Notes 2" survives.
    EXPECT_EQ(session.carets.keys(), QStringList{sessionPath("Notes 2/c.md")});
    EXPECT_EQ(session.quickOpenRecents, QStringList{sessionPath("Notes 2/c.md")});
    EXPECT_FALSE(session.lastOpenedPath.has_value());
}

TEST_F(NoteOperationsTest, TrashThatRefusesLeavesEverythingOpen)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    // The data folder cannot be made: a file stands where its parent should be.
    writeFile(path("blocker"), "");
    // The variable belongs to the whole process, so it is changed around this one call only and
    // put back before the checks, where a failure could not skip the restoring.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(path("blocker/share")));
    const bool deleted = state->delete_(url("Notes/Plan.md"));
    qputenv("XDG_DATA_HOME", dataHome);

    EXPECT_FALSE(deleted);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
    EXPECT_EQ(state->statusLine().message(), state->pendingAlert().alert()->message);
    // The note may be closed only once its file is really gone; closing it first would lose the
    // user's place when the trash refuses.
    EXPECT_EQ(state->documents(), QList<Kelvo::OpenDocument*>{note});
    EXPECT_EQ(state->activeID(), note->id());
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\n");
}

TEST_F(NoteOperationsTest, DocumentsUnderFindsOpenNotesThroughLinksAndDotSegments)
{
    writeFile(path("Notes/Inner/Plan.md"), "Plan");
    ASSERT_TRUE(QFile::link(path("Notes"), path("Link")));
    openWorkspace();
    auto* note = state->open(url("Notes/Inner/Plan.md"), true);
    ASSERT_NE(note, nullptr);

    struct Case {
        const char* spelling;
        bool found;
    };
    // "Link" leads to "Notes", so paths through it must find the note as well. The last row is the
    // start of "Notes/Inner/Plan.md" as text but names no folder above it, so it must find
    // nothing.
    for (const Case& row :
         {Case{"Link", true}, Case{"Link/Inner/Plan.md", true}, Case{"Notes 2/../Notes/Inner", true},
          Case{"Link/Inner/../Inner/Plan.md", true}, Case{"Notes 2", false}, Case{"Notes/Inner/Pl", false}}) {
        SCOPED_TRACE(row.spelling);
        // Joined as plain text, so the dot segments and the link are still in the path that is
        // asked about.
        EXPECT_EQ(state->documents(Platform::FileURL::fromPath(folder.path() + "/" + row.spelling)).size(),
                  row.found ? 1 : 0);
    }
}

TEST_F(NoteOperationsTest, DuplicatingADirtyNoteSavesItFirstAndOpensTheCopy)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    note->setText("# Plan\nlatest");

    // "latest" had not been saved, yet it ends up in both files, which shows that the original is
    // written before it is copied. The copy's first line takes the copy's name, and the copy
    // replaces the original as the one open document.
    auto* copy = state->duplicate(url("Notes/Plan.md"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\nlatest");
    EXPECT_EQ(readFile(path("Notes/Plan copy.md")), "# Plan copy\nlatest");
    EXPECT_EQ(state->documents(), QList<Kelvo::OpenDocument*>{copy});
    EXPECT_EQ(state->activeID(), copy->id());
    EXPECT_EQ(state->workspace().selection(), url("Notes/Plan copy.md"));
}

TEST_F(NoteOperationsTest, NewNoteAndFolderGoWhereTheSelectionIs)
{
    openWorkspace();
    // Each new item goes into the selected folder. "Ideas" is made in "Inner" and becomes the
    // selection, which is why the note made next lands in "Ideas".
    state->workspace().select(url("Notes/Inner"));
    const auto made = state->newFolder("Ideas");
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(QFileInfo(path("Notes/Inner/Ideas")).isDir());
    EXPECT_EQ(state->workspace().selection(), made);

    auto* note = state->newNote("");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->url(), url("Notes/Inner/Ideas/Untitled.md"));
    EXPECT_EQ(note->text(), "# Untitled\n\n");
    EXPECT_EQ(state->activeID(), note->id());

    // A slash would reach into another folder, so the name is refused: no URL comes back and the
    // user gets an alert.
    EXPECT_FALSE(state->newFolder("bad/name").has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
}

TEST_F(NoteOperationsTest, AFileNameFollowingTheFirstLineGoesThroughLinkMaintenance)
{
    openWorkspace();
    auto* note = openNote("Notes/Plan.md", "# Plan\n");
    note->setText("# Goal\n");
    // While an earlier maintenance error is pending, nothing may move: the
    // text is saved under the old name, and the user is told why.
    state->setReferenceMaintenanceError("The journal could not be written.");
    // Succeeds although the rename was refused: the result tells whether the text is safe, not
    // whether the name followed.
    EXPECT_TRUE(state->save(note, false));
    EXPECT_EQ(state->statusLine().message(),
              "“Plan.md” was saved under its old name, because it could not be renamed to "
              "“Goal.md”. The journal could not be written.");
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Goal\n");
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Goal.md")));
    EXPECT_FALSE(note->isDirty());

    state->setReferenceMaintenanceError(std::nullopt);
    // The note is clean by now and its text unchanged, yet this save still carries out the rename
    // that was held back, so a save must not stop early just because there is nothing to write.
    ASSERT_TRUE(state->save(note, false));
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Plan.md")));
    EXPECT_EQ(readFile(path("Notes/Goal.md")), "# Goal\n");
    EXPECT_EQ(note->url(), url("Notes/Goal.md"));
}

// A note that is a symbolic link inside the folder keeps its name when its
// first line changes: links to it would not follow it (the link pass
// rewrites no link), and the file it leads to keeps its own name anyway.
TEST_F(NoteOperationsTest, ANoteThatIsASymbolicLinkKeepsItsNameWhenItsFirstLineChanges)
{
    writeFile(path("Notes/Inner/Real.md"), "# Plan\n");
    ASSERT_TRUE(QFile::link(path("Notes/Inner/Real.md"), path("Notes/Plan.md")));
    // A link by name: were "Plan.md" renamed along with its first line, this would point at
    // nothing.
    writeFile(path("Notes/Home.md"), "See [[Plan]].\n");
    openWorkspace();
    auto* note = state->open(url("Notes/Plan.md"), true);
    ASSERT_NE(note, nullptr);
    note->setText("# Goal\n");
    ASSERT_TRUE(state->save(note, false));
    EXPECT_TRUE(QFileInfo(path("Notes/Plan.md")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path("Notes/Goal.md")));
    EXPECT_EQ(note->url(), url("Notes/Plan.md"));
    // The save goes through the link: the file behind it gets the new text, and "Plan.md" stays a
    // link instead of being replaced by a plain file.
    EXPECT_EQ(readFile(path("Notes/Inner/Real.md")), "# Goal\n");
    EXPECT_EQ(readFile(path("Notes/Home.md")), "See [[Plan]].\n") << "and the link still reaches it";
}
