// What a save tells the user and what it refuses to write over: alerts in
// whole sentences naming the note, a rename that fails, and another
// program's write landing while the save is on its way.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <QtCore/QDir>

#include <sys/stat.h>

using namespace KelvoStateTest;

namespace {

// The safe write refuses every file named `refusedName`, as a full disk would.
class SavingTest : public AppStateTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        environment.writeStep
            = [this, inner = environment.writeStep](const Editor::MarkdownFile& file, const QString& text,
                                                    const std::optional<Platform::FileIdentity>& unchangedSince)
            -> Kelvo::NoteWriter::StepResult {
            if (file.displayName() == refusedName)
                return std::unexpected(Editor::MarkdownFileError::fromSystem(
                    Platform::FileSystemError::fromErrno(ENOSPC, file.url().path())));
            return inner(file, text, unchangedSince);
        };
    }
    void TearDown() override { Platform::FileSystem::setInjectedWriteFault({}); }

    QString refusedName;
};

} // namespace

TEST_F(SavingTest, FailedSavesAreToldInWholeSentencesNamingTheNote)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString message;
    };
    const Case cases[] = {
        {"disk full", [this] { diskFull = true; }, "There isn’t enough space to save the file “Plan.md”."},
        {"read-only note", [this] { ::chmod(QFile::encodeName(path("Plan.md")).constData(), 0444); },
         "The note “Plan.md” is read-only."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QFile::remove(path("Plan.md"));
        diskFull = false;
        state->pendingAlert().setAlert(std::nullopt);
        auto* note = openNote("Plan.md", "Plan\nold");
        row.spoil();
        note->setText("Plan\nnew");
        runAutosave();
        deliver();
        ASSERT_TRUE(state->pendingAlert().alert().has_value());
        EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Save Document");
        EXPECT_EQ(state->pendingAlert().alert()->message, row.message);
        // The synchronous save says the same.
        state->pendingAlert().setAlert(std::nullopt);
        EXPECT_FALSE(state->save(note, true));
        EXPECT_EQ(state->pendingAlert().alert()->message, row.message);
        EXPECT_EQ(readFile(path("Plan.md")), "Plan\nold");
        ::chmod(QFile::encodeName(path("Plan.md")).constData(), 0644);
        diskFull = false;
        state->close(note);
    }
}

// The file cannot take the name its first line asks for: the text is saved
// under the old name, and the user is told why.
TEST_F(SavingTest, ARenameThatFailsStillSavesTheTextUnderTheOldName)
{
    QDir().mkpath(path("Notes"));
    writeFile(path("Notes/Old.md"), "# Old\nbody");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/Old.md"), true);
    ASSERT_NE(note, nullptr);
    refusedName = "New.md";
    note->setText("# New\nbody, edited");

    ASSERT_TRUE(state->documentsController().saveActive());
    EXPECT_EQ(readFile(path("Notes/Old.md")), "# New\nbody, edited");
    EXPECT_FALSE(QFile::exists(path("Notes/New.md")));
    EXPECT_EQ(note->url().path(), path("Notes/Old.md"));
    EXPECT_FALSE(note->isDirty());
    const QString told = "“Old.md” was saved under its old name, because it could not be renamed to “New.md”. "
                         "There isn’t enough space to save the file “New.md”.";
    EXPECT_EQ(state->statusLine().message(), told);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
    EXPECT_EQ(state->pendingAlert().alert()->message, told);

    // Once the disk takes it, the name follows the first line again.
    refusedName.clear();
    state->pendingAlert().setAlert(std::nullopt);
    note->setText(note->text() + "\nmore");
    ASSERT_TRUE(state->documentsController().saveActive());
    EXPECT_EQ(readFile(path("Notes/New.md")), "# New\nbody, edited\nmore");
    EXPECT_FALSE(QFile::exists(path("Notes/Old.md")));
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

// Another program writes the note between the save's check and its
// replacement (the injected hook runs right before the rename): the save
// renames nothing and raises the conflict, for the background writer and
// for the synchronous save alike.
TEST_F(SavingTest, AnOutsideWriteDuringTheSaveRaisesTheConflict)
{
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "background" : "synchronous");
        state->pendingConflict().setConflict(std::nullopt);
        QFile::remove(path("Plan.md"));
        auto* note = openNote("Plan.md", "Plan\nsaved");
        note->setText("Plan\nmine");
        bool written = false;
        Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL& file) {
            if (!std::exchange(written, true))
                writeFile(file.path(), "Plan\ntheirs");
        }});
        if (background) {
            ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
            deliver();
        } else {
            EXPECT_FALSE(state->save(note, false));
        }
        Platform::FileSystem::setInjectedWriteFault({});
        EXPECT_EQ(readFile(path("Plan.md")), "Plan\ntheirs");
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(state->pendingConflict().conflict()->otherText, "Plan\ntheirs");
        EXPECT_TRUE(note->isDirty());
        EXPECT_EQ(note->text(), "Plan\nmine");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Plan.md"});
        state->detach(note);
    }
}

// Another program replaces the note right after our save renamed it into
// place (a sync client, a folder sync wide): its version is never taken for
// ours, so the next save meets it and raises the conflict instead of
// writing over it. A save that nothing follows is recorded as ours.
TEST_F(SavingTest, AWriteLandingJustAfterTheSaveIsNeverTakenForOurs)
{
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "background" : "synchronous");
        state->pendingConflict().setConflict(std::nullopt);
        QFile::remove(path("Plan.md"));
        auto* note = openNote("Plan.md", "Plan\nsaved");
        note->setText("Plan\nmine");
        Platform::FileSystem::setInjectedWriteFault({.afterReplacing = [&](const Platform::FileURL& file) {
            Platform::FileSystem::setInjectedWriteFault({});
            writeFile(path("other"), "Plan\ntheirs");
            ASSERT_EQ(::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(file.path()).constData()),
                      0);
        }});
        if (background) {
            ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
            deliver();
        } else {
            EXPECT_TRUE(state->save(note, false));
        }
        Platform::FileSystem::setInjectedWriteFault({});
        ASSERT_EQ(readFile(path("Plan.md")), "Plan\ntheirs");
        EXPECT_NE(note->diskIdentity(), Editor::MarkdownFile(url("Plan.md")).diskIdentity());

        note->setText("Plan\nmine, again");
        if (background) {
            ASSERT_TRUE(state->documentsController().saveInBackground(note, false));
            deliver();
        } else {
            EXPECT_FALSE(state->save(note, false));
        }
        EXPECT_EQ(readFile(path("Plan.md")), "Plan\ntheirs");
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(state->pendingConflict().conflict()->otherText, "Plan\ntheirs");
        state->detach(note);
    }

    state->pendingConflict().setConflict(std::nullopt);
    QFile::remove(path("Plan.md"));
    auto* note = openNote("Plan.md", "Plan\nsaved");
    note->setText("Plan\nmine");
    ASSERT_TRUE(state->save(note, false));
    EXPECT_EQ(note->diskIdentity(), Editor::MarkdownFile(url("Plan.md")).diskIdentity());
}

namespace {

// A note whose file is renamed or written under another name (its first line
// names it anew, Save As, a move) keeps as its identity only that of the
// bytes Kelvo wrote or the file it renamed: a file swapped in right after
// the write is never taken for ours, and nothing of it is written over.
TEST_F(SavingTest, ARenamedOrMovedNoteKeepsOnlyTheIdentityOfItsOwnBytes)
{
    struct Case {
        const char* name;
        bool swapped; // another program's file lands right after our write
        std::function<void(Kelvo::OpenDocument*)> operation;
    };
    const Case cases[] = {
        {"first line", false, [&](auto* note) {
             note->setText("Ideas\nmine");
             EXPECT_TRUE(state->save(note, false));
         }},
        {"first line, swapped", true, [&](auto* note) {
             note->setText("Ideas\nmine");
             (void)state->save(note, false);
         }},
        {"save as", false, [&](auto* note) { EXPECT_TRUE(state->documentsController().saveAs(note, url("Copy.md"))); }},
        {"save as, swapped", true, [&](auto* note) { (void)state->documentsController().saveAs(note, url("Copy.md")); }},
        {"move", false, [&](auto* note) {
             EXPECT_TRUE(state->move(note->url(), url("Days")));
             state->linkMaintenance().finishMovesInFlight();
         }},
    };
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (Kelvo::OpenDocument* open : QList(state->documents()))
            state->detach(open);
        state->pendingConflict().setConflict(std::nullopt);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path() + "/Days");
        auto* note = openNote("Plan.md", "Plan\nsaved");
        std::optional<QString> swappedAt;
        if (row.swapped)
            Platform::FileSystem::setInjectedWriteFault({.afterReplacing = [&](const Platform::FileURL& file) {
                // Only the note's own write: the move journal and the link log
                // go through the same layer, some of them on the write queue.
                if (!file.path().startsWith(folder.path() + u'/') || !file.path().endsWith(u".md"))
                    return;
                Platform::FileSystem::setInjectedWriteFault({});
                swappedAt = file.path();
                writeFile(path("other"), "theirs\n");
                ASSERT_EQ(
                    ::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(file.path()).constData()),
                    0);
            }});
        row.operation(note);
        Platform::FileSystem::setInjectedWriteFault({});
        if (!row.swapped) {
            EXPECT_TRUE(note->diskIdentity().has_value());
            EXPECT_EQ(note->diskIdentity(), Editor::MarkdownFile(note->url()).diskIdentity());
            continue;
        }
        ASSERT_TRUE(swappedAt.has_value());
        // Theirs stands where it landed, or where the note's rename took it
        // before the move was undone, whole and never taken for ours.
        QStringList holding;
        for (const char* name : {"Plan.md", "Ideas.md", "Copy.md"})
            if (QFile::exists(path(name)) && readFile(path(name)) == "theirs\n") {
                holding << name;
                EXPECT_NE(note->diskIdentity(), Editor::MarkdownFile(url(name)).diskIdentity()) << qPrintable(name);
            }
        EXPECT_EQ(holding.size(), 1) << qPrintable(holding.join(u' '));
    }
}

} // namespace
