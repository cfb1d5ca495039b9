/*
 * Plants a journal of pending link relocations, and often a log of checkpoint lines beside it,
 * then checks what a state object makes of them when it binds to the workspace. Notes, journal and
 * log have to be on disk before restart, because opening the workspace is what reads and settles
 * them. After that the tests compare the pending relocations, the notes each still has to visit,
 * the begun rewrites and the error with what was planted. Several also read the journal back, to
 * tell what was persisted from what is only held in memory.
 */
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace KelvoLinkTest;
using Editor::LinkMaintenanceReceipt;
using Editor::PendingLinkRelocation;
using Editor::ReferenceUpdateCheckpoint;
using Editor::WorkspaceFile;
namespace LinkJournal = Kelvo::LinkJournal;

namespace {

// Adds to the shared fixture the means to write journal and log by hand, so that a test can set up
// a state which normally only an interrupted run leaves behind.
class LinkJournalTest : public LinkMaintenanceTest {
protected:
    // A relocation of the workspace's notes as listed now.
    PendingLinkRelocation relocation(const QString& from, const QString& to, bool committed, const QStringList& notes)
    {
        // The notes are given relative to the workspace and listed against its root, so the order
        // of the names passed in does not have to match the order of the listing.
        QList<Platform::FileURL> urls;
        for (const QString& note : notes)
            urls.append(noteURL(note));
        return PendingLinkRelocation::make(root(), Editor::WorkspaceLinks::Relocation::make(noteURL(from), noteURL(to)),
                                           WorkspaceFile::listing(urls, root()), std::nullopt, committed);
    }
    // The journal always goes to the file belonging to this workspace; journalRoot changes only
    // the root written inside it. The assertion ends this helper alone, so a failed write is
    // reported while the calling test runs on.
    void writeJournal(const QList<PendingLinkRelocation>& operations, std::optional<Platform::FileURL> journalRoot = {})
    {
        ASSERT_TRUE(LinkJournal::write(LinkJournal::journalURL(root()), {journalRoot.value_or(root()), operations}));
    }
    // Takes raw bytes rather than checkpoints, so that a test can plant half lines and lines that
    // are not JSON. The log's place is derived from the journal's URL, not from the root directly.
    void writeLog(const QByteArray& bytes)
    {
        KelvoStateTest::writeFile(LinkJournal::logURL(LinkJournal::journalURL(root())).path(), bytes);
    }
    // The receipt ties the note to one operation by its id. With completed false the line says
    // that a rewrite was begun, with true that it ended; a replay takes the note off that
    // operation's remaining ones only in the second case.
    ReferenceUpdateCheckpoint checkpoint(const QString& note, const PendingLinkRelocation& operation, bool completed)
    {
        return ReferenceUpdateCheckpoint{noteURL(note),
                                         QString(64, u'a'),
                                         QString(64, u'b'),
                                         {LinkMaintenanceReceipt{operation.id, noteURL(note).path()}},
                                         completed};
    }
    // A fresh state object binding to the workspace, as after a restart.
    void restart()
    {
        make(false);
        openWorkspace();
    }
    // The index must be that of a pending relocation, as it is not checked here. Paths are made
    // relative to the root and sorted, so that tests can compare them with plain names: Sub/W.md
    // instead of the full path below the temporary folder.
    QStringList remaining(qsizetype index) const
    {
        QStringList paths(state->linkMaintenance().pendingLinkRelocations()[index].remaining.begin(),
                          state->linkMaintenance().pendingLinkRelocations()[index].remaining.end());
        for (QString& path : paths)
            path = QDir(root().path()).relativeFilePath(path);
        paths.sort();
        return paths;
    }
};

TEST_F(LinkJournalTest, TheJournalIsNamedByTheRootPathAsHeldAndReadInAnyKeyOrder)
{
    // The expected name is worked out independently of LinkJournal: the SHA-256 of the path's
    // UTF-8 bytes as 64 hex digits, followed by the extension.
    const QString expected
        = QString::fromLatin1(QCryptographicHash::hash(root().path().toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(LinkJournal::journalURL(root()).lastPathComponent(), expected + QStringLiteral(".json"));
    EXPECT_EQ(LinkJournal::logURL(LinkJournal::journalURL(root())).lastPathComponent(),
              expected + QStringLiteral(".json.log"));
    // The path is hashed as it is held, without normalising, so a trailing slash alone leads to
    // another journal. Whoever opens a workspace has to spell its root the same way each time to
    // find its pending work again.
    EXPECT_NE(LinkJournal::journalURL(Platform::FileURL(root().path() + QStringLiteral("/"))),
              LinkJournal::journalURL(root()));

    const auto operation = relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true, {QStringLiteral("Y.md")});
    // Encoding and decoding must give back an equal operation, since later tests compare the
    // decoded journal with the operations in memory.
    const QByteArray encoded = LinkJournal::encode({root(), {operation}});
    EXPECT_TRUE(encoded.contains("\\/")) << "slashes are escaped";
    EXPECT_FALSE(encoded.contains('\n'));
    const auto decoded = LinkJournal::decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->root, root());
    EXPECT_EQ(decoded->operations, QList<PendingLinkRelocation>{operation});

    // Keys in another order, plain slashes, no "committed": read as committed.
    QJsonObject object = operation.toJson();
    // Dropping the key shows the default: an operation that does not say whether it was committed
    // counts as committed, and binding then has no move to settle for it.
    object.remove(QStringLiteral("committed"));
    // Put together by hand because the encoder would escape the slashes, while QJsonDocument
    // leaves them plain. The reader has to accept both spellings, which JSON treats as the same
    // string.
    const QByteArray reordered = "{\"operations\":[" + QJsonDocument(object).toJson(QJsonDocument::Compact)
                                 + "],\"root\":\"" + root().toQUrl().toString().toUtf8() + "\"}";
    const auto read = LinkJournal::decode(reordered);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->operations.size(), 1);
    EXPECT_TRUE(read->operations[0].committed);
    EXPECT_FALSE(LinkJournal::decode("{\"root\":\"file:///x\"}")) << "operations are required";
}

// An uncommitted operation means that the process stopped somewhere around the move itself, so
// only the files can tell whether it happened. One name present decides the matter; both or
// neither leave it open, and then nothing may be changed.
TEST_F(LinkJournalTest, BindingSettlesUncommittedMovesByWhatTheDiskHolds)
{
    enum Outcome { committed, removed, refused };
    // In the last row a file system that ignores letter case answers for Plan.md as well as for
    // plan.md. Asking only whether each path exists would make that row look like "both" and
    // refuse a move that was in fact made.
    const struct {
        const char* name;
        QString from, to;
        QStringList onDisk;
        Outcome outcome;
    } rows[] = {
        {"old only: never moved", "A.md", "B.md", {"A.md"}, removed},
        {"new only: moved", "A.md", "B.md", {"B.md"}, committed},
        {"both", "A.md", "B.md", {"A.md", "B.md"}, refused},
        {"neither", "A.md", "B.md", {}, refused},
        {"only the letter case changed", "Plan.md", "plan.md", {"plan.md"}, committed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty workspace folder, or the notes of the row before would
        // count as found on disk.
        QDir(notePath({})).removeRecursively();
        QDir().mkpath(notePath({}));
        for (const QString& name : row.onDisk)
            put(name, "# note\n");
        put(QStringLiteral("Y.md"), "[[A]]\n");
        // A committed operation ahead of the interrupted one shows that settling the second leaves
        // the first in place, whichever way it goes.
        const auto earlier = relocation(QStringLiteral("C.md"), QStringLiteral("D.md"), true, {QStringLiteral("Y.md")});
        const auto interrupted = relocation(row.from, row.to, false, {QStringLiteral("Y.md")});
        writeJournal({earlier, interrupted});
        // Kept to prove, in the refused rows, that binding did not touch the journal.
        const QByteArray before = journalBytes();
        restart();

        switch (row.outcome) {
        case committed:
            // Both operations stay and keep their order, so the interrupted one is still at index
            // 1, now with its flag set.
            ASSERT_EQ(state->linkMaintenance().pendingLinkRelocations().size(), 2);
            EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations()[1].committed);
            EXPECT_FALSE(state->referenceMaintenanceError());
            EXPECT_EQ(LinkJournal::decode(journalBytes())->operations,
                      state->linkMaintenance().pendingLinkRelocations())
                << "persisted";
            break;
        case removed:
            // The move never happened, so no link has to follow it and its operation goes; the
            // earlier one is recognised by its id.
            ASSERT_EQ(state->linkMaintenance().pendingLinkRelocations().size(), 1);
            EXPECT_EQ(state->linkMaintenance().pendingLinkRelocations()[0].id, earlier.id);
            EXPECT_EQ(LinkJournal::decode(journalBytes())->operations,
                      state->linkMaintenance().pendingLinkRelocations())
                << "persisted";
            break;
        case refused:
            EXPECT_EQ(state->referenceMaintenanceError(),
                      QStringLiteral("Kelvo cannot write to ") + noteURL(row.to).path() + QStringLiteral("."));
            EXPECT_EQ(journalBytes(), before) << "nothing written";
            EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1) << "still counted";
            // While the error stands a further move is turned down with the same message, and Y.md
            // stays where it was, so no new operation piles up on an unsettled one.
            const auto refusedMove = move(QStringLiteral("Y.md"), QStringLiteral("Z.md"));
            ASSERT_FALSE(refusedMove);
            EXPECT_EQ(refusedMove.error().name, *state->referenceMaintenanceError());
            EXPECT_TRUE(exists(QStringLiteral("Y.md")));
            break;
        }
    }
}

// A move journaled without its notes, as the main thread writes it just
// before the move: a restart that finds the move made lists the notes as
// they stood before it, and the pass then takes the links along.
TEST_F(LinkJournalTest, AMoveJournaledWithoutItsNotesIsListedAgainOnceFoundMade)
{
    const struct {
        const char* name;
        bool moved;
    } rows[] = {{"moved", true}, {"not moved", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(notePath({})).removeRecursively();
        QDir().mkpath(notePath({}));
        put(QStringLiteral("Index.md"), "See [plan](Projects/Plan.md) and [[Goals]].\n");
        put(row.moved ? QStringLiteral("Archive/Projects/Plan.md") : QStringLiteral("Projects/Plan.md"),
            "# Plan\n[up](../Index.md)\n");
        put(row.moved ? QStringLiteral("Archive/Projects/Goals.md") : QStringLiteral("Projects/Goals.md"), "# Goals\n");
        // Makes the Archive folder exist in the row where nothing was moved too, so the two rows
        // differ only in where the notes of Projects lie.
        put(QStringLiteral("Archive/.keep"), "");
        const auto earlier = relocation(QStringLiteral("Goals.md"), QStringLiteral("Projects/Goals.md"), true,
                                        {QStringLiteral("Index.md")});
        auto interrupted = relocation(QStringLiteral("Projects"), QStringLiteral("Archive/Projects"), false, {});
        // The third member names the operation whose notes are not listed yet. Decoding marks just
        // that one as unlisted, which sets it apart from an operation that was listed and found to
        // have no notes.
        ASSERT_TRUE(LinkJournal::write(LinkJournal::journalURL(root()), {root(), {earlier, interrupted}, interrupted.id}));
        const auto decoded = LinkJournal::decode(journalBytes());
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(decoded->operations[1].listed);
        EXPECT_TRUE(decoded->operations[0].listed);
        restart();
        EXPECT_FALSE(state->referenceMaintenanceError());
        const auto& operations = state->linkMaintenance().pendingLinkRelocations();
        // Not moved: the operation is dropped without ever being listed, and the earlier one is
        // all that is left.
        if (!row.moved) {
            ASSERT_EQ(operations.size(), 1);
            EXPECT_EQ(operations[0].id, earlier.id);
            continue;
        }
        ASSERT_EQ(operations.size(), 2);
        EXPECT_TRUE(operations[1].committed);
        EXPECT_TRUE(operations[1].listed);
        // On disk the two notes are now below Archive/Projects, yet they are expected under
        // Projects. Binding has to map the new places back to the old ones, because the relocation
        // is described from the state before the move.
        QStringList listed;
        for (const WorkspaceFile& file : operations[1].files)
            listed.append(file.relativePath);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Index.md"), QStringLiteral("Projects/Goals.md"),
                                       QStringLiteral("Projects/Plan.md")}))
            << "as they stood before the move";
        EXPECT_EQ(remaining(1), listed);
        EXPECT_EQ(LinkJournal::decode(journalBytes())->operations, operations) << "persisted with its notes";

        runPass();
        EXPECT_EQ(text(QStringLiteral("Index.md")),
                  QStringLiteral("See [plan](Archive/Projects/Plan.md) and [[Goals]].\n"));
        EXPECT_EQ(text(QStringLiteral("Archive/Projects/Plan.md")), QStringLiteral("# Plan\n[up](../../Index.md)\n"));
        EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    }
}

TEST_F(LinkJournalTest, AJournalOfAnotherRootIsLeftAloneAndClosingForgetsEverything)
{
    put(QStringLiteral("Y.md"), "[[A]]\n");
    // The file has this workspace's journal name but holds a foreign root, so it is the root
    // inside that decides whether the operations are taken over.
    writeJournal({relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true, {QStringLiteral("Y.md")})},
                 Platform::FileURL(QStringLiteral("/somewhere/else")));
    const QByteArray before = journalBytes();
    restart();
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
    EXPECT_FALSE(state->referenceMaintenanceError());
    // Ignoring the journal must not empty or rewrite it either.
    EXPECT_EQ(journalBytes(), before);

    writeJournal({relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true, {QStringLiteral("Y.md")})});
    restart();
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 1);
    // Closing has to raise the revision by exactly one, so the value is taken just before.
    const int revision = state->linkMaintenance().linkMaintenanceRevision();
    state->workspace().close();
    state->linkMaintenance().useLinkMaintenance();
    EXPECT_EQ(state->linkMaintenance().linkMaintenanceRevision(), revision + 1);
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
    EXPECT_FALSE(state->linkMaintenance().isLinkMaintenanceRunning());
    EXPECT_FALSE(state->linkMaintenance().linkJournalURL());
}

TEST_F(LinkJournalTest, ReplayAppliesWholeLinesAndTheLastLineOfAFileDecides)
{
    put(QStringLiteral("Y.md"), "[[A]]\n");
    put(QStringLiteral("Z.md"), "[[A]]\n");
    put(QStringLiteral("W.md"), "[[A]]\n");
    const auto operation = relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true,
                                      {QStringLiteral("Y.md"), QStringLiteral("Z.md"), QStringLiteral("W.md")});
    writeJournal({operation});
    // Only the first half of this line goes into the log, without its line end, as an append cut
    // short would leave it.
    const QByteArray zLine = LinkJournal::encodeLine(checkpoint(QStringLiteral("Z.md"), operation, false));
    // Y has a begun and then a completed line, with an empty line between them that the replay
    // must pass over. W is only begun, and Z's line is torn.
    writeLog(LinkJournal::encodeLine(checkpoint(QStringLiteral("Y.md"), operation, false)) + "\n"
             + LinkJournal::encodeLine(checkpoint(QStringLiteral("Y.md"), operation, true))
             + LinkJournal::encodeLine(checkpoint(QStringLiteral("W.md"), operation, false))
             + zLine.left(zLine.size() / 2));
    restart();
    EXPECT_FALSE(state->referenceMaintenanceError());
    // A begun line does not take a note off the list, so W is still to be done, and it is also the
    // one entry for recovery.
    EXPECT_EQ(remaining(0), (QStringList{QStringLiteral("W.md"), QStringLiteral("Z.md")})) << "Y acknowledged";
    EXPECT_EQ(state->linkMaintenance().referenceUpdateRecovery().keys(),
              QStringList{noteURL(QStringLiteral("W.md")).path()})
        << "the torn Z line is ignored, Y completed";

    // A closing line without receipts: the begun rewrite never happened, and
    // the note's work stays pending.
    auto abandoned = checkpoint(QStringLiteral("W.md"), operation, true);
    abandoned.receipts.clear();
    writeLog(LinkJournal::encodeLine(checkpoint(QStringLiteral("W.md"), operation, false))
             + LinkJournal::encodeLine(abandoned));
    // The journal is not planted again, so this log is replayed over what the first restart left
    // of it, where Y is already done.
    restart();
    EXPECT_FALSE(state->referenceMaintenanceError());
    EXPECT_EQ(remaining(0), (QStringList{QStringLiteral("W.md"), QStringLiteral("Z.md")}));
    EXPECT_TRUE(state->linkMaintenance().referenceUpdateRecovery().isEmpty());

    // An unreadable line stops the replay; the lines before it count.
    writeLog(LinkJournal::encodeLine(checkpoint(QStringLiteral("Y.md"), operation, true)) + "{not json\n"
             + LinkJournal::encodeLine(checkpoint(QStringLiteral("Z.md"), operation, true)));
    restart();
    // Unlike a torn last line, a whole line that cannot be read is an error. Y's line before it is
    // applied, while Z's line after it is not, so Z stays pending although that line calls it
    // completed.
    EXPECT_TRUE(state->referenceMaintenanceError());
    EXPECT_EQ(remaining(0), (QStringList{QStringLiteral("W.md"), QStringLiteral("Z.md")}));
    EXPECT_FALSE(move(QStringLiteral("W.md"), QStringLiteral("V.md"))) << "moves refused";
}

TEST_F(LinkJournalTest, AnAppendAfterATornLineKeepsTheLogReadable)
{
    put(QStringLiteral("Y.md"), "[[A]]\n");
    put(QStringLiteral("Z.md"), "[[A]]\n");
    const auto operation = relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true,
                                      {QStringLiteral("Y.md"), QStringLiteral("Z.md")});
    writeJournal({operation});
    const QByteArray yLine = LinkJournal::encodeLine(checkpoint(QStringLiteral("Y.md"), operation, false));
    writeLog(yLine.left(yLine.size() - 10)); // a crash inside the append
    restart();
    // Were the new line joined to the torn remains of Y's, the two would make one unreadable line
    // and Z's completion would be lost with it.
    ASSERT_TRUE(state->linkMaintenance().appendLinkCheckpoint(checkpoint(QStringLiteral("Z.md"), operation, true)));
    restart();
    EXPECT_FALSE(state->referenceMaintenanceError());
    // Y stays pending, since its only line was the torn one.
    EXPECT_EQ(remaining(0), QStringList{QStringLiteral("Y.md")}) << "the finished Z rewrite is known";
}

TEST_F(LinkJournalTest, BindingPrunesCheckpointsThatNoLongerMatter)
{
    put(QStringLiteral("Y.md"), "[[A]]\n");
    put(QStringLiteral("Z.md"), "[[A]]\n");
    put(QStringLiteral("Sub/W.md"), "[[A]]\n");
    const auto first = relocation(QStringLiteral("A.md"), QStringLiteral("B.md"), true,
                                  {QStringLiteral("Y.md"), QStringLiteral("Z.md"), QStringLiteral("Sub/W.md")});
    // Sub later became Moved: W's checkpoint names its old place.
    const auto second = relocation(QStringLiteral("Sub"), QStringLiteral("Moved"), true, {QStringLiteral("Y.md")});
    // Never written to the journal, so the checkpoint below that carries its id refers to an
    // operation nobody knows.
    auto gone = relocation(QStringLiteral("C.md"), QStringLiteral("D.md"), true, {QStringLiteral("Z.md")});
    writeJournal({first, second});
    writeLog(LinkJournal::encodeLine(checkpoint(QStringLiteral("Y.md"), first, false))
             + LinkJournal::encodeLine(checkpoint(QStringLiteral("Z.md"), gone, false))
             + LinkJournal::encodeLine(checkpoint(QStringLiteral("Sub/W.md"), first, false)));
    restart();
    // Only Y's checkpoint still fits. Z's belongs to the unknown operation, and W's names a path
    // from which the note has since moved away.
    EXPECT_EQ(state->linkMaintenance().referenceUpdateRecovery().keys(),
              QStringList{noteURL(QStringLiteral("Y.md")).path()});
    // Y is listed by both operations but counts once, so the number is one of notes and not of
    // entries: Y, Z and W make 3.
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 3) << "Y, Z and W at its new place";
}

} // namespace
