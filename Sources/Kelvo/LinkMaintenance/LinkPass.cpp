// The background pass: the worker lists, reads and rewrites off the main
// thread, and the notes no editor shows are checked and written off it too,
// on the queue of link writes, one at a time, so that a slow disk never
// holds up a key; the pass's end (the log closed, the journal replaced) runs
// there too. The main thread keeps the books between those writes and
// rewrites open notes itself. Each write is bracketed by checkpoints so that
// a crash never rewrites a note twice: the opening lines of a run of notes
// go into the log under one sync before the first of them is written, and
// their closing lines with the next run's opening ones: one sync of the log
// per run instead of one per note. The notes' own writes take the one write
// path of `NoteWriting::write`.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/LinkMaintenance/LinkJournal.h"
#include "Kelvo/LinkMaintenance/ListedPath.h"

#include <Editor/Localized.h>

#include <Platform/Core/CrashProbe.h>
#include <Platform/Core/MainQueue.h>

#include <chrono>

#include <sys/stat.h>

namespace Kelvo {

struct LinkMaintenanceController::LinkRun {
    struct Candidate {
        Platform::FileURL url;
        QByteArray original; // what the worker read
        Editor::ReferenceUpdateCheckpoint line;
    };
    QList<Candidate> candidates;
    // Made by `checkLinkRun`: the candidates that still hold what was read.
    QList<Editor::ReferenceUpdateCheckpoint> lines;
    QHash<QString, BegunWrite> begun;
};

// What goes to the queue of link writes for one closed note, and what comes
// back.
struct LinkMaintenanceController::LinkWrite {
    qsizetype index = 0;
    LinkRun run;
    qsizetype finishedLines = 0;       // how many of the finished lines go in first
    std::optional<BegunWrite> earlier; // the note begun by an earlier run
    // The answer.
    bool skipped = false; // the pass was cancelled before anything was done
    std::expected<void, Editor::MarkdownFileError> appended;
    std::optional<NoteWriter::Outcome> outcome;
    bool settled = false;
};

struct LinkMaintenanceController::Booking {
    std::function<void()> book; // made on the queue, run on the main thread
    std::atomic<bool> done = false;
};

struct LinkMaintenanceController::Pass {
    int revision = 0;
    Platform::FileURL root;
    Editor::LinkMaintenanceWorker::Cancellation cancelled;
    Editor::LinkMaintenanceWorker::Batch batch;
    qsizetype next = 0;
    bool written = false;
    // The notes before this one have been looked at for opening lines.
    qsizetype begunUntil = 0;
    // Notes per run of opening lines: a few at first, so that the first notes
    // land soon, then more, so that a long pass syncs its log rarely.
    qsizetype runLength = 4;
};

namespace {

QString resolvedPath(const Platform::FileURL& url)
{
    return url.standardized().resolvingSymlinks().path();
}

// How long one turn of the main thread settles notes that need no write.
constexpr std::chrono::milliseconds settlingTurn{4};

// The most notes whose opening lines are logged together.
constexpr qsizetype longestRun = 64;

} // namespace

void LinkMaintenanceController::cancelLinkMaintenance()
{
    m_task.cancel();
    if (m_passCancelled)
        m_passCancelled->store(true);
}

void LinkMaintenanceController::scheduleLinkMaintenance(double delaySeconds)
{
    // A request while results are being applied is dropped: the pass ends
    // soon and the disk sync asks again. One made while the ended pass's
    // records are written is kept for when they land.
    if (m_pendingLinkRelocations.isEmpty())
        return;
    if (m_isApplying) {
        m_passAskedWhileEnding = m_passAskedWhileEnding || m_passEnding;
        return;
    }
    cancelLinkMaintenance();
    m_passCancelled = std::make_shared<std::atomic<bool>>(false);
    const QPointer<QObject> weak(&m_parts.owner);
    m_task = m_parts.scheduler.schedule(Platform::Scheduler::seconds(delaySeconds), [weak, this] {
        if (!weak)
            return;
        m_task.cancel();
        runLinkMaintenance();
    });
}

bool LinkMaintenanceController::isLinkPassStale(const Pass& pass) const
{
    return (pass.cancelled && pass.cancelled->load()) || pass.revision != m_revision
           || m_parts.workspace.root() != std::optional(pass.root);
}

void LinkMaintenanceController::runLinkMaintenance()
{
    if (m_pendingLinkRelocations.isEmpty() || !m_parts.workspace.root())
        return;
    // A queued move has not happened yet: a pass now would point links at
    // where the item is not. The move asks for one when it lands.
    if (hasMovesInFlight()) {
        m_passAskedWhileMoving = true;
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->revision = m_revision;
    pass->root = *m_parts.workspace.root();
    pass->cancelled = m_passCancelled;

    Editor::LinkMaintenanceWorker::Request request;
    request.operations = m_pendingLinkRelocations;
    // Listed on the worker: a large folder's listing is no main-thread turn.
    request.notes = m_parts.workspace.notes();
    request.root = pass->root;
    for (const OpenDocument* document : m_parts.openDocuments.documents()) {
        // Keyed as the worker lists the note, or the open note is never seen.
        const QString path = listedForm(document->url(), pass->root).path();
        if (!request.buffers.contains(path))
            request.buffers.insert(path, {document->text(), document->savedText()});
    }
    request.io = m_io;
    request.recovery = m_recovery;

    m_passInFlight = true;
    // The worker's queue only reads; the batch comes back to the main thread.
    m_worker.prepare(std::move(request), pass->cancelled, [this, pass](Editor::LinkMaintenanceWorker::Batch batch) {
        pass->batch = std::move(batch);
        Platform::MainQueue::async(&m_parts.owner, [this, pass] { applyLinkBatch(pass); });
    });
}

void LinkMaintenanceController::applyLinkBatch(std::shared_ptr<Pass> pass)
{
    if (isLinkPassStale(*pass)) {
        m_passInFlight = false;
        return;
    }
    m_lastReadCount = pass->batch.readCount;
    m_lastCacheHits = pass->batch.cacheHits;
    m_isApplying = true;
    acknowledgeLinkReceipts(pass->batch.vanished);
    if (!pass->batch.unreadable.isEmpty()) {
        // Given up after failed reads: said once, as the note's work leaves.
        QStringList names;
        for (const Platform::FileURL& note : pass->batch.unreadable)
            names << QStringLiteral("“%1”").arg(note.lastPathComponent());
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("Links in %@ were not updated: the note could not be read."),
                                      {names.join(QStringLiteral(", "))}));
    }
    acknowledgeLinkReceipts(pass->batch.recovered);
    for (const QString& path : pass->batch.recoveredPaths)
        m_recovery.remove(path);
    applyNextLinkFile(std::move(pass));
}

void LinkMaintenanceController::applyNextLinkFile(std::shared_ptr<Pass> pass)
{
    const auto& prepared = pass->batch.prepared;
    // Most notes have nothing to write: those are settled many to a turn,
    // for a few milliseconds. A note written or an editor changed ends the
    // turn, so typing and other main-thread work go first between them.
    QList<OpenNote> openNotes;
    for (OpenDocument* document : m_parts.openDocuments.documents())
        openNotes.append({document, resolvedPath(document->url())});
    const auto started = std::chrono::steady_clock::now();
    while (pass->next < prepared.size() && !isLinkPassStale(*pass)) {
        const Applied applied = applyPreparedLinkFile(pass, pass->next++, openNotes);
        if (applied == Applied::waiting)
            return;
        // A note put off costs as much as one that needed nothing: both
        // count against the turn.
        if (applied == Applied::changed || std::chrono::steady_clock::now() - started > settlingTurn) {
            Platform::MainQueue::async(&m_parts.owner, [this, pass] { applyNextLinkFile(pass); });
            return;
        }
    }
    finishLinkPass(pass);
}

OpenDocument* LinkMaintenanceController::openNoteOf(const Platform::FileURL& url, const QList<OpenNote>& openNotes)
{
    if (openNotes.isEmpty())
        return nullptr;
    // A note that is no link itself resolves to a path ending in its own
    // name: only an open note ending so can be it, and only then is the
    // note's path resolved.
    struct stat status;
    const bool isLink = ::lstat(url.systemPath().constData(), &status) == 0 && S_ISLNK(status.st_mode);
    const QString ownName = u'/' + url.lastPathComponent();
    QString notePath;
    for (const OpenNote& open : openNotes) {
        if (!isLink && !open.resolvedPath.endsWith(ownName))
            continue;
        if (notePath.isEmpty())
            notePath = resolvedPath(url);
        if (open.resolvedPath == notePath)
            return open.document;
    }
    return nullptr;
}

bool LinkMaintenanceController::mayRewriteOpenNote(const OpenDocument* document,
                                                   const Editor::LinkMaintenanceWorker::Prepared& prepared) const
{
    if (!document)
        return true;
    // An open note is rewritten only as the worker saw it, never merged.
    const auto& before = prepared.bufferBefore;
    const bool asSeen = before && document->text() == before->text && document->savedText() == before->savedText
                        && Editor::MarkdownFile::isWrittenAs(before->savedText, prepared.savedBefore);
    return asSeen && !(m_parts.openDocuments.isActive(document) && m_parts.isComposing());
}

LinkMaintenanceController::LinkRun LinkMaintenanceController::planLinkRun(Pass& pass, qsizetype index,
                                                                          const QList<OpenNote>& openNotes)
{
    const auto& prepared = pass.batch.prepared;
    LinkRun run;
    qsizetype at = index;
    for (; at < prepared.size() && run.candidates.size() < pass.runLength; ++at) {
        const auto& note = prepared[at];
        if (note.savedAfter == note.savedBefore)
            continue;
        const Platform::FileURL& url = note.file.url;
        if (!mayRewriteOpenNote(openNoteOf(url, openNotes), note))
            continue;
        if (m_io.isAvailable && !m_io.isAvailable(url))
            continue;
        run.candidates.append({url, note.original, note.checkpoint(false)});
    }
    pass.begunUntil = at;
    pass.runLength = std::min(pass.runLength * 2, longestRun);
    return run;
}

void LinkMaintenanceController::checkLinkRun(LinkRun& run, const Editor::LinkMaintenanceWorker::IO& io)
{
    for (const LinkRun::Candidate& candidate : run.candidates) {
        // The file as read: the write refuses any other.
        const auto seen = Editor::MarkdownFile(candidate.url).diskIdentity();
        const auto current = io.read(candidate.url);
        if (!current || *current != candidate.original)
            continue; // unreadable, or changed since the worker read it: never written over
        run.lines.append(candidate.line);
        run.begun.insert(candidate.url.path(), BegunWrite{candidate.line, seen});
    }
}

void LinkMaintenanceController::recordLinkRun(const LinkRun& run)
{
    for (auto entry = run.begun.cbegin(); entry != run.begun.cend(); ++entry)
        m_recovery.insert(entry.key(), entry->checkpoint);
    m_begun.insert(run.begun);
}

void LinkMaintenanceController::startLinkWrite(const std::shared_ptr<Pass>& pass, qsizetype index, LinkRun run)
{
    const Editor::LinkMaintenanceWorker::Prepared& prepared = pass->batch.prepared[index];
    auto write = std::make_shared<LinkWrite>();
    write->index = index;
    write->run = std::move(run);
    // The finished lines waiting ride with a run's opening lines only: one
    // sync of the log per run, not per note.
    write->finishedLines = write->run.candidates.isEmpty() ? 0 : m_finishedLines.size();
    const QString path = prepared.file.url.path();
    if (const auto found = m_begun.constFind(path); found != m_begun.cend())
        write->earlier = *found;
    const std::optional<Platform::FileURL> log = linkLogURL();
    // Recorded before the write lands: the folder watcher must not take the
    // pass's writes for another program's and rebuild the tree on the main
    // thread.
    m_parts.workspace.noteWrittenHere(prepared.file.url);
    m_linkWrite = write;
    m_linkWritePass = pass;
    m_writes.async([write, finished = m_finishedLines.first(write->finishedLines), log, path,
                    file = Editor::MarkdownFile(prepared.file.url), text = prepared.savedAfter,
                    savedBefore = prepared.savedBefore, io = m_io, step = m_writeStep, cancelled = pass->cancelled,
                    alive = m_alive, state = &m_parts.owner, this] {
        // A quit or a new pass stops here, before the next note: nothing of
        // this one is done.
        if (cancelled && cancelled->load()) {
            write->skipped = true;
        } else {
            checkLinkRun(write->run, io);
            QList<Editor::ReferenceUpdateCheckpoint> lines;
            if (!write->run.lines.isEmpty())
                lines = finished + write->run.lines;
            write->appended = lines.isEmpty() || !log ? std::expected<void, Editor::MarkdownFileError>()
                                                      : LinkJournal::append(*log, lines);
            if (!lines.isEmpty() && write->appended) {
                if (!finished.isEmpty())
                    KELVO_CRASH_PROBE("pass.completed");
                KELVO_CRASH_PROBE("pass.checkpointed");
            }
            const std::optional<BegunWrite> begun
                = write->run.begun.contains(path) ? std::optional(write->run.begun.value(path)) : write->earlier;
            if (write->appended && begun) {
                // Another program's change (even one landing while the
                // checkpoint was synced) is never written over.
                write->outcome = NoteWriting::write(file, text, {begun->seen, {savedBefore}}, step);
                if (write->outcome->isWritten())
                    KELVO_CRASH_PROBE("pass.written");
            }
        }
        Platform::MainQueue::async(state, [write, alive, state, this] {
            if (!*alive || write->settled || !m_linkWritePass)
                return;
            std::shared_ptr<Pass> current = m_linkWritePass;
            finishLinkWrite(*current, *write);
            // The next note in a turn of its own: keys typed meanwhile go first.
            Platform::MainQueue::async(state, [current, alive, this] {
                if (*alive)
                    applyNextLinkFile(current);
            });
        });
    });
}

void LinkMaintenanceController::settleLinkWrite()
{
    if (!m_linkWrite && m_bookings.isEmpty())
        return;
    (void)m_writes.drain();
    if (m_linkWrite && !m_linkWrite->settled)
        finishLinkWrite(*m_linkWritePass, *m_linkWrite);
    bookRecordKeeping();
}

void LinkMaintenanceController::queueRecordKeeping(std::function<std::function<void()>()> work)
{
    auto booking = std::make_shared<Booking>();
    m_bookings.append(booking);
    m_writes.async([booking, work = std::move(work), alive = m_alive, state = &m_parts.owner, this] {
        booking->book = work();
        booking->done.store(true);
        Platform::MainQueue::async(state, [alive, this] {
            if (*alive)
                bookRecordKeeping();
        });
    });
}

void LinkMaintenanceController::bookRecordKeeping()
{
    while (!m_bookings.isEmpty() && m_bookings.first()->done.load()) {
        const std::shared_ptr<Booking> booking = m_bookings.takeFirst();
        if (booking->book)
            booking->book();
    }
}

void LinkMaintenanceController::queueJournalWrite(const char* probe)
{
    const auto journal = linkJournalURL();
    if (!journal)
        return;
    queueRecordKeeping([journal = *journal, contents = LinkJournal::Contents{*m_root, m_pendingLinkRelocations, std::nullopt}, probe,
                        this]() -> std::function<void()> {
        const auto written = LinkJournal::write(journal, contents);
        if (!written)
            return [error = written.error(), this] {
                m_parts.setMaintenanceError(error.localizedDescription());
            };
        KELVO_CRASH_PROBE(probe);
        return {};
    });
}

void LinkMaintenanceController::queueLinkCheckpoints(const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints,
                                                     const char* probe)
{
    const auto log = linkLogURL();
    if (!log)
        return;
    QList<Editor::ReferenceUpdateCheckpoint> lines = std::exchange(m_finishedLines, {});
    const bool finishing = !lines.isEmpty();
    lines.append(checkpoints);
    queueRecordKeeping([log = *log, lines, finishing, probe]() -> std::function<void()> {
        if (LinkJournal::append(log, lines)) {
            if (finishing)
                KELVO_CRASH_PROBE("pass.completed");
            KELVO_CRASH_PROBE(probe);
        }
        return {};
    });
}

void LinkMaintenanceController::finishLinkWrite(Pass& pass, LinkWrite& write)
{
    write.settled = true;
    m_linkWrite.reset();
    const Editor::LinkMaintenanceWorker::Prepared& prepared = pass.batch.prepared[write.index];
    const Platform::FileURL& url = prepared.file.url;
    if (write.skipped) {
        pass.begunUntil = std::min(pass.begunUntil, write.index); // its run was never logged
        return;
    }
    if (!write.appended) {
        // Nothing of this run is begun: its notes are looked at again.
        pass.begunUntil = write.index + 1;
        reportLinkLogFailure(write.appended.error());
        return;
    }
    if (!write.run.lines.isEmpty()) {
        m_finishedLines.remove(0, std::min(write.finishedLines, m_finishedLines.size()));
        recordLinkRun(write.run);
    }
    if (!write.outcome)
        return; // found changed or unreadable when its run began
    const auto begun = m_begun.constFind(url.path());
    if (write.outcome->isConflicted()) {
        abandonBegunWrite(url.path()); // refused before anything was written
        return;
    }
    if (!write.outcome->isWritten()) {
        m_begun.remove(url.path());
        return; // judged by its digest next time
    }
    Editor::ReferenceUpdateCheckpoint checkpoint = begun->checkpoint;
    m_begun.erase(begun);
    pass.written = true;
    // Its line goes into the log with the next run's opening lines.
    checkpoint.completed = true;
    m_finishedLines.append(std::move(checkpoint));
    m_recovery.remove(url.path());
    acknowledgeLinkReceipts(prepared.receipts);
}

void LinkMaintenanceController::abandonBegunWrite(const QString& path)
{
    const auto found = m_begun.constFind(path);
    if (found == m_begun.cend())
        return;
    Editor::ReferenceUpdateCheckpoint line = found->checkpoint;
    line.receipts.clear();
    line.completed = true;
    m_finishedLines.append(std::move(line));
    m_recovery.remove(path);
    m_begun.erase(found);
}

QList<Editor::ReferenceUpdateCheckpoint> LinkMaintenanceController::takeClosingLines()
{
    for (const QString& path : m_begun.keys())
        abandonBegunWrite(path);
    return std::exchange(m_finishedLines, {});
}

void LinkMaintenanceController::closeLinkLog()
{
    settleLinkWrite();
    const auto log = linkLogURL();
    const QList<Editor::ReferenceUpdateCheckpoint> lines = takeClosingLines();
    if (!log || lines.isEmpty())
        return;
    // A failure leaves the lines out; the notes' digests tell the next pass.
    if (auto appended = LinkJournal::append(*log, lines); !appended)
        reportLinkLogFailure(appended.error());
    else
        KELVO_CRASH_PROBE("pass.completed");
}

LinkMaintenanceController::Applied LinkMaintenanceController::applyPreparedLinkFile(const std::shared_ptr<Pass>& passPointer,
                                                                                   qsizetype index,
                                                                                   const QList<OpenNote>& openNotes)
{
    Pass& pass = *passPointer;
    const Editor::LinkMaintenanceWorker::Prepared& prepared = pass.batch.prepared[index];
    const Platform::FileURL& url = prepared.file.url;
    OpenDocument* document = openNoteOf(url, openNotes);
    if (!mayRewriteOpenNote(document, prepared)) {
        abandonBegunWrite(url.path());
        return Applied::deferred;
    }

    const bool savedChanges = prepared.savedAfter != prepared.savedBefore;
    const bool bufferUnchanged = prepared.bufferAfter
                                     ? prepared.bufferBefore && *prepared.bufferAfter == prepared.bufferBefore->text
                                     : !prepared.bufferBefore;
    std::optional<Editor::ReferenceUpdateCheckpoint> checkpoint;
    std::optional<Platform::FileIdentity> identity; // the note's file after the write
    if (savedChanges) {
        LinkRun run;
        if (index >= pass.begunUntil)
            run = planLinkRun(pass, index, openNotes);
        if (!document) {
            // Nothing to wait for: neither a run to check nor a write.
            if (run.candidates.isEmpty() && !m_begun.contains(url.path()))
                return Applied::deferred; // found changed or unavailable when its run began
            startLinkWrite(passPointer, index, std::move(run));
            return Applied::waiting;
        }
        checkLinkRun(run, m_io);
        if (!run.lines.isEmpty()) {
            if (auto appended = appendLinkCheckpoints(run.lines); !appended) {
                // Nothing of this run is begun: its notes are looked at again.
                pass.begunUntil = index + 1;
                reportLinkLogFailure(appended.error());
                return Applied::changed;
            }
            KELVO_CRASH_PROBE("pass.checkpointed");
            recordLinkRun(run);
        }
        const auto begun = m_begun.constFind(url.path());
        if (begun == m_begun.cend())
            return Applied::deferred; // found changed or unreadable when its run began
        const Editor::MarkdownFile file(url);
        m_parts.workspace.noteWrittenHere(url);
        // Another program's change (even one landing while the checkpoint
        // was synced) is never written over: the note stays pending.
        const auto outcome
            = NoteWriting::write(file, prepared.savedAfter, {begun->seen, {prepared.savedBefore}}, m_writeStep);
        if (outcome.isConflicted()) {
            abandonBegunWrite(url.path()); // refused before anything was written
            return Applied::changed;
        }
        if (!outcome.isWritten()) {
            m_begun.erase(begun);
            return Applied::changed; // judged by its digest next time
        }
        KELVO_CRASH_PROBE("pass.written");
        checkpoint = begun->checkpoint;
        m_begun.erase(begun);
        identity = std::get<NoteWriter::Outcome::Written>(outcome.value).identity;
        pass.written = true;
    } else if (!bufferUnchanged) {
        if (m_io.isAvailable && !m_io.isAvailable(url))
            return Applied::deferred;
        const auto current = m_io.read(url);
        if (!current)
            return Applied::changed;
        if (*current != prepared.original)
            return Applied::deferred; // changed since the worker read it
    }

    if (document && prepared.bufferAfter) {
        qsizetype caret = document->caret();
        for (const Editor::WorkspaceLinks::Rewrite& rewrite : prepared.bufferRewrites)
            caret = rewrite.caret(caret);
        m_documents.synchronizeEditorContents(*prepared.bufferAfter, document, caret);
        // A clean note stays clean when its file differs only in line ends.
        const QString& saved = Editor::MarkdownFile::isWrittenAs(*prepared.bufferAfter, prepared.savedAfter)
                                   ? *prepared.bufferAfter
                                   : prepared.savedAfter;
        document->noteSaved(saved, savedChanges ? identity : document->diskIdentity());
        if (document->caret() != caret)
            document->setCaret(caret);
        document->setText(*prepared.bufferAfter);
    }

    if (checkpoint) {
        // Its line goes into the log with the next run's opening lines.
        checkpoint->completed = true;
        m_finishedLines.append(std::move(*checkpoint));
    }
    m_recovery.remove(url.path());
    acknowledgeLinkReceipts(prepared.receipts);
    return savedChanges || !bufferUnchanged ? Applied::changed : Applied::unchanged;
}

void LinkMaintenanceController::reportLinkLogFailure(const Editor::MarkdownFileError& error)
{
    // The notes stay pending and are tried again; the user learns why their
    // links lag (a full disk, most often).
    m_parts.statusLine.setMessage(Editor::Localized::string(
        QStringLiteral("Links in other notes were not updated: %@"), {error.localizedDescription()}));
}

void LinkMaintenanceController::finishLinkPass(const std::shared_ptr<Pass>& pass)
{
    settleLinkWrite();
    m_linkWritePass.reset();
    // A pass that went stale leaves notes begun and not written.
    const QList<Editor::ReferenceUpdateCheckpoint> lines = takeClosingLines();
    m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.listed && operation.remaining.isEmpty(); });
    updatePendingReferenceCount();
    const auto journal = linkJournalURL();
    std::optional<LinkJournal::Contents> contents;
    if (journal)
        contents = LinkJournal::Contents{*m_root, m_pendingLinkRelocations, std::nullopt};
    const auto log = linkLogURL();
    // Nothing begun is left unconfirmed: the log has nothing more to say.
    const bool removesLog = m_recovery.isEmpty() && log;
    m_passEnding = true;
    // The same order as ever (closing lines, journal, removal); only the
    // thread differs, and whatever writes the log or journal next waits for it.
    // The batch (every note's texts as read) is let go of there too: freeing
    // it is no main-thread turn.
    auto batch = std::make_shared<Editor::LinkMaintenanceWorker::Batch>(std::exchange(pass->batch, {}));
    queueRecordKeeping([batch = std::move(batch), written = pass->written, lines, journal, contents, log, removesLog,
                        this]() -> std::function<void()> {
        std::expected<void, Editor::MarkdownFileError> appended;
        if (log && !lines.isEmpty()) {
            appended = LinkJournal::append(*log, lines);
            if (appended)
                KELVO_CRASH_PROBE("pass.completed");
        }
        std::expected<void, Editor::MarkdownFileError> persisted;
        if (journal)
            persisted = LinkJournal::write(*journal, *contents);
        std::expected<void, Editor::MarkdownFileError> removed;
        if (persisted) {
            KELVO_CRASH_PROBE("pass.persisted");
            if (removesLog)
                removed = LinkJournal::removeLog(*log);
        }
        return [written, appended, persisted, removed, this] {
            m_isApplying = false;
            m_passInFlight = false;
            m_passEnding = false;
            // A failure leaves the lines out; the notes' digests tell the next pass.
            if (!appended)
                reportLinkLogFailure(appended.error());
            if (!persisted) {
                m_parts.setMaintenanceError(persisted.error().localizedDescription());
            } else if (!removed) {
                m_parts.setMaintenanceError(removed.error().localizedDescription());
                reportLinkLogFailure(removed.error());
            }
            if (written)
                m_parts.countOtherNoteSaved();
            if (std::exchange(m_passAskedWhileEnding, false))
                scheduleLinkMaintenance(AppState::observationDebounce);
        };
    });
}

void LinkMaintenanceController::stopForTermination()
{
    // What the pass applied so far is journaled (each note it finished has
    // its completed line in the log too), so the next launch goes on from
    // there. A queued move is the user's and short: it lands first.
    finishMovesInFlight();
    cancelLinkMaintenance();
    settleLinkWrite(); // a note being written, or a pass's end, is finished and booked
    const bool applying = m_isApplying;
    m_passInFlight = false;
    if (!applying)
        return;
    m_isApplying = false;
    closeLinkLog();
    m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.listed && operation.remaining.isEmpty(); });
    if (auto persisted = persistLinkJournal(); !persisted)
        m_parts.setMaintenanceError(persisted.error().localizedDescription());
    updatePendingReferenceCount();
}

} // namespace Kelvo
