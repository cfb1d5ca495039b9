/*
 * Checks how pending moves of notes and folders become rewritten links, using real files in a
 * temporary folder. The fixture makes a rename and a folder move and records both in a journal,
 * whose entries each keep a set of paths still to be dealt with. A request joins that journal with
 * the present listing, and prepare() answers with the texts to write and with receipts for the
 * work each note settles. The caller writes the texts and acknowledges the receipts until the sets
 * are empty. The last part plays that caller with a log of checkpoints, stops it after each
 * possible step and expects a second run to reach the same files.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/LinkMaintenanceWorker.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <span>

#include <unistd.h>

using namespace Editor;
using LinksTest::readFile;
using LinksTest::writeFile;
using Worker = LinkMaintenanceWorker;

namespace {

// Put before the text of Third.md, to show that links behind the mark are rewritten and that the
// mark itself survives the write.
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// A real folder where Plan.md was renamed to Goals.md and then the folder A
// moved to B/A, both still pending in the journal.
class LinkMaintenance : public testing::Test {
protected:
    // Each move follows the same order: list the notes, make the record, move on disk, then mark
    // the record committed. The listing has to come first, because the record must name the paths
    // as they were before its own move.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Before any move.
        put(u"Plan.md"_qs, "# Plan\n");
        put(u"Index.md"_qs, "[[Plan]] [o](A/Other.md)\n");
        put(u"A/Other.md"_qs, "[p](../Plan.md) [[Plan]]\n");
        put(u"Third.md"_qs, byteOrderMark + "[[Other]] [x](A/Other.md)\n");
        put(u"Quiet.md"_qs, "no links\n");
        const QStringList before = {u"Plan.md"_qs, u"Index.md"_qs, u"A/Other.md"_qs, u"Third.md"_qs, u"Quiet.md"_qs};
        const auto filesBefore = listing(before);
        auto rename = WorkspaceLinks::Relocation::make(url(u"Plan.md"_qs), url(u"Goals.md"_qs));
        // The first entry of the listing is Plan.md, the note being renamed, so that list has to
        // keep it in front.
        journal.append(PendingLinkRelocation::make(rootURL(), rename, filesBefore, filesBefore[0].url, false));
        ASSERT_EQ(::rename(path(u"Plan.md"_qs).toUtf8(), path(u"Goals.md"_qs).toUtf8()), 0);
        journal[0].committed = true;

        // The state between the two moves: Plan.md already has its new name, but the folder A is
        // still in its old place. That is why both records know the other note as A/Other.md.
        const QStringList middle = {u"Goals.md"_qs, u"Index.md"_qs, u"A/Other.md"_qs, u"Third.md"_qs, u"Quiet.md"_qs};
        auto move = WorkspaceLinks::Relocation::make(url(u"A"_qs), url(u"B/A"_qs));
        journal.append(PendingLinkRelocation::make(rootURL(), move, listing(middle), std::nullopt, false));
        // rename() does not create missing parent folders, so B must exist before A can move into
        // it.
        QDir().mkpath(path(u"B"_qs));
        ASSERT_EQ(::rename(path(u"A"_qs).toUtf8(), path(u"B/A"_qs).toUtf8()), 0);
        journal[1].committed = true;
    }

    QString path(const QString& relative) const { return folder.path() + u'/' + relative; }
    Platform::FileURL url(const QString& relative) const { return Platform::FileURL(path(relative)); }
    Platform::FileURL rootURL() const { return Platform::FileURL(folder.path()); }
    void put(const QString& relative, const QByteArray& bytes) { writeFile(path(relative), bytes); }
    QList<WorkspaceFile> listing(const QStringList& relativePaths) const
    {
        return LinksTest::notes(folder.path(), relativePaths);
    }
    // The notes where they lie after both moves. The order matters to the tests: prepared notes
    // are expected in it, and one test drops Quiet.md by removing the last entry.
    QList<WorkspaceFile> current() const
    {
        return listing({u"Goals.md"_qs, u"Index.md"_qs, u"B/A/Other.md"_qs, u"Third.md"_qs, u"Quiet.md"_qs});
    }

    // Counts what the worker reads.
    Worker::IO countingIO()
    {
        // Only the reading is replaced; the rest of the file access stays as the worker has it by
        // default.
        Worker::IO io = Worker::IO::defaults();
        io.read = [this](const Platform::FileURL& url) {
            ++reads;
            return Worker::IO::defaults().read(url);
        };
        return io;
    }

    // Built anew on each call from the present journal and listing. Tests change the returned
    // value to add buffers, checkpoints or failing reads.
    Worker::Request request() { return Worker::Request{journal, current(), {}, countingIO(), {}}; }

    QTemporaryDir folder;
    QList<PendingLinkRelocation> journal;
    // Adds up over all requests of a test, so an unchanged number after a second pass means that
    // no file was read again.
    int reads = 0;
};

// Follows one worker through four passes, since the cache under test lives in the worker: first
// all notes are read, then none, then none with the listing left to the worker, then just the
// changed one.
TEST_F(LinkMaintenance, PreparesEveryPendingNoteAndReadsNothingTheSecondTime)
{
    Worker worker;
    const Worker::Batch first = worker.prepare(request());
    // Goals.md too: it was listed when the folder moved.
    EXPECT_EQ(first.readCount, 5);
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(first.cacheHits, 0);
    EXPECT_TRUE(first.vanished.isEmpty());
    QHash<QString, QString> after;
    for (const auto& prepared : first.prepared)
        after.insert(prepared.file.relativePath, prepared.savedAfter);
    // Both moves act on this line: the rename turns [[Plan]] into [[Goals]], and the folder move
    // turns A/Other.md into B/A/Other.md.
    EXPECT_EQ(after.value(u"Index.md"_qs), u"[[Goals]] [o](B/A/Other.md)\n"_qs);
    // Here the note itself has moved. The rename gives ../Goals.md, and as the note then lies one
    // folder deeper, the second move makes it ../../Goals.md.
    EXPECT_EQ(after.value(u"B/A/Other.md"_qs), u"[p](../../Goals.md) [[Goals]]\n"_qs);
    // [[Other]] stays as it is, because moving the folder changes the path of Other.md but not its
    // name.
    EXPECT_EQ(after.value(u"Third.md"_qs), u"[[Other]] [x](B/A/Other.md)\n"_qs) << "the mark is no text";
    // A note without links is prepared too, with its text unchanged, so that its receipts can
    // still be settled.
    EXPECT_EQ(after.value(u"Quiet.md"_qs), u"no links\n"_qs);
    const auto other = std::find_if(first.prepared.begin(), first.prepared.end(),
                                    [](const auto& p) { return p.file.relativePath == u"B/A/Other.md"_qs; });
    ASSERT_NE(other, first.prepared.end());
    // One receipt per relocation, each naming the path that relocation listed.
    ASSERT_EQ(other->receipts.size(), 2);
    // Both receipts name the old path. The second record was made before its own move, when the
    // note was still in A, and a receipt has to match the path its record holds.
    EXPECT_EQ(other->receipts[0], (Worker::Receipt{journal[0].id, path(u"A/Other.md"_qs)}));
    EXPECT_EQ(other->receipts[1], (Worker::Receipt{journal[1].id, path(u"A/Other.md"_qs)}));

    const Worker::Batch second = worker.prepare(request());
    // The batch counts its own reads while the fixture counts them over the whole test, hence 0
    // here and still 5 below.
    EXPECT_EQ(second.readCount, 0);
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(second.cacheHits, 5);
    ASSERT_EQ(second.prepared.size(), first.prepared.size());
    for (qsizetype i = 0; i < first.prepared.size(); ++i)
        EXPECT_EQ(second.prepared[i].savedAfter, first.prepared[i].savedAfter);

    // Given the workspace's notes instead of their listing, the worker lists them.
    auto unlisted = request();
    // std::exchange empties the listing in the request while the loop walks the old one, so the
    // worker receives only the notes and the root.
    for (const WorkspaceFile& file : std::exchange(unlisted.files, {}))
        unlisted.notes.append(MarkdownFile(file.url));
    unlisted.root = rootURL();
    const Worker::Batch listed = worker.prepare(unlisted);
    ASSERT_EQ(listed.prepared.size(), first.prepared.size());
    for (qsizetype i = 0; i < first.prepared.size(); ++i)
        EXPECT_EQ(listed.prepared[i].file, first.prepared[i].file);
    // The listing the worker makes leads to the same cache entries, so again nothing is read.
    EXPECT_EQ(listed.cacheHits, 5);

    // A changed note is read again; a note gone from the workspace leaves the cache.
    put(u"Index.md"_qs, "[[Plan]] changed\n");
    auto smaller = request();
    // Drops Quiet.md from the request only; the file stays on disk.
    smaller.files.removeLast();
    const Worker::Batch third = worker.prepare(smaller);
    EXPECT_EQ(third.readCount, 1);
    // Five notes were cached and one is no longer listed, which leaves four. The changed note
    // replaces its entry and does not add one.
    EXPECT_EQ(worker.cachedCount(), 4);
}

TEST_F(LinkMaintenance, LinksAndNotesMovedAwayVanish)
{
    ASSERT_EQ(::symlink(path(u"Quiet.md"_qs).toUtf8(), path(u"Link.md"_qs).toUtf8()), 0);
    auto files = current();
    files.append(LinksTest::note(folder.path(), u"Link.md"_qs));
    // Only the second record is told of the link, so it yields one receipt and not two.
    journal[1].files.append(files.last());
    journal[1].remaining.insert(files.last().url.path());
    // A later move takes Third.md out of the workspace.
    journal.append(PendingLinkRelocation::make(
        rootURL(), WorkspaceLinks::Relocation::make(url(u"Third.md"_qs), Platform::FileURL(u"/elsewhere/Third.md"_qs)),
        current(), std::nullopt, true));
    // The third record then has no work of its own and yields no receipts. It is there to show
    // that a later move out of the workspace settles the earlier records' work on that note.
    journal[2].remaining.clear();

    Worker worker;
    const auto batch = worker.prepare(Worker::Request{journal, files, {}, countingIO(), {}});
    const QList<Worker::Receipt> expected = {
        {journal[0].id, path(u"Third.md"_qs)}, // step 2: journal order
        {journal[1].id, path(u"Third.md"_qs)},
        {journal[1].id, path(u"Link.md"_qs)}, // then the symbolic link
    };
    EXPECT_EQ(batch.vanished, expected);
    // Six entries are listed; Third.md and the symbolic link are settled without being read.
    EXPECT_EQ(batch.readCount, 4);
}

// A note that is no text (a program named .md) holds no links: its work
// leaves at once. A read that fails is tried again on the passes after it,
// then given up and named, so that no pass waits for it for ever.
TEST_F(LinkMaintenance, NotesThatCannotBeReadLeaveNoWorkPending)
{
    // Bytes in no note encoding, as a program's are: NULs, and bytes no code page has.
    const QByteArray program("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x81\x8d\x90", 14);
    put(u"Index.md"_qs, program);
    auto failing = request();
    // Only Third.md fails, with an input/output error; the other notes are read from disk as
    // usual. This replaces the counting read, so the fixture's counter stands still here.
    failing.io.read = [](const Platform::FileURL& url) -> std::expected<QByteArray, MarkdownFileError> {
        if (url.lastPathComponent() == u"Third.md"_qs)
            return std::unexpected(
                MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(EIO, url.path())));
        return Worker::IO::defaults().read(url);
    };
    const QList<Worker::Receipt> notText = {{journal[0].id, path(u"Index.md"_qs)},
                                            {journal[1].id, path(u"Index.md"_qs)}};
    const QList<Worker::Receipt> unreadable = {{journal[0].id, path(u"Third.md"_qs)},
                                               {journal[1].id, path(u"Third.md"_qs)}};
    Worker worker;
    // The same worker must serve all passes, because it is the worker that remembers how often a
    // note has failed.
    for (int pass = 1; pass <= Worker::readAttempts; ++pass) {
        const Worker::Batch batch = worker.prepare(failing);
        const bool last = pass == Worker::readAttempts;
        // The program file is settled on each pass, as the journal is not acknowledged here. The
        // receipts of Third.md join only on the last pass and stand behind the others.
        EXPECT_EQ(batch.vanished, last ? notText + unreadable : notText) << "pass " << pass;
        EXPECT_EQ(batch.unreadable, last ? QList{url(u"Third.md"_qs)} : QList<Platform::FileURL>{}) << "pass " << pass;
        QStringList prepared;
        for (const auto& note : batch.prepared)
            prepared << note.file.relativePath;
        // Third.md is missing from the prepared notes on the earlier passes as well: it is neither
        // written nor settled until it can be read or is given up.
        EXPECT_EQ(prepared, (QStringList{u"Goals.md"_qs, u"B/A/Other.md"_qs, u"Quiet.md"_qs})) << "pass " << pass;
    }
    // Giving up the work on a file must not touch its bytes.
    EXPECT_EQ(readFile(path(u"Index.md"_qs)), program);

    // A read that works again in time keeps the note's work.
    Worker second;
    // Stops one pass short of the limit, so that the next read decides whether the note is kept.
    for (int pass = 1; pass < Worker::readAttempts; ++pass)
        EXPECT_TRUE(second.prepare(failing).unreadable.isEmpty());
    const Worker::Batch recovered = second.prepare(request());
    EXPECT_TRUE(recovered.unreadable.isEmpty());
    EXPECT_EQ(recovered.vanished, notText);
    // Four of the five notes: Third.md is back, and only the program file is left out.
    EXPECT_EQ(recovered.prepared.size(), 4);
    // A single failure after a success must not reach the limit. Had the count gone on from
    // before, this pass would be the one that gives up.
    EXPECT_TRUE(second.prepare(failing).unreadable.isEmpty()) << "the count starts again";
}

// Sets up the three states a begun rewrite can be found in after a restart: written, not written,
// and changed to something else. The worker tells them apart by comparing the file with the
// digests in the checkpoint.
TEST_F(LinkMaintenance, RecoveryByDigest)
{
    Worker worker;
    const auto batch = worker.prepare(request());
    const auto third = std::find_if(batch.prepared.begin(), batch.prepared.end(),
                                    [](const auto& p) { return p.file.relativePath == u"Third.md"_qs; });
    const auto index = std::find_if(batch.prepared.begin(), batch.prepared.end(),
                                    [](const auto& p) { return p.file.relativePath == u"Index.md"_qs; });
    ASSERT_NE(third, batch.prepared.end());
    ASSERT_NE(index, batch.prepared.end());

    // Third.md begins with a byte-order mark, which the write keeps: the
    // "after" digest is of those exact bytes.
    ASSERT_TRUE(Editor::MarkdownFile(third->file.url).write(third->savedAfter));
    EXPECT_TRUE(readFile(path(u"Third.md"_qs)).startsWith(byteOrderMark));
    EXPECT_EQ(readFile(path(u"Third.md"_qs)), third->writtenBytes());
    // Index.md: checkpointed, never written. Quiet.md: changed by someone else.
    put(u"Quiet.md"_qs, "edited elsewhere\n");
    const auto quiet = std::find_if(batch.prepared.begin(), batch.prepared.end(),
                                    [](const auto& p) { return p.file.relativePath == u"Quiet.md"_qs; });

    auto again = request();
    // All three checkpoints say begun and not completed, so the log alone cannot tell which notes
    // were written; the files have to decide.
    again.recovery.insert(third->file.url.path(), third->checkpoint(false));
    again.recovery.insert(index->file.url.path(), index->checkpoint(false));
    again.recovery.insert(quiet->file.url.path(), quiet->checkpoint(false));
    const auto recovered = worker.prepare(again);
    // Only Third.md holds the text its checkpoint promised, so its receipts come back as done
    // without a second write.
    EXPECT_EQ(recovered.recovered, third->receipts);
    EXPECT_EQ(recovered.recoveredPaths, QStringList{third->file.url.path()});
    QStringList preparedPaths;
    for (const auto& prepared : recovered.prepared) {
        preparedPaths.append(prepared.file.relativePath);
        if (prepared.file.relativePath == u"Third.md"_qs) {
            // The written note is still prepared, but with nothing to change and nothing to
            // settle. Running the moves over it again would treat links that are already right as
            // old ones.
            EXPECT_EQ(prepared.savedAfter, prepared.savedBefore);
            EXPECT_TRUE(prepared.receipts.isEmpty());
        }
        if (prepared.file.relativePath == u"Index.md"_qs) {
            // The file still has its old text, so the work is prepared in full as if for the first
            // time.
            EXPECT_EQ(prepared.receipts, index->receipts);
        }
    }
    // Quiet.md matches neither digest of its checkpoint, and so it is left out of the prepared
    // notes.
    EXPECT_EQ(preparedPaths, (QStringList{u"Goals.md"_qs, u"Index.md"_qs, u"B/A/Other.md"_qs, u"Third.md"_qs}));
}

TEST_F(LinkMaintenance, CancelledBeforeTheFirstNoteGivesOnlyVanishedWork)
{
    journal.append(PendingLinkRelocation::make(
        rootURL(), WorkspaceLinks::Relocation::make(url(u"Quiet.md"_qs), Platform::FileURL(u"/gone/Quiet.md"_qs)),
        current(), std::nullopt, true));
    // As in the test above, the added record only serves as a later move and brings no receipts.
    journal[2].remaining.clear();
    Worker worker;
    // The flag is set before the call, so the worker finds it raised before it can read a note.
    const auto cancelled = std::make_shared<std::atomic<bool>>(true);
    const auto batch = worker.prepare(request(), cancelled);
    EXPECT_TRUE(batch.prepared.isEmpty());
    EXPECT_EQ(batch.readCount, 0);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(batch.vanished.size(), 2); // Quiet.md of the first two relocations
}

TEST_F(LinkMaintenance, OpenBuffersGetOneRewritePerRelocation)
{
    Worker worker;
    auto withBuffer = request();
    const QString otherPath = path(u"B/A/Other.md"_qs);
    // The buffer was typed before either move, so its relative link counts from the old folder A.
    withBuffer.buffers.insert(otherPath, Worker::Buffer{u"typed [[Plan]] [p](../Plan.md)"_qs, u"saved"_qs});
    const auto batch = worker.prepare(withBuffer);
    const auto other = std::find_if(batch.prepared.begin(), batch.prepared.end(),
                                    [](const auto& p) { return p.file.relativePath == u"B/A/Other.md"_qs; });
    ASSERT_NE(other, batch.prepared.end());
    ASSERT_EQ(other->bufferRewrites.size(), 2);
    // The text after the first move alone. A caller can thus apply the moves one at a time, each
    // rewrite starting from the result of the one before.
    EXPECT_EQ(other->bufferRewrites[0].text, u"typed [[Goals]] [p](../Goals.md)"_qs);
    // The second move puts the note one folder deeper, so ../Goals.md becomes ../../Goals.md.
    EXPECT_EQ(other->bufferRewrites[1].text, u"typed [[Goals]] [p](../../Goals.md)"_qs);
    EXPECT_EQ(other->bufferAfter, other->bufferRewrites[1].text);
    EXPECT_TRUE(other->isCurrent(readFile(otherPath), other->bufferBefore));
    // A prepared note is out of date when the buffer it was made for is gone, even if the file has
    // not changed.
    EXPECT_FALSE(other->isCurrent(readFile(otherPath), std::nullopt));
}

TEST_F(LinkMaintenance, AsynchronousPassReportsOnTheWorkersQueue)
{
    Worker worker;
    std::promise<Worker::Batch> done;
    // The callback refers to a local promise, so the test has to wait for it before returning.
    worker.prepare(request(), {}, [&](Worker::Batch batch) { done.set_value(std::move(batch)); });
    auto future = done.get_future();
    // The limit turns a callback that does not come into a failed test instead of one that hangs.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get().prepared.size(), 5);
}

// --- The caller's loop, interrupted after any step ---

struct Log {
    // Kept in the order written, because a later entry for a path overrules an earlier one.
    QList<ReferenceUpdateCheckpoint> entries;

    // Begun and never confirmed, by path.
    QHash<QString, ReferenceUpdateCheckpoint> recovery() const
    {
        // Replays the log from the start. A path that was begun and then completed drops out; one
        // that was begun once more after that is open again.
        QHash<QString, ReferenceUpdateCheckpoint> open;
        for (const auto& entry : entries) {
            if (entry.completed)
                open.remove(entry.file.path());
            else
                open.insert(entry.file.path(), entry);
        }
        return open;
    }
};

// Plays the application state's loop: each step is one call on values. Gives
// false when it stopped at `stopAfter` steps (a crash).
bool play(QList<PendingLinkRelocation>& journal, Log& log, const QList<WorkspaceFile>& files, int& steps, int stopAfter)
{
    // Asked before each action, so the refused action does not take place. With stopAfter at 2,
    // the third call raises the count to 3 and gives false, leaving exactly two actions done.
    const auto step = [&] { return ++steps <= stopAfter; };
    // A new process: confirmed rewrites discharge their receipts.
    for (const auto& entry : log.entries) {
        // A stop can fall between the confirmed write and its receipts. The log still has them, so
        // they are settled here before any note is prepared again.
        if (entry.completed) {
            for (const auto& receipt : entry.receipts)
                PendingLinkRelocation::acknowledge(journal, receipt);
        }
    }
    // More than one pass is needed when a note changed or could not be written; the limit keeps a
    // note that goes on failing from holding the loop for ever.
    for (int pass = 0; pass < 4; ++pass) {
        if (std::all_of(journal.begin(), journal.end(), [](const auto& r) { return r.remaining.isEmpty(); }))
            return true;
        // A new worker for each pass, so nothing depends on what an earlier one had in its cache.
        Worker worker;
        const Worker::IO io = Worker::IO::defaults();
        auto recovery = log.recovery();
        const auto batch = worker.prepare(Worker::Request{journal, files, {}, io, recovery});
        for (const auto& receipt : batch.vanished + batch.recovered) {
            if (!step())
                return false;
            PendingLinkRelocation::acknowledge(journal, receipt);
        }
        // Closes the open checkpoint. The receipts were settled just above, so the entry carries
        // none. Done the other way round, a stop in between would lose them: the path would no
        // longer be open and its receipts would be nowhere.
        for (const QString& path : batch.recoveredPaths)
            log.entries.append(ReferenceUpdateCheckpoint{Platform::FileURL(path), {}, {}, {}, true});
        for (const auto& prepared : batch.prepared) {
            // The file is read again right before the write, since it may have changed after the
            // batch was made. A note that differs is passed over and prepared afresh on the next
            // pass, so a foreign edit is not overwritten.
            const auto fresh = io.read(prepared.file.url);
            if (!fresh || !prepared.isCurrent(*fresh, std::nullopt))
                continue;
            if (!step())
                return false;
            // The checkpoint has to be logged before the write. If the run stops right after the
            // write, the next one finds the new text on disk and recognises it by this entry.
            log.entries.append(prepared.checkpoint(false));
            if (!step())
                return false;
            // A failed write leaves the checkpoint open, and the next pass judges the note by what
            // is on disk.
            if (!Editor::MarkdownFile(prepared.file.url).write(prepared.savedAfter))
                continue;
            if (!step())
                return false;
            // Confirmed before any receipt is settled. If the run stops among the receipts, the
            // loop at the start of the next one settles the rest from this entry.
            log.entries.append(prepared.checkpoint(true));
            for (const auto& receipt : prepared.receipts) {
                if (!step())
                    return false;
                PendingLinkRelocation::acknowledge(journal, receipt);
            }
        }
    }
    return std::all_of(journal.begin(), journal.end(), [](const auto& r) { return r.remaining.isEmpty(); });
}

TEST_F(LinkMaintenance, InterruptedAfterAnyStepEndsLikeAnUninterruptedRun)
{
    const QStringList names = {u"Goals.md"_qs, u"Index.md"_qs, u"B/A/Other.md"_qs, u"Third.md"_qs, u"Quiet.md"_qs};
    QHash<QString, QByteArray> initial;
    for (const QString& name : names)
        initial.insert(name, readFile(path(name)));
    const QList<PendingLinkRelocation> initialJournal = journal;

    // Puts back contents and journal but not locations: the notes stay where the fixture moved
    // them, as the moves were finished before the first step.
    const auto restore = [&] {
        for (const QString& name : names)
            put(name, initial.value(name));
        journal = initialJournal;
    };
    const auto snapshot = [&] {
        QHash<QString, QByteArray> contents;
        for (const QString& name : names)
            contents.insert(name, readFile(path(name)));
        return contents;
    };

    // The run without a stop supplies both the expected files and the number of steps, so the loop
    // below adapts when a step is added.
    Log log;
    int steps = 0;
    ASSERT_TRUE(play(journal, log, current(), steps, std::numeric_limits<int>::max()));
    const QHash<QString, QByteArray> expected = snapshot();
    const int total = steps;
    EXPECT_EQ(expected.value(u"Index.md"_qs), "[[Goals]] [o](B/A/Other.md)\n");
    EXPECT_EQ(expected.value(u"Third.md"_qs), byteOrderMark + "[[Other]] [x](B/A/Other.md)\n");
    // Makes sure the loop below has a fair number of places to stop; with hardly any steps it
    // would prove little.
    ASSERT_GT(total, 10);

    // Stopping at 0 allows no action, and stopping at total - 1 withholds just the last one. At
    // total the run would finish, so the loop ends before it.
    for (int stop = 0; stop < total; ++stop) {
        SCOPED_TRACE(stop);
        restore();
        Log interruptedLog;
        int counted = 0;
        EXPECT_FALSE(play(journal, interruptedLog, current(), counted, stop));
        int more = 0;
        // Serialise the journal and log as the files would hold them.
        QList<PendingLinkRelocation> reread;
        // The second run gets only what survives being written out and read back, so a field lost
        // on the way would show as a different result.
        for (const auto& record : journal)
            reread.append(*PendingLinkRelocation::fromJson(record.toJson()));
        Log rereadLog;
        for (const auto& entry : interruptedLog.entries)
            rereadLog.entries.append(*ReferenceUpdateCheckpoint::fromJson(entry.toJson()));
        // Counts its steps from zero with no limit, as a new process would, and must settle all
        // the work that is left.
        EXPECT_TRUE(play(reread, rereadLog, current(), more, std::numeric_limits<int>::max()));
        // Compares bytes, so a link rewritten twice or a lost byte-order mark fails here,
        // whichever step the first run stopped at.
        EXPECT_EQ(snapshot(), expected);
    }
}

} // namespace
