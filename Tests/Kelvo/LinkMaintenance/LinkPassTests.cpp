#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>

#include <QtCore/QThread>
#include <QtGui/QUndoStack>

#include <atomic>

using namespace KelvoLinkTest;
using Editor::ReferenceUpdateCheckpoint;
namespace LinkJournal = Kelvo::LinkJournal;

namespace {

// A renamed note "A" (now "B") linked from Y; the pass has not run yet.
class LinkPassTest : public LinkMaintenanceTest {
protected:
    void SetUp() override
    {
        LinkMaintenanceTest::SetUp();
        put(QStringLiteral("A.md"), "# A\n");
        put(QStringLiteral("Y.md"), "See [[A]].\n");
        put(QStringLiteral("Z.md"), "Also [a](A.md).\n");
        openWorkspace();
        countIO();
        ASSERT_TRUE(move(QStringLiteral("A.md"), QStringLiteral("B.md")));
        // The rename's own workspace change asks again when its debounce
        // ends, which moves the pass 0.6 s further.
        advance(Kelvo::AppState::observationDebounce);
        ASSERT_FALSE(state->linkMaintenance().isLinkPassInFlight());
    }
    // The worker's and the pass's file access, counted.
    void countIO()
    {
        reads = 0;
        notesWritten = 0;
        auto& io = state->linkMaintenance().io();
        io = Editor::LinkMaintenanceWorker::IO::defaults();
        const auto read = io.read;
        io.read = [this, read](const Platform::FileURL& url) {
            ++reads;
            return read(url);
        };
    }
    // Lets a pass that started prepare its batch, without applying it.
    void prepareOnly()
    {
        for (int step = 0; step < 10 && !state->linkMaintenance().isLinkPassInFlight(); ++step)
            advance(0.1);
        ASSERT_TRUE(state->linkMaintenance().isLinkPassInFlight());
        (void)state->linkMaintenance().worker().cachedCount();
    }
    // Lets the workspace change of an opening ask for its pass (dropping
    // one that started meanwhile) before a test starts one.
    void quiet()
    {
        advance(Kelvo::AppState::observationDebounce);
        (void)state->linkMaintenance().worker().cachedCount();
        QCoreApplication::sendPostedEvents();
    }
    void restartWith(const QList<ReferenceUpdateCheckpoint>& checkpoints)
    {
        for (const auto& checkpoint : checkpoints)
            ASSERT_TRUE(state->linkMaintenance().appendLinkCheckpoint(checkpoint));
        make(false);
        openWorkspace();
        countIO();
    }

    int reads = 0;
};

TEST_F(LinkPassTest, SchedulingDebouncesAndDoesNothingWithoutPendingWork)
{
    advance(0.3);
    state->linkMaintenance().scheduleLinkMaintenance(Kelvo::AppState::observationDebounce);
    advance(0.5);
    EXPECT_EQ(reads, 0) << "postponed by the second request";
    advance(0.1);
    settle();
    EXPECT_EQ(state->linkMaintenance().lastReferenceReadCount(), 3) << "Y, Z and B itself";
    EXPECT_EQ(reads, 5) << "and Y and Z again just before they are written";
    EXPECT_EQ(notesWritten, 2);
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n"));
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](B.md).\n"));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
    EXPECT_EQ(state->otherNotesSaved(), 1);
    EXPECT_FALSE(logExists());

    state->linkMaintenance().scheduleLinkMaintenance(Kelvo::AppState::observationDebounce);
    EXPECT_FALSE(state->linkMaintenance().isLinkMaintenanceRunning()) << "no pending relocation, no task";
}

TEST_F(LinkPassTest, AMoveWhilePreparingDropsTheBatch)
{
    prepareOnly();
    ASSERT_TRUE(move(QStringLiteral("Z.md"), QStringLiteral("Z2.md")));
    QCoreApplication::sendPostedEvents(); // the stale batch comes back
    EXPECT_EQ(notesWritten, 0);
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[A]].\n"));
    runPass();
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n"));
    EXPECT_EQ(text(QStringLiteral("Z2.md")), QStringLiteral("Also [a](B.md).\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
}

TEST_F(LinkPassTest, ACheckpointLeftByACrashIsJudgedByTheFileDigest)
{
    const QByteArray old = "See [[A]].\n";
    const QByteArray rewritten = "See [[B]].\n";
    const auto& operation = state->linkMaintenance().pendingLinkRelocations()[0];
    const QList<Editor::LinkMaintenanceReceipt> receipts{{operation.id, noteURL(QStringLiteral("Y.md")).path()}};
    const auto begun
        = ReferenceUpdateCheckpoint::make(noteURL(QStringLiteral("Y.md")), old, rewritten, receipts, false);
    const struct {
        const char* name;
        QByteArray onDisk;
        int yWrites; // besides Z's
        bool leftPending;
    } rows[] = {
        {"equal to after: the rewrite landed", rewritten, 0, false},
        {"equal to before: it never landed", old, 1, false},
        {"neither: changed by something else", "See [[A]] and more.\n", 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(notePath({})).removeRecursively();
        QFile::remove(LinkJournal::journalURL(root()).path());
        QFile::remove(LinkJournal::logURL(LinkJournal::journalURL(root())).path());
        SetUp();
        put(QStringLiteral("Y.md"), row.onDisk);
        auto checkpoint = begun;
        checkpoint.receipts
            = {{state->linkMaintenance().pendingLinkRelocations()[0].id, noteURL(QStringLiteral("Y.md")).path()}};
        restartWith({checkpoint});
        ASSERT_EQ(state->linkMaintenance().referenceUpdateRecovery().size(), 1);

        runPass();
        EXPECT_EQ(notesWritten, 1 + row.yWrites);
        EXPECT_EQ(text(QStringLiteral("Y.md")).toUtf8(), row.leftPending ? row.onDisk : rewritten);
        EXPECT_EQ(state->statusLine().pendingReferenceFiles(), row.leftPending ? 1 : 0);
        EXPECT_EQ(state->linkMaintenance().referenceUpdateRecovery().size(), row.leftPending ? 1 : 0);
        EXPECT_EQ(logExists(), row.leftPending);
        if (row.leftPending) {
            runPass();
            EXPECT_EQ(text(QStringLiteral("Y.md")).toUtf8(), row.onDisk) << "left alone by every pass";
        }
    }
}

TEST_F(LinkPassTest, AFileChangedAfterTheReadIsNeverWritten)
{
    prepareOnly();
    KelvoStateTest::writeElsewhere(notePath(QStringLiteral("Y.md")), "Rewritten elsewhere [[A]].\n");
    settle();
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("Rewritten elsewhere [[A]].\n"));
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](B.md).\n"));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1);

    state->linkMaintenance().scheduleLinkMaintenance(Kelvo::AppState::observationDebounce);
    runPass();
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("Rewritten elsewhere [[B]].\n")) << "a later pass takes it";
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
}

TEST_F(LinkPassTest, ADirtyOpenNoteGetsOneUndoableChangeAndStaysDirty)
{
    state->settings().setAutoSave(false);
    Kelvo::OpenDocument* note = state->open(noteURL(QStringLiteral("Y.md")), true);
    ASSERT_TRUE(note);
    MarkdownEngine::MarkdownEditorView view(MarkdownEngine::MarkdownEditorConfiguration::default_(), note->id());
    view.setText(note->text());
    state->editor().attach(&view);
    view.textView().insertText(QStringLiteral("Draft: "));
    note->setText(view.textView().text());
    note->setCaret(QStringLiteral("Draft: ").size());
    ASSERT_EQ(note->text(), QStringLiteral("Draft: See [[A]].\n"));
    const int undoSteps = view.textView().undoStack()->count();

    // Composing: skipped and tried again.
    view.textView().beginInputTransaction();
    runPass();
    EXPECT_EQ(note->text(), QStringLiteral("Draft: See [[A]].\n"));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1);
    view.textView().endInputTransaction();

    state->linkMaintenance().scheduleLinkMaintenance(Kelvo::AppState::observationDebounce);
    runPass();
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n")) << "the disk gets the saved text rewritten";
    EXPECT_EQ(note->savedText(), QStringLiteral("See [[B]].\n"));
    EXPECT_EQ(note->text(), QStringLiteral("Draft: See [[B]].\n"));
    EXPECT_EQ(view.textView().text(), note->text());
    EXPECT_TRUE(note->isDirty());
    EXPECT_EQ(note->caret(), QStringLiteral("Draft: ").size());
    EXPECT_EQ(view.textView().undoStack()->count(), undoSteps + 1);
    view.textView().undo();
    EXPECT_EQ(view.textView().text(), QStringLiteral("Draft: See [[A]].\n"));
    state->editor().attach(nullptr);
}

// Notes whose lines end in CR LF keep them through a pass, open or not; an
// open one holding lines typed since it was read is rewritten and stays clean.
TEST_F(LinkPassTest, NotesKeepTheirCarriageReturnsThroughThePass)
{
    put(QStringLiteral("Y.md"), "# Y\r\nSee [[A]].\r\n");
    put(QStringLiteral("Z.md"), "Also [a](A.md).\r\n");
    Kelvo::OpenDocument* note = state->open(noteURL(QStringLiteral("Y.md")), true);
    ASSERT_TRUE(note);
    note->setText(note->text() + QStringLiteral("typed\n"));
    ASSERT_TRUE(state->documentsController().save(note, false));
    runPass();
    EXPECT_EQ(bytes(QStringLiteral("Y.md")), "# Y\r\nSee [[B]].\r\ntyped\r\n");
    EXPECT_EQ(bytes(QStringLiteral("Z.md")), "Also [a](B.md).\r\n");
    EXPECT_EQ(note->text(), QStringLiteral("# Y\r\nSee [[B]].\r\ntyped\n"));
    EXPECT_FALSE(note->isDirty());
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
}

// A UTF-8 note with one damaged byte is no Latin-1 note: a rename's pass
// leaves it byte for byte, while a real Latin-1 note is still rewritten.
TEST_F(LinkMaintenanceTest, ARenameLeavesANoteOfDamagedUtf8ByteForByte)
{
    const QByteArray damaged("# Mixed\n\ncaf\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD [[A]] bad: \xFF here\n");
    put(QStringLiteral("A.md"), "# A\n");
    put(QStringLiteral("Mixed.md"), damaged);
    put(QStringLiteral("Legacy.md"), "caf\xE9 [[A]]\n");
    put(QStringLiteral("Y.md"), "See [[A]].\n");
    openWorkspace();
    ASSERT_TRUE(move(QStringLiteral("A.md"), QStringLiteral("B.md")));
    runPass();
    EXPECT_EQ(bytes(QStringLiteral("Mixed.md")), damaged);
    EXPECT_EQ(bytes(QStringLiteral("Legacy.md")), "caf\xC3\xA9 [[B]]\n");
    EXPECT_EQ(bytes(QStringLiteral("Y.md")), "See [[B]].\n");
}

TEST_F(LinkPassTest, AnOpenNoteEditedAfterTheReadIsSkipped)
{
    state->settings().setAutoSave(false);
    Kelvo::OpenDocument* note = state->open(noteURL(QStringLiteral("Y.md")), true);
    ASSERT_TRUE(note);
    quiet();
    prepareOnly();
    note->setText(QStringLiteral("See [[A]]. Typed meanwhile.\n"));
    settle();
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[A]].\n"));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1);
}

TEST_F(LinkPassTest, ANoteBegunWithItsRunAndEditedBeforeItsWriteIsLeftForALaterPass)
{
    state->settings().setAutoSave(false);
    Kelvo::OpenDocument* note = state->open(noteURL(QStringLiteral("Z.md")), true);
    ASSERT_TRUE(note);
    quiet();
    prepareOnly();
    // One run logs the opening lines of Y and Z; Y is written on the first turn.
    for (int turn = 0; turn < 5 && notesWritten == 0; ++turn) {
        QCoreApplication::sendPostedEvents();
        (void)state->linkMaintenance().waitForLinkWrites(); // a closed note is written off the main thread
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n"));
    ASSERT_TRUE(state->linkMaintenance().referenceUpdateRecovery().contains(noteURL(QStringLiteral("Z.md")).path()))
        << "Z begun with Y";
    note->setText(QStringLiteral("Also [a](A.md). Typed.\n"));
    settle();
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](A.md).\n"));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1);
    EXPECT_TRUE(state->linkMaintenance().referenceUpdateRecovery().isEmpty()) << "its closing line says: not written";
    EXPECT_FALSE(logExists());

    // Saved elsewhere with other text, then a restart: the note is ordinary
    // pending work, not a begun rewrite whose digests no longer match.
    make(false);
    KelvoStateTest::writeElsewhere(notePath(QStringLiteral("Z.md")), "Also [a](A.md). Typed.\n");
    openWorkspace();
    countIO();
    runPass();
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](B.md). Typed.\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
}

TEST_F(LinkPassTest, AJournalFailureAtTheEndKeepsTheLogAndRefusesMoves)
{
    // Every atomic write after the first note's (the journal's) fails.
    afterNoteWrite
        = [](const Editor::MarkdownFile&) { Platform::FileSystem::setInjectedWriteFault({.failBeforeRename = true}); };
    runPass();
    Platform::FileSystem::setInjectedWriteFault({});
    EXPECT_TRUE(state->referenceMaintenanceError());
    EXPECT_TRUE(logExists());
    EXPECT_FALSE(move(QStringLiteral("Z.md"), QStringLiteral("Z2.md")));
    EXPECT_TRUE(exists(QStringLiteral("Z.md")));
}

} // namespace

namespace {

TEST_F(LinkPassTest, QuittingStopsAPassMidwayAndTheNextLaunchFinishesIt)
{
    prepareOnly();
    // The batch arrives and notes are applied one per turn of the event
    // loop, until the first is written.
    for (int turn = 0; turn < 5 && notesWritten == 0; ++turn) {
        QCoreApplication::sendPostedEvents();
        (void)state->linkMaintenance().waitForLinkWrites(); // a closed note is written off the main thread
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_TRUE(state->linkMaintenance().isApplyingReferenceUpdates());
    const int written = notesWritten;
    ASSERT_EQ(written, 1);
    const bool yFirst = text(QStringLiteral("Y.md")) == QStringLiteral("See [[B]].\n");

    ASSERT_TRUE(state->prepareToTerminate());
    EXPECT_FALSE(state->linkMaintenance().isApplyingReferenceUpdates());
    EXPECT_FALSE(state->linkMaintenance().isLinkMaintenanceRunning()) << "nothing left for the quit to wait for";
    QCoreApplication::sendPostedEvents(); // the next note's turn finds the pass stopped
    EXPECT_EQ(notesWritten, written);
    const auto journal = LinkJournal::decode(journalBytes());
    ASSERT_TRUE(journal && journal->operations.size() == 1);
    const auto& remaining = journal->operations[0].remaining;
    EXPECT_NE(remaining.contains(noteURL(QStringLiteral("Y.md")).path()), yFirst)
        << "the note written is journaled as done";
    EXPECT_TRUE(remaining.contains(noteURL(yFirst ? QStringLiteral("Z.md") : QStringLiteral("Y.md")).path()));

    make(false); // the next launch
    openWorkspace();
    countIO();
    runPass();
    EXPECT_EQ(notesWritten, 1) << "only the note left over";
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n"));
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](B.md).\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
}

} // namespace

namespace {

// A log that cannot be appended to or removed (here a folder stands in its
// place) is said in the status line with the system's own reason, and the
// notes stay pending; the removal's error is that reason too, not a
// permission error whatever happened.
TEST_F(LinkPassTest, ALogThatCannotBeWrittenOrRemovedSaysWhy)
{
    const QString log = LinkJournal::logURL(LinkJournal::journalURL(root())).path();
    QFile::remove(log);
    ASSERT_TRUE(QDir().mkpath(log + u"/inside"_qs));
    runPass();
    const QString reason = u"“"_qs + Platform::FileURL(log).lastPathComponent() + u"” is a folder."_qs;
    EXPECT_EQ(state->statusLine().messageText().toStdString(),
              (u"Links in other notes were not updated: "_qs + reason).toStdString());
    EXPECT_EQ(state->referenceMaintenanceError().value_or(QString()).toStdString(), reason.toStdString());
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[A]].\n")) << "nothing written without its line";
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 2);
}

} // namespace

namespace {

// A closed note is read, checked and written off the main thread, so that a
// slow disk holds up no key; the main thread keeps the books in between.
TEST_F(LinkPassTest, NotesNoEditorShowsAreCheckedAndWrittenOffTheMainThread)
{
    std::atomic<int> onMain = 0;
    const QThread* main = QCoreApplication::instance()->thread();
    afterNoteWrite = [&](const Editor::MarkdownFile&) {
        if (QThread::currentThread() == main)
            ++onMain;
    };
    auto& io = state->linkMaintenance().io();
    const auto read = io.read;
    io.read = [&, read](const Platform::FileURL& url) {
        if (QThread::currentThread() == main)
            ++onMain;
        return read(url);
    };
    // The pass's end too: its log closed, the journal replaced, the log
    // removed (the rename's own commit landed first).
    ASSERT_TRUE(state->linkMaintenance().waitForLinkWrites());
    const QString journal = LinkJournal::journalURL(root()).path();
    std::atomic<int> journalWrites = 0;
    Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL& url) {
        if (url.path() != journal)
            return;
        ++journalWrites;
        if (QThread::currentThread() == main)
            ++onMain;
    }});
    runPass();
    Platform::FileSystem::setInjectedWriteFault({});
    EXPECT_EQ(text(QStringLiteral("Y.md")), QStringLiteral("See [[B]].\n"));
    EXPECT_EQ(text(QStringLiteral("Z.md")), QStringLiteral("Also [a](B.md).\n"));
    EXPECT_EQ(notesWritten, 2);
    EXPECT_EQ(journalWrites, 1);
    EXPECT_EQ(onMain, 0) << "a read or a write of a closed note, or the journal, on the main thread";
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_FALSE(logExists());
}

} // namespace
