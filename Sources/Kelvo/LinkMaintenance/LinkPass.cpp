// The background pass: the worker reads and rewrites off the main thread;
// every write (note, log, journal) happens here, one note at a time, each
// bracketed by checkpoints so that a crash never rewrites a note twice. The
// notes' own writes take the one road of `NoteWriting::write`.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/LinkMaintenance/ListedPath.h"

#include <Platform/Core/CrashProbe.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFile>

#include <chrono>

#include <sys/stat.h>

namespace Kelvo {

struct LinkMaintenanceController::Pass {
    int revision = 0;
    Platform::FileURL root;
    Editor::LinkMaintenanceWorker::Cancellation cancelled;
    Editor::LinkMaintenanceWorker::Batch batch;
    qsizetype next = 0;
    bool written = false;
};

namespace {

QString resolvedPath(const Platform::FileURL& url)
{
    return url.standardized().resolvingSymlinks().path();
}

// How long one turn of the main thread settles notes that need no write.
constexpr std::chrono::milliseconds settlingTurn{4};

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
    // soon and the disk sync asks again.
    if (m_pendingLinkRelocations.isEmpty() || m_isApplying)
        return;
    cancelLinkMaintenance();
    m_passCancelled = std::make_shared<std::atomic<bool>>(false);
    const QPointer<AppState> weak(&m_state);
    m_task = m_state.scheduler().schedule(Platform::Scheduler::seconds(delaySeconds), [weak, this] {
        if (!weak)
            return;
        m_task.cancel();
        runLinkMaintenance();
    });
}

bool LinkMaintenanceController::isLinkPassStale(const Pass& pass) const
{
    return (pass.cancelled && pass.cancelled->load()) || pass.revision != m_revision
           || m_state.workspace().root() != std::optional(pass.root);
}

void LinkMaintenanceController::runLinkMaintenance()
{
    if (m_pendingLinkRelocations.isEmpty() || !m_state.workspace().root())
        return;
    auto pass = std::make_shared<Pass>();
    pass->revision = m_revision;
    pass->root = *m_state.workspace().root();
    pass->cancelled = m_passCancelled;

    Editor::LinkMaintenanceWorker::Request request;
    request.operations = m_pendingLinkRelocations;
    QList<Platform::FileURL> noteURLs;
    noteURLs.reserve(m_state.workspace().notes().size());
    for (const Editor::MarkdownFile& note : m_state.workspace().notes())
        noteURLs.append(note.url());
    request.files = Editor::WorkspaceFile::listing(noteURLs, pass->root);
    for (const OpenDocument* document : m_state.documents()) {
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
        Platform::MainQueue::async(&m_state, [this, pass] { applyLinkBatch(pass); });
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
    for (OpenDocument* document : m_state.documents())
        openNotes.append({document, resolvedPath(document->url())});
    const auto started = std::chrono::steady_clock::now();
    while (pass->next < prepared.size() && !isLinkPassStale(*pass)) {
        const Applied applied = applyPreparedLinkFile(*pass, prepared[pass->next++], openNotes);
        if (applied == Applied::touched
            || (applied == Applied::settled && std::chrono::steady_clock::now() - started > settlingTurn)) {
            Platform::MainQueue::async(&m_state, [this, pass] { applyNextLinkFile(pass); });
            return;
        }
    }
    finishLinkPass(*pass);
}

LinkMaintenanceController::Applied
LinkMaintenanceController::applyPreparedLinkFile(Pass& pass, const Editor::LinkMaintenanceWorker::Prepared& prepared,
                                                 const QList<OpenNote>& openNotes)
{
    const Platform::FileURL& url = prepared.file.url;
    OpenDocument* document = nullptr;
    if (!openNotes.isEmpty()) {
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
            if (open.resolvedPath == notePath) {
                document = open.document;
                break;
            }
        }
    }
    if (document) {
        // An open note is rewritten only as the worker saw it, never merged.
        const auto& before = prepared.bufferBefore;
        const bool asSeen = before && document->text() == before->text && document->savedText() == before->savedText
                            && before->savedText == prepared.savedBefore;
        if (!asSeen || (m_state.isActive(document) && m_state.isComposing()))
            return Applied::left;
    }

    const bool savedChanges = prepared.savedAfter != prepared.savedBefore;
    const bool bufferUnchanged = prepared.bufferAfter
                                     ? prepared.bufferBefore && *prepared.bufferAfter == prepared.bufferBefore->text
                                     : !prepared.bufferBefore;
    std::optional<Editor::ReferenceUpdateCheckpoint> checkpoint;
    std::optional<Platform::FileIdentity> identity; // the note's file after the write
    if (savedChanges || !bufferUnchanged) {
        if (m_io.isAvailable && !m_io.isAvailable(url))
            return Applied::left;
        const Editor::MarkdownFile file(url);
        // The file as read: the write below refuses any other.
        const auto seen = file.diskIdentity();
        const auto current = m_io.read(url);
        if (!current)
            return Applied::touched;
        if (*current != prepared.original)
            return Applied::left; // changed since the worker read it: never written over
        if (savedChanges) {
            checkpoint = prepared.checkpoint(false);
            if (!appendLinkCheckpoint(*checkpoint))
                return Applied::touched;
            KELVO_CRASH_PROBE("pass.checkpointed");
            m_recovery.insert(url.path(), *checkpoint);
            // Another program's change (even one landing while the checkpoint
            // was synced) is never written over: the note stays pending.
            const auto outcome
                = NoteWriting::write(file, prepared.savedAfter, {seen, {prepared.savedBefore}}, m_writeStep);
            if (!outcome.isWritten())
                return Applied::touched; // judged by its digest next time
            KELVO_CRASH_PROBE("pass.written");
            identity = std::get<NoteWriter::Outcome::Written>(outcome.value).identity;
            pass.written = true;
        }
    }

    if (document && prepared.bufferAfter) {
        qsizetype caret = document->caret();
        for (const Editor::WorkspaceLinks::Rewrite& rewrite : prepared.bufferRewrites)
            caret = rewrite.caret(caret);
        m_documents.synchronizeEditorContents(*prepared.bufferAfter, document, caret);
        document->noteSaved(prepared.savedAfter, savedChanges ? identity : document->diskIdentity());
        if (document->caret() != caret)
            document->setCaret(caret);
        document->setText(*prepared.bufferAfter);
    }

    if (checkpoint) {
        // Its line goes into the log with the next note's opening line.
        checkpoint->completed = true;
        m_finishedLine = std::move(checkpoint);
    }
    m_recovery.remove(url.path());
    acknowledgeLinkReceipts(prepared.receipts);
    return savedChanges || !bufferUnchanged ? Applied::touched : Applied::settled;
}

void LinkMaintenanceController::finishLinkPass(Pass& pass)
{
    m_isApplying = false;
    m_passInFlight = false;
    // A failure leaves the line out; the note's digest tells the next pass.
    (void)appendLinkCheckpoints({});
    m_finishedLine.reset();
    m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.remaining.isEmpty(); });
    if (auto persisted = persistLinkJournal(); !persisted) {
        m_state.setReferenceMaintenanceError(persisted.error().localizedDescription());
    } else {
        KELVO_CRASH_PROBE("pass.persisted");
        const auto log = linkLogURL();
        if (m_recovery.isEmpty() && log && QFile::exists(log->path())) {
            if (!QFile::remove(log->path()))
                m_state.setReferenceMaintenanceError(
                    Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(EACCES, log->path()))
                        .localizedDescription());
        }
    }
    updatePendingReferenceCount();
    if (pass.written)
        m_state.setOtherNotesSaved(m_state.otherNotesSaved() + 1);
}

void LinkMaintenanceController::stopForTermination()
{
    // What the pass applied so far is journaled (each note it finished has
    // its completed line in the log too), so the next launch goes on from
    // there.
    const bool applying = m_isApplying;
    cancelLinkMaintenance();
    m_passInFlight = false;
    if (!applying)
        return;
    m_isApplying = false;
    (void)appendLinkCheckpoints({});
    m_finishedLine.reset();
    m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.remaining.isEmpty(); });
    if (auto persisted = persistLinkJournal(); !persisted)
        m_state.setReferenceMaintenanceError(persisted.error().localizedDescription());
    updatePendingReferenceCount();
}

} // namespace Kelvo
