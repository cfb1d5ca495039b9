/*
 * Exercises moving notes and folders while the links to and from them are kept right. A move is
 * first recorded in a journal, then carried out, then committed, and a later pass rewrites the
 * links in other notes; a moved note whose text is handed over gets its own links rewritten as
 * part of the move, under lines in a separate log. The tests hold, fail or watch the writes at
 * chosen points and then compare the notes on disk, the journal, the log and the pending
 * relocations. Journal commits and log lines land on a queue, so the tests wait for link writes
 * before reading them.
 */
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

#include <mutex>

using namespace KelvoLinkTest;
using Editor::MarkdownFileError;
namespace LinkJournal = Kelvo::LinkJournal;

namespace {

// Adds to the shared fixture a reader for the checkpoint log and a ready-made error for callbacks
// that must fail.
class LinkMoveTest : public LinkMaintenanceTest {
protected:
    // The log once the lines queued for it have landed.
    QList<QByteArray> logLines() const
    {
        // Without this wait the file could be read while lines are still queued, and the counts
        // below would depend on timing.
        EXPECT_TRUE(state->linkMaintenance().waitForLinkWrites());
        QFile file(LinkJournal::logURL(LinkJournal::journalURL(root())).path());
        // A missing log reads as no lines, so a test that asserts two lines fails there instead of
        // indexing into an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        // Each line ends in a newline, so splitting "a\nb\n" gives "a", "b" and an empty piece;
        // dropping the empty pieces leaves one entry per checkpoint.
        lines.removeAll(QByteArray());
        return lines;
    }
    // The text ends up in the error as the thing that could not be written, so a test can tell
    // which of its callbacks failed.
    std::expected<void, MarkdownFileError> failing(const QString& why)
    {
        return std::unexpected(MarkdownFileError::notWritable(why));
    }
};

TEST_F(LinkMoveTest, AFolderMoveIsJournaledCommittedAndItsLinksFollowInThePass)
{
    put(QStringLiteral("Projects/Plan.md"), "# Plan\n");
    put(QStringLiteral("Index.md"), "See [plan](Projects/Plan.md) and [[Projects/Plan]].\n");
    put(QStringLiteral("Archive/.keep"), "");
    openWorkspace();

    // Only the journal that guards the move is written on the main thread,
    // before the move; its commit follows on the queue of link writes.
    const QThread* main = QCoreApplication::instance()->thread();
    const QString journal = LinkJournal::journalURL(root()).path();
    // Each journal write appends three values: whether it ran on the main thread, whether the
    // folder was already at its new place, and whether the operation about to be saved has its
    // notes listed.
    QList<bool> journalWrites; // on the main thread, and the item moved already
    // The hook runs on the main thread for the first write and on the queue's thread for the
    // commit, and both append to the same list.
    std::mutex journalWritesLock;
    // The hook fires for other replaced files too, so it filters by path. At this moment the new
    // contents exist only in the temporary file beside the journal, which is why that file is
    // decoded and not the journal itself.
    Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL& url) {
        if (url.path() != journal)
            return;
        std::lock_guard lock(journalWritesLock);
        journalWrites.append(QThread::currentThread() == main);
        journalWrites.append(exists(QStringLiteral("Archive/Projects")));
        // What is about to replace the journal: the move alone on the main
        // thread, its notes with the commit.
        const auto waiting = Platform::FileSystem::leftoverTemporaries(url);
        // With no temporary waiting, value(0) gives a default URL instead of reading past the end,
        // and the size check below then records false.
        QFile temporary(waiting.value(0).path());
        const auto contents = LinkJournal::decode(temporary.open(QIODevice::ReadOnly) ? temporary.readAll() : "");
        journalWrites.append(waiting.size() == 1 && contents && contents->operations.size() == 1
                             && contents->operations[0].listed);
    }});
    const auto rewrite = move(QStringLiteral("Projects"), QStringLiteral("Archive/Projects"));
    // The commit must land while the hook is still installed; clearing the fault first could lose
    // the second group of three values.
    ASSERT_TRUE(state->linkMaintenance().waitForLinkWrites());
    Platform::FileSystem::setInjectedWriteFault({});
    ASSERT_TRUE(rewrite) << qPrintable(rewrite.error().localizedDescription());
    // The first three values are the guarding write: main thread, folder not moved, notes not
    // listed. The last three are the commit: another thread, folder moved, notes listed.
    EXPECT_EQ(journalWrites, (QList<bool>{true, false, false, false, true, true}));
    EXPECT_EQ(*rewrite, Editor::WorkspaceLinks::Rewrite{});
    // No pass has run yet, so the operation stays pending although it is committed; the journal on
    // disk must hold the same list as memory, or a restart would resume from something else.
    ASSERT_EQ(state->linkMaintenance().pendingLinkRelocations().size(), 1);
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations()[0].committed);
    EXPECT_EQ(LinkJournal::decode(journalBytes())->operations, state->linkMaintenance().pendingLinkRelocations());
    EXPECT_FALSE(logExists()) << "no note was rewritten in place";
    // Both Markdown notes count: Index.md, which links to the moved note, and Plan.md, which moved
    // itself.
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 2);

    runPass();
    EXPECT_EQ(text(QStringLiteral("Index.md")),
              QStringLiteral("See [plan](Archive/Projects/Plan.md) and [[Archive/Projects/Plan.md]].\n"))
        << "a wiki link by path without extension follows the note";
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_EQ(LinkJournal::decode(journalBytes())->operations.size(), 0) << "kept, empty";
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
}

TEST_F(LinkMoveTest, AMovedNoteTakesItsOlderPendingUpdatesAlongUnderACheckpoint)
{
    // A swap of names: applied twice, the older rename would turn Y's new
    // [[A]] (once B) into [[C]].
    put(QStringLiteral("A.md"), "# A\n");
    put(QStringLiteral("B.md"), "# B\n");
    put(QStringLiteral("Y.md"), "\xEF\xBB\xBFLinks [[A]] and [[B]] and [up](A.md).\n");
    put(QStringLiteral("Sub/.keep"), "");
    openWorkspace();
    // Two renames are left pending on purpose: A to C, then B to A. Y still has the old names, so
    // [[A]] must become [[C]] and [[B]] must become [[A]], each exactly once and in that order.
    ASSERT_TRUE(move(QStringLiteral("A.md"), QStringLiteral("C.md")));
    ASSERT_TRUE(move(QStringLiteral("B.md"), QStringLiteral("A.md")));
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 3) << "Y, C and A";

    // The text handed over has no byte-order mark, as an editor would hold it, while the file on
    // disk starts with one; the bytes compared below show that the mark survives the rewrite.
    const QString yText = QStringLiteral("Links [[A]] and [[B]] and [up](A.md).\n");
    const auto rewrite = move(QStringLiteral("Y.md"), QStringLiteral("Sub/Y.md"), yText);
    ASSERT_TRUE(rewrite) << qPrintable(rewrite.error().localizedDescription());
    const QString expected = QStringLiteral("Links [[C]] and [[A]] and [up](../C.md).\n");
    EXPECT_EQ(rewrite->text, expected);
    EXPECT_EQ(rewrite->preceding.size(), 2);
    // The full stop sits at offset 36 in the old text. Only the last link changes length, from
    // A.md to ../C.md, which is three characters more, so the caret must land at 39.
    EXPECT_EQ(rewrite->caret(yText.lastIndexOf(u'.')), expected.lastIndexOf(u'.')) << "a caret maps through all three";
    const QByteArray bom = "\xEF\xBB\xBF";
    EXPECT_EQ(bytes(QStringLiteral("Sub/Y.md")), bom + expected.toUtf8());

    const auto lines = logLines();
    // One line opens the checkpoint before the note is written and one closes it afterwards.
    ASSERT_EQ(lines.size(), 2);
    const auto begun = Editor::ReferenceUpdateCheckpoint::fromJson(QJsonDocument::fromJson(lines[0]).object());
    ASSERT_TRUE(begun);
    EXPECT_FALSE(begun->completed);
    EXPECT_EQ(begun->receipts.size(), 3) << "two older updates and its own";
    QFile written(notePath(QStringLiteral("Sub/Y.md")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The digest covers the raw bytes of the file. Taken from the decoded text it would miss the
    // mark, and a restart could not recognise the finished rewrite.
    EXPECT_EQ(begun->after, Editor::ReferenceUpdateCheckpoint::digest(written.readAll())) << "byte-order mark included";
    EXPECT_TRUE(state->linkMaintenance().referenceUpdateRecovery().isEmpty());
    // The first two operations are the older renames. Y has to be gone from what they still owe,
    // or the next pass would apply them to it again.
    for (const auto& operation : state->linkMaintenance().pendingLinkRelocations().first(2))
        EXPECT_FALSE(operation.remaining.contains(noteURL(QStringLiteral("Y.md")).path())) << "acknowledged";

    runPass();
    EXPECT_EQ(bytes(QStringLiteral("Sub/Y.md")), bom + expected.toUtf8()) << "not rewritten a second time";
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_FALSE(logExists());
}

TEST_F(LinkMoveTest, AMovedNoteWithoutOlderUpdatesStillWritesUnderItsOwnCheckpoint)
{
    // Without it, a crash between the move and the write would leave the
    // note's own relative links pointing from its old place.
    put(QStringLiteral("Y.md"), "[up](Other.md)\n");
    put(QStringLiteral("Other.md"), "x\n");
    put(QStringLiteral("Sub/.keep"), "");
    openWorkspace();
    const auto rewrite = move(QStringLiteral("Y.md"), QStringLiteral("Sub/Y.md"), QStringLiteral("[up](Other.md)\n"));
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(text(QStringLiteral("Sub/Y.md")), QStringLiteral("[up](../Other.md)\n"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    // The second line is the closing one; it repeats the receipts, so the log alone tells which
    // operation is settled for which note.
    const auto completed = Editor::ReferenceUpdateCheckpoint::fromJson(QJsonDocument::fromJson(lines[1]).object());
    ASSERT_TRUE(completed);
    EXPECT_TRUE(completed->completed);
    const auto& operation = state->linkMaintenance().pendingLinkRelocations()[0];
    // The receipt names the note by its path before the move, Y.md and not Sub/Y.md, which is also
    // how the operation lists it in remaining.
    EXPECT_EQ(completed->receipts,
              (QList<Editor::LinkMaintenanceReceipt>{{operation.id, noteURL(QStringLiteral("Y.md")).path()}}));
    EXPECT_FALSE(operation.remaining.contains(noteURL(QStringLiteral("Y.md")).path())) << "the moved note is done";
}

// A note moved from the sidebar before the folder's rescan has listed it (it
// was made a moment ago) still takes its own relative links along; a link to
// itself and one to its own heading still reach it.
TEST_F(LinkMoveTest, ANoteTheListingHasNotSeenYetTakesItsOwnLinksAlong)
{
    put(QStringLiteral("Other.md"), "x\n");
    put(QStringLiteral("Days/.keep"), "");
    openWorkspace();
    // Written after the workspace was opened, so the listing does not know it. The assets folder
    // does not exist either, yet its link must be rebased like the others, with the %20 kept as
    // typed.
    put(QStringLiteral("Trip.md"), "[up](Other.md) [me](Trip.md) [top](#trip) ![](assets/a%20b.png)\n");
    ASSERT_TRUE(state->linkMaintenance().move(noteURL(QStringLiteral("Trip.md")), noteURL(QStringLiteral("Days"))));
    runPass();
    EXPECT_EQ(text(QStringLiteral("Days/Trip.md")),
              QStringLiteral("[up](../Other.md) [me](Trip.md) [top](#trip) ![](../assets/a%20b.png)\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
}

TEST_F(LinkMoveTest, FailuresPutEverythingBack)
{
    // The given text is saved at the old place before anything moves: what
    // is put back is that text, never the bytes from before it.
    enum Failure { saveFails, relocateFails, writeFails, writeAndRollbackFail };
    // One row for each step that can fail, in the order the steps run. The save row comes first,
    // before any row here has written a journal, which its check for an empty journal relies on.
    const struct {
        const char* name;
        Failure failure;
    } rows[] = {{"save", saveFails},
                {"relocate", relocateFails},
                {"write", writeFails},
                {"write and rollback", writeAndRollbackFail}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts over with a new state and an emptied workspace folder, so nothing a
        // former row moved or left pending on disk is taken for this row's result.
        make(false);
        QDir(notePath({})).removeRecursively();
        put(QStringLiteral("Y.md"), "old [up](Other.md)\n");
        put(QStringLiteral("Other.md"), "x\n");
        put(QStringLiteral("Sub/.keep"), "");
        openWorkspace();
        // The selection is put on a note that does not take part, so that a failed move which
        // disturbs it shows up in the comparison at the end.
        state->workspace().select(noteURL(QStringLiteral("Other.md")));
        const auto selection = state->workspace().selection();
        const QByteArray journal = journalBytes();

        const auto source = noteURL(QStringLiteral("Y.md"));
        const auto destination = noteURL(QStringLiteral("Sub/Y.md"));
        // A full disk from the start makes the save at the old place fail. In the write rows the
        // disk fills up only inside the move callback, after that save, so the first write to fail
        // is the one at the new place.
        diskFull = row.failure == saveFails;
        const auto result = state->maintainingLinks(
            source, destination, QStringLiteral("new [up](Other.md)\n"),
            [&]() -> std::expected<void, MarkdownFileError> {
                if (row.failure == relocateFails)
                    return failing(QStringLiteral("the move"));
                diskFull = true;
                return relocate(source, destination);
            },
            [&]() -> std::expected<void, MarkdownFileError> {
                // The way back is refused only in the last row; in the plain write row it really
                // moves the file, which is what puts Y.md back.
                if (row.failure == writeAndRollbackFail)
                    return failing(QStringLiteral("the way back"));
                return relocate(destination, source);
            });
        diskFull = false;
        ASSERT_FALSE(result);
        // Only a failed save leaves the old text. In the other rows the new text was saved before
        // the failure, and its link stays as given, since the note did not end up in Sub.
        const QString kept = row.failure == saveFails ? QStringLiteral("old [up](Other.md)\n")
                                                      : QStringLiteral("new [up](Other.md)\n");
        switch (row.failure) {
        case saveFails:
            EXPECT_EQ(result.error().code, MarkdownFileError::Code::system);
            break;
        case relocateFails:
            EXPECT_EQ(result.error(), MarkdownFileError::notWritable(QStringLiteral("the move")));
            break;
        case writeFails:
            EXPECT_EQ(result.error().code, MarkdownFileError::Code::system);
            break;
        case writeAndRollbackFail:
            // Both failures are told in one message: first the write that hit the full disk at the
            // destination, then the way back that was refused.
            EXPECT_EQ(result.error().localizedDescription(),
                      Platform::FileSystemError::fromErrno(ENOSPC, destination.path()).localizedDescription()
                          + QStringLiteral(" Kelvo cannot write to the way back."));
            break;
        }
        // With the way back refused, the note stays in Sub with its saved text and its links not
        // yet rebased. The operation stays uncommitted in the journal, and the checks for a note
        // put back do not apply.
        if (row.failure == writeAndRollbackFail) {
            EXPECT_TRUE(exists(QStringLiteral("Sub/Y.md")));
            EXPECT_EQ(text(QStringLiteral("Sub/Y.md")), kept) << "saved bytes kept";
            ASSERT_EQ(state->linkMaintenance().pendingLinkRelocations().size(), 1)
                << "left for the next binding to settle";
            EXPECT_FALSE(state->linkMaintenance().pendingLinkRelocations()[0].committed);
            continue;
        }
        EXPECT_EQ(text(QStringLiteral("Y.md")), kept);
        EXPECT_FALSE(exists(QStringLiteral("Sub/Y.md")));
        EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
        if (row.failure == saveFails) {
            EXPECT_TRUE(journalBytes().isEmpty()) << "nothing was journaled";
        } else {
            // The journal was written before the move was tried, so here it exists and must have
            // been emptied again; in the save row it was never written.
            const auto decoded = LinkJournal::decode(journalBytes());
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->operations.size(), 0);
        }
        EXPECT_EQ(state->workspace().selection(), selection);
        EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
        (void)journal;
    }
}

TEST_F(LinkMoveTest, NothingMovesWhenTheJournalCannotBeWrittenOrTheDiskChangedBehindTheEditor)
{
    put(QStringLiteral("Y.md"), "disk\n");
    openWorkspace();
    // The parent is made first so that a plain file can take the journal folder's name; with a
    // file there, no journal can be created inside it.
    QDir().mkpath(LinkJournal::folder().deletingLastPathComponent().path());
    QDir(LinkJournal::folder().path()).removeRecursively();
    KelvoStateTest::writeFile(LinkJournal::folder().path(), "a file in the folder's way");
    const auto refused = move(QStringLiteral("Y.md"), QStringLiteral("Z.md"));
    // The file has to go before the second half, or that move would be refused for the journal
    // again and never reach the comparison with the disk.
    QFile::remove(LinkJournal::folder().path());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(exists(QStringLiteral("Y.md")));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());

    Kelvo::OpenDocument* document = state->open(noteURL(QStringLiteral("Y.md")), true);
    ASSERT_TRUE(document);
    // The open document was read as "disk" and the file now says something else, so saving the
    // given text before the move would overwrite the other change. The move must stop and raise a
    // conflict that carries the other text.
    KelvoStateTest::writeElsewhere(notePath(QStringLiteral("Y.md")), "changed elsewhere\n");
    const auto conflicted = move(QStringLiteral("Y.md"), QStringLiteral("Z.md"), QStringLiteral("disk\n"));
    ASSERT_FALSE(conflicted);
    EXPECT_EQ(conflicted.error(), MarkdownFileError::notWritable(noteURL(QStringLiteral("Y.md")).path()));
    ASSERT_TRUE(state->pendingConflict().conflict());
    EXPECT_EQ(state->pendingConflict().conflict()->otherText, QStringLiteral("changed elsewhere\n"));
    EXPECT_EQ(state->pendingConflict().conflict()->name, QStringLiteral("Y"));
    EXPECT_TRUE(exists(QStringLiteral("Y.md")));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
}

TEST_F(LinkMoveTest, QueuedMovesLeaveTheJournalToTheQueueAndLandInTheOrderAsked)
{
    put(QStringLiteral("Projects/Plan.md"), "# Plan\n");
    put(QStringLiteral("Index.md"), "See [plan](Projects/Plan.md).\n");
    put(QStringLiteral("Archive/.keep"), "");
    openWorkspace();
    // Holds back writes to this journal until release, and counts how many were held and how many
    // came from the main thread.
    HeldJournal journal(LinkJournal::journalURL(root()).path());

    // The second move renames what the first moves: it can only land after it.
    QStringList landed;
    // Queues one move and notes how it ended. A failure goes into the list with its message, so
    // the comparison of the order also shows the reason.
    const auto queue = [&](const QString& from, const QString& to) {
        const auto source = noteURL(from);
        const auto destination = noteURL(to);
        // The callbacks run after this lambda has returned, and from and to refer to temporaries
        // of the caller, so the URLs and the name are captured by copy. landed is captured by
        // reference, since it outlives the wait below.
        state->linkMaintenance().maintainingLinksLater(
            source, destination, [=, this] { return relocate(source, destination); },
            [&landed, to](const std::expected<void, MarkdownFileError>& outcome) {
                landed << (outcome ? to : QStringLiteral("failed: ") + outcome.error().localizedDescription());
            });
    };
    queue(QStringLiteral("Projects"), QStringLiteral("Archive/Projects"));
    queue(QStringLiteral("Archive/Projects"), QStringLiteral("Archive/Plans"));
    // Both calls came back while the journal was held: nothing has moved.
    EXPECT_TRUE(landed.isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("Projects/Plan.md")));
    EXPECT_TRUE(state->linkMaintenance().hasMovesInFlight());

    journal.release();
    ASSERT_TRUE(state->linkMaintenance().waitForLinkWrites()); // the moves land, their commits are written
    EXPECT_EQ(landed, (QStringList{QStringLiteral("Archive/Projects"), QStringLiteral("Archive/Plans")}));
    EXPECT_TRUE(exists(QStringLiteral("Archive/Plans/Plan.md")));
    EXPECT_EQ(journal.onMainThread.load(), 0) << "the main thread waited for the slowed journal";
    // Each of the two moves has at least one journal write of its own, so fewer than two held
    // would mean that a move went ahead without being recorded.
    EXPECT_GE(journal.held.load(), 2);
    runPass();
    // One pass follows both moves: Projects/Plan.md became Archive/Projects/Plan.md and then
    // Archive/Plans/Plan.md, and the link goes straight to the last place.
    EXPECT_EQ(text(QStringLiteral("Index.md")), QStringLiteral("See [plan](Archive/Plans/Plan.md).\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_EQ(LinkJournal::decode(journalBytes())->operations.size(), 0);
}

TEST_F(LinkMoveTest, AnOpenNoteFollowsAQueuedMoveOnlyWhenItLandsAndAFailureIsSaid)
{
    put(QStringLiteral("Projects/Plan.md"), "# Plan\n");
    put(QStringLiteral("Archive/.keep"), "");
    openWorkspace();
    Kelvo::OpenDocument* plan = state->open(noteURL(QStringLiteral("Projects/Plan.md")), true);
    ASSERT_TRUE(plan);
    {
        // The inner scope ends the hold before the second half installs a write fault of its own.
        HeldJournal journal(LinkJournal::journalURL(root()).path());
        // True means only that the move was accepted; the file, the open note's URL and the status
        // message change once it lands.
        ASSERT_TRUE(state->move(noteURL(QStringLiteral("Projects")), noteURL(QStringLiteral("Archive"))));
        EXPECT_EQ(plan->url().path(), notePath(QStringLiteral("Projects/Plan.md")))
            << "the editor names where the note still is";
        EXPECT_NE(state->statusLine().message(), std::optional(QStringLiteral("Moved Projects")));
        journal.release();
        ASSERT_TRUE(state->linkMaintenance().waitForLinkWrites());
        EXPECT_EQ(journal.onMainThread.load(), 0);
    }
    EXPECT_EQ(plan->url().path(), notePath(QStringLiteral("Archive/Projects/Plan.md")));
    EXPECT_EQ(state->statusLine().message(), std::optional(QStringLiteral("Moved Projects")));

    // A journal that cannot be written: nothing moves, and the alert says why.
    state->pendingAlert().setAlert(std::nullopt);
    Platform::FileSystem::setInjectedWriteFault({.failBeforeRename = true});
    // Accepted like the first, because the journal is written later on the queue; the failure
    // therefore arrives as an alert and not as the return value.
    EXPECT_TRUE(state->move(noteURL(QStringLiteral("Archive/Projects")), root()));
    ASSERT_TRUE(state->linkMaintenance().waitForLinkWrites());
    Platform::FileSystem::setInjectedWriteFault({});
    ASSERT_TRUE(state->pendingAlert().alert());
    EXPECT_EQ(state->pendingAlert().alert()->title, QStringLiteral("Could Not Complete File Operation"));
    EXPECT_TRUE(exists(QStringLiteral("Archive/Projects/Plan.md")));
    EXPECT_EQ(plan->url().path(), notePath(QStringLiteral("Archive/Projects/Plan.md")));
    // This test runs no pass, so the first move may still be pending and the list need not be
    // empty. What matters is that no operation is left for the refused move to the root.
    for (const auto& operation : state->linkMaintenance().pendingLinkRelocations())
        EXPECT_NE(operation.relocation.new_.path(), notePath(QStringLiteral("Projects")));
}

} // namespace
