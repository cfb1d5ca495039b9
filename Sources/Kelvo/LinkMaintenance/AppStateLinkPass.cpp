// The background pass: the worker reads and rewrites off the main thread;
// every write (note, log, journal) happens here, one note at a time, each
// bracketed by checkpoints so that a crash never rewrites a note twice.
#include "Kelvo/State/AppState.h"

#include "Kelvo/LinkMaintenance/CrashProbe.h"
#include "Kelvo/LinkMaintenance/ListedPath.h"

#include <Platform/Core/MainQueue.h>

#include <QtCore/QFile>

namespace Kelvo {

// The state of one pass, shared by the calls that carry it from the worker to the last note. The
// revision, root and cancellation flag are taken at the start and checked for staleness later;
// next counts through the batch's prepared notes.
struct AppState::LinkPass {
    int revision = 0;
    Platform::FileURL root;
    Editor::LinkMaintenanceWorker::Cancellation cancelled;
    Editor::LinkMaintenanceWorker::Batch batch;
    qsizetype next = 0;
    bool written = false;
};

namespace {

// Resolves symbolic links, so two spellings of one file's path compare equal.
QString resolvedPath(const Platform::FileURL& url) { return url.standardized().resolvingSymlinks().path(); }

} // namespace

// Covers both stages: the scheduled task that has not run yet, and a pass already under way, which
// reads the shared flag.
void AppState::cancelLinkMaintenance()
{
    m_linkMaintenanceTask.cancel();
    if (m_linkPassCancelled)
        m_linkPassCancelled->store(true);
}

void AppState::scheduleLinkMaintenance(double delaySeconds)
{
    // A request while results are being applied is dropped: the pass ends
    // soon and the disk sync asks again.
    if (m_pendingLinkRelocations.isEmpty() || m_isApplyingReferenceUpdates)
        return;
    cancelLinkMaintenance();
    // Each request gets a flag of its own. Reusing the old one would either leave the new pass
    // cancelled or bring the old pass back to life.
    m_linkPassCancelled = std::make_shared<std::atomic<bool>>(false);
    const QPointer<AppState> weak(this);
    m_linkMaintenanceTask = m_scheduler->schedule(Platform::Scheduler::seconds(delaySeconds), [weak] {
        if (!weak)
            return;
        weak->m_linkMaintenanceTask.cancel();
        weak->runLinkMaintenance();
    });
}

// Any one of three things ends a pass: its flag was raised, the maintenance revision moved on, or
// another workspace root is open.
bool AppState::isLinkPassStale(const LinkPass& pass) const
{
    return (pass.cancelled && pass.cancelled->load()) || pass.revision != m_linkMaintenanceRevision
        || m_workspace->root() != std::optional(pass.root);
}

void AppState::runLinkMaintenance()
{
    // Checked again because the list may have emptied or the workspace closed during the delay.
    if (m_pendingLinkRelocations.isEmpty() || !m_workspace->root())
        return;
    auto pass = std::make_shared<LinkPass>();
    pass->revision = m_linkMaintenanceRevision;
    pass->root = *m_workspace->root();
    pass->cancelled = m_linkPassCancelled;

    Editor::LinkMaintenanceWorker::Request request;
    request.operations = m_pendingLinkRelocations;
    QList<Platform::FileURL> noteURLs;
    noteURLs.reserve(m_workspace->notes().size());
    for (const Editor::MarkdownFile& note : m_workspace->notes())
        noteURLs.append(note.url());
    request.files = Editor::WorkspaceFile::listing(noteURLs, pass->root);
    for (const OpenDocument* document : m_documents) {
        // Keyed as the worker lists the note, or the open note is never seen.
        const QString path = listedForm(document->url(), pass->root).path();
        // Both texts are sent along, so that applyPreparedLinkFile can later tell whether the open
        // note still is what the worker saw. The first document of a path wins.
        if (!request.buffers.contains(path))
            request.buffers.insert(path, {document->text(), document->savedText()});
    }
    request.io = m_linkMaintenanceIO;
    request.recovery = m_referenceUpdateRecovery;

    m_linkPassInFlight = true;
    // The worker's queue only reads; the batch comes back to the main thread.
    m_linkMaintenanceWorker->prepare(std::move(request), pass->cancelled, [this, pass](Editor::LinkMaintenanceWorker::Batch batch) {
        pass->batch = std::move(batch);
        Platform::MainQueue::async(this, [this, pass] { applyLinkBatch(pass); });
    });
}

void AppState::applyLinkBatch(std::shared_ptr<LinkPass> pass)
{
    // Nothing has been applied yet, so a stale batch is dropped whole and only the in-flight flag
    // needs clearing.
    if (isLinkPassStale(*pass)) {
        m_linkPassInFlight = false;
        return;
    }
    m_lastReferenceReadCount = pass->batch.readCount;
    m_lastReferenceCacheHits = pass->batch.cacheHits;
    m_isApplyingReferenceUpdates = true;
    acknowledgeLinkReceipts(pass->batch.vanished);
    acknowledgeLinkReceipts(pass->batch.recovered);
    // Recovered paths leave the recovery map here; finishLinkPass deletes the log only once that
    // map is empty.
    for (const QString& path : pass->batch.recoveredPaths)
        m_referenceUpdateRecovery.remove(path);
    applyNextLinkFile(std::move(pass));
}

void AppState::applyNextLinkFile(std::shared_ptr<LinkPass> pass)
{
    const auto& prepared = pass->batch.prepared;
    // True from the call hands the rest to a later turn of the main queue, false goes straight on.
    // If the first of three notes is skipped and the second written, this turn handles both and
    // the next begins at the third. Staleness is checked before each note, and a stale pass still
    // finishes, so receipts already acknowledged are persisted.
    while (pass->next < prepared.size() && !isLinkPassStale(*pass)) {
        if (applyPreparedLinkFile(*pass, prepared[pass->next++])) {
            // Typing and other main-thread work go first between notes.
            Platform::MainQueue::async(this, [this, pass] { applyNextLinkFile(pass); });
            return;
        }
    }
    finishLinkPass(*pass);
}

// The result tells whether to yield before the next note, not whether the rewrite succeeded:
// failed reads and writes also return true. Every early return leaves the note's receipts
// unacknowledged.
bool AppState::applyPreparedLinkFile(LinkPass& pass, const Editor::LinkMaintenanceWorker::Prepared& prepared)
{
    const Platform::FileURL& url = prepared.file.url;
    const QString notePath = resolvedPath(url);
    OpenDocument* document = nullptr;
    for (OpenDocument* candidate : m_documents)
        if (resolvedPath(candidate->url()) == notePath) {
            document = candidate;
            break;
        }
    if (document) {
        // An open note is rewritten only as the worker saw it, never merged.
        const auto& before = prepared.bufferBefore;
        const bool asSeen = before && document->text() == before->text && document->savedText() == before->savedText
            && before->savedText == prepared.savedBefore;
        if (!asSeen || (isActive(document) && isComposing()))
            return false;
    }

    const bool savedChanges = prepared.savedAfter != prepared.savedBefore;
    // A closed note has neither buffer and counts as unchanged. When the saved text is unchanged
    // too, the disk is not touched and only the receipts are settled.
    const bool bufferUnchanged = prepared.bufferAfter ? prepared.bufferBefore && *prepared.bufferAfter == prepared.bufferBefore->text
                                                      : !prepared.bufferBefore;
    std::optional<Editor::ReferenceUpdateCheckpoint> checkpoint;
    if (savedChanges || !bufferUnchanged) {
        if (m_linkMaintenanceIO.isAvailable && !m_linkMaintenanceIO.isAvailable(url))
            return false;
        const auto current = m_linkMaintenanceIO.read(url);
        if (!current)
            return true;
        if (*current != prepared.original)
            return false; // changed since the worker read it: never written over
        if (savedChanges) {
            // The checkpoint goes to the log before the note is written. If it cannot be logged
            // the note stays untouched, because a crash during the write would leave no record of
            // it.
            checkpoint = prepared.checkpoint(false);
            if (!appendLinkCheckpoint(*checkpoint))
                return true;
            KELVO_CRASH_PROBE("pass.checkpointed");
            // Entered before the write, so a failed write leaves the entry in place for the next
            // pass, which receives this map.
            m_referenceUpdateRecovery.insert(url.path(), *checkpoint);
            if (!m_linkMaintenanceIO.write(url, prepared.savedAfter))
                return true; // judged by its digest next time
            KELVO_CRASH_PROBE("pass.written");
            pass.written = true;
        }
    }

    // Comes after the disk write, so a failed write leaves the open note as it was.
    if (document && prepared.bufferAfter) {
        qsizetype caret = document->caret();
        // Each rewrite moves the caret the one before it produced, so their order matters.
        for (const Editor::WorkspaceLinks::Rewrite& rewrite : prepared.bufferRewrites)
            caret = rewrite.caret(caret);
        synchronizeEditorContents(*prepared.bufferAfter, document, caret);
        document->noteSaved(prepared.savedAfter, document->file().diskIdentity());
        if (document->caret() != caret)
            document->setCaret(caret);
        document->setText(*prepared.bufferAfter);
    }

    if (checkpoint) {
        // A second record of the same checkpoint, logged after the write, marks the note as done.
        checkpoint->completed = true;
        if (!appendLinkCheckpoint(*checkpoint))
            return true; // the next pass finds the digest equal to "after"
        KELVO_CRASH_PROBE("pass.completed");
    }
    // Reached only when every needed step has succeeded; until then the recovery entry and the
    // receipts both stay.
    m_referenceUpdateRecovery.remove(url.path());
    acknowledgeLinkReceipts(prepared.receipts);
    return true;
}

void AppState::finishLinkPass(LinkPass& pass)
{
    m_isApplyingReferenceUpdates = false;
    m_linkPassInFlight = false;
    // Operations with something remaining stay in the list for a later pass.
    m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.remaining.isEmpty(); });
    if (auto persisted = persistLinkJournal(); !persisted) {
        setReferenceMaintenanceError(persisted.error().localizedDescription());
    } else {
        KELVO_CRASH_PROBE("pass.persisted");
        const auto log = linkLogURL();
        // The log goes only after the journal is persisted and no recovery entry is left. Removed
        // earlier, it would be missing after a crash that still needs its checkpoints.
        if (m_referenceUpdateRecovery.isEmpty() && log && QFile::exists(log->path())) {
            if (!QFile::remove(log->path()))
                setReferenceMaintenanceError(
                    Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(EACCES, log->path()))
                        .localizedDescription());
        }
    }
    updatePendingReferenceCount();
    // Goes up once per pass, not per note: three notes written still add 1.
    if (pass.written)
        setOtherNotesSaved(m_otherNotesSaved + 1);
}

} // namespace Kelvo
