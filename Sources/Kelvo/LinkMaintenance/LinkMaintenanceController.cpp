// Moving a note or folder with its links: the move is journaled before
// anything moves, the moved note is rewritten for its new place at once, and
// the other notes follow in the background pass.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/LinkMaintenance/LinkJournal.h"
#include "Kelvo/LinkMaintenance/ListedPath.h"

#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/WorkspaceOrder.h>
#include <Platform/Core/CrashProbe.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>
#include <atomic>

namespace Kelvo {

using Editor::MarkdownFileError;

// One move on its way through `maintainingLinks`: what it moves, and what
// undoing it goes back to.
struct LinkMaintenanceController::Move {
    // Relocations, records and checkpoints speak the workspace's own paths,
    // whatever path the caller came by (an open note's may differ).
    Platform::FileURL root;
    Platform::FileURL from;
    Platform::FileURL to;
    Platform::FileURL target; // `to`, standardized
    Editor::WorkspaceFile moved;
    QList<Editor::WorkspaceFile> files;
    Editor::WorkspaceLinks::Relocation relocation;
    bool movedNote = false; // the item is a note: listed even before the listing has it
    QUuid entry;            // its pending relocation (queued moves)

    // With given contents only: the moved note's bytes at its old place
    // (what undoing goes back to) and its text for the new place.
    std::optional<QByteArray> oldBytes;
    // The file as `oldBytes` were read from it: written only while it is so.
    std::optional<Platform::FileIdentity> oldIdentity;
    // The moved note's editor, if open: it learns each write's identity.
    OpenDocument* open = nullptr;
    Editor::WorkspaceLinks::Rewrite rewrite;
    QList<Editor::LinkMaintenanceReceipt> receipts;
    std::optional<Editor::ReferenceUpdateCheckpoint> checkpoint;

    QList<Editor::PendingLinkRelocation> previousJournal;
    Editor::WorkspaceOrder order;
    QSet<QString> expanded;
    std::optional<Platform::FileURL> selection;
    // What undoing could not undo, said after the error itself.
    QStringList messages;
};

// A move asked for without holding up the main thread: planned when it
// comes first in line, journaled on the queue of link writes, landed back on
// the main thread.
struct LinkMaintenanceController::QueuedMove {
    Platform::FileURL item;
    Platform::FileURL destination;
    FileStep relocate;
    MoveLanded landed;
    Move move; // planned when it starts
    bool started = false;
    // Made on the queue: the journal's outcome, and the move's notes, listed
    // there so that a large folder's listing is no main-thread turn.
    std::expected<void, MarkdownFileError> journaled;
    QList<Editor::WorkspaceFile> files;
    QSet<QString> remaining;
    std::atomic<bool> answered = false;

    // A note's move with its text: what the main thread hands the queue
    // when it starts (the text with the note's older pending updates folded
    // in, what the open note last saved, the pass's lines still waiting for
    // the log) ...
    std::optional<QString> contents;
    FileStep rollback;
    RewriteLanded rewritten;
    QString foldedText;
    QList<Editor::WorkspaceLinks::Rewrite> preceding;
    QPointer<OpenDocument> open;
    std::optional<QString> openSaved;
    QList<Editor::ReferenceUpdateCheckpoint> finishedLines;
    // ... and what the queue makes: the note read and its text written in
    // place (the bytes it held before, when that write was made), a change
    // found behind the open note, the checkpoint logged, and after the
    // relocation (`writing`) the write at the new place.
    std::expected<void, MarkdownFileError> prepared;
    std::optional<QString> conflict;
    std::optional<QByteArray> originalBytes;
    std::expected<void, MarkdownFileError> checkpointed;
    bool writing = false;
    std::optional<NoteWriter::Outcome> written;
};

namespace {

QString resolvedPath(const Platform::FileURL& url)
{
    return url.standardized().resolvingSymlinks().path();
}

// Puts `original` back where `ours` were written, unless another program's
// bytes stand there now; what a failed restore says.
std::optional<QString> restoreBytes(const Platform::FileURL& target, const QByteArray& ours, const QByteArray& original)
{
    if (ours == original)
        return std::nullopt;
    const Editor::MarkdownFile file(target);
    const auto seen = file.diskIdentity();
    const auto current = file.readData(false);
    if (!current || *current != ours)
        return std::nullopt;
    const auto restored = Editor::ICloudDrive::contains(target)
                              ? Editor::ICloudDrive::coordinatedWrite(original, target, seen)
                              : Editor::MarkdownFile::replace(original, target, seen);
    if (!restored)
        return restored.error().localizedDescription();
    return std::nullopt;
}

} // namespace

LinkMaintenanceController::LinkMaintenanceController(Parts parts, DocumentsController& documents,
                                                     NoteWriter::WriteStep writeStep)
    : m_parts(std::move(parts))
    , m_documents(documents)
    , m_writeStep(std::move(writeStep))
{
}

// Releases only: delayed work finds the state gone.
LinkMaintenanceController::~LinkMaintenanceController()
{
    cancelLinkMaintenance();
    // A note write queued for the pass finds it cancelled; none outlives us.
    *m_alive = false;
    (void)m_writes.drain();
}

std::expected<Editor::WorkspaceLinks::Rewrite, MarkdownFileError>
LinkMaintenanceController::maintainingLinks(const Platform::FileURL& item, const Platform::FileURL& destination,
                                            const std::optional<QString>& primaryContents, const FileStep& relocate,
                                            const FileStep& rollback)
{
    finishMovesInFlight();
    useLinkMaintenance();
    if (const auto& error = m_parts.maintenanceError())
        return std::unexpected(MarkdownFileError::withMessage(*error));

    Move move = planMove(item, destination, primaryContents.has_value());
    if (primaryContents)
        if (auto prepared = prepareMovedNote(move, *primaryContents); !prepared)
            return std::unexpected(prepared.error());
    if (auto journaled = journalMove(move); !journaled)
        return std::unexpected(journaled.error());
    if (auto checkpointed = checkpointMove(move); !checkpointed) {
        undoJournal(move);
        return failMove(move, checkpointed.error());
    }
    if (auto relocated = relocate ? relocate() : std::expected<void, MarkdownFileError>(); !relocated) {
        undoJournal(move);
        return failMove(move, relocated.error());
    }
    KELVO_CRASH_PROBE("move.relocated");
    if (primaryContents)
        if (auto written = writeMovedNote(move); !written)
            return undoMove(move, written.error(), rollback);
    commitMove(move);
    completeMove(move);
    return move.rewrite;
}

void LinkMaintenanceController::maintainingLinksLater(const Platform::FileURL& item,
                                                      const Platform::FileURL& destination, FileStep relocate,
                                                      MoveLanded landed)
{
    auto queued = std::make_shared<QueuedMove>();
    queued->item = item;
    queued->destination = destination;
    queued->relocate = std::move(relocate);
    queued->landed = std::move(landed);
    m_queuedMoves.append(std::move(queued));
    startQueuedMove();
}

void LinkMaintenanceController::maintainingLinksLater(const Platform::FileURL& item,
                                                      const Platform::FileURL& destination, const QString& contents,
                                                      FileStep relocate, FileStep rollback, RewriteLanded landed)
{
    auto queued = std::make_shared<QueuedMove>();
    queued->item = item;
    queued->destination = destination;
    queued->contents = contents;
    queued->relocate = std::move(relocate);
    queued->rollback = std::move(rollback);
    queued->rewritten = std::move(landed);
    m_queuedMoves.append(std::move(queued));
    startQueuedMove();
}

bool LinkMaintenanceController::isMoving(const Platform::FileURL& url) const
{
    if (m_queuedMoves.isEmpty())
        return false;
    const QString path = resolvedPath(url);
    return std::any_of(m_queuedMoves.begin(), m_queuedMoves.end(), [&](const std::shared_ptr<QueuedMove>& queued) {
        return Platform::isPathInside(path, resolvedPath(queued->item));
    });
}

void LinkMaintenanceController::startQueuedMove()
{
    while (!m_queuedMoves.isEmpty() && !m_queuedMoves.first()->started) {
        const std::shared_ptr<QueuedMove> queued = m_queuedMoves.first();
        queued->started = true;
        useLinkMaintenance();
        if (const auto& error = m_parts.maintenanceError()) {
            m_queuedMoves.removeFirst();
            if (queued->landed)
                queued->landed(std::unexpected(MarkdownFileError::withMessage(*error)));
            if (queued->rewritten)
                queued->rewritten(std::unexpected(MarkdownFileError::withMessage(*error)));
            continue;
        }
        // Planned only now, when the moves before it have landed: its notes
        // are listed where those moves left them.
        Move& move = queued->move;
        move = planMove(queued->item, queued->destination, queued->contents.has_value(), false);
        // As a move made at once does, before its own entry is in the list.
        if (queued->contents) {
            queued->foldedText = *queued->contents;
            queued->preceding = foldPendingUpdates(move, queued->foldedText);
        }
        move.previousJournal = m_pendingLinkRelocations;
        // In the list at once, without its notes, so that any journal
        // written from now on holds the move (written so, as the move alone);
        // no pass starts until it lands.
        Editor::PendingLinkRelocation entry;
        entry.id = QUuid::createUuid();
        entry.root = move.root;
        entry.relocation = move.relocation;
        entry.committed = false;
        entry.listed = false;
        move.entry = entry.id;
        m_pendingLinkRelocations.append(entry);
        ++m_revision;
        if (queued->contents) {
            queueNoteMove(queued);
            return;
        }
        const auto journal = linkJournalURL();
        std::optional<LinkJournal::Contents> contents;
        if (journal)
            contents = LinkJournal::Contents{*m_root, m_pendingLinkRelocations, std::nullopt};
        m_writes.async([queued, journal, contents, root = move.root, relocation = move.relocation,
                        notes = m_parts.workspace.notes(), moved = move.moved, movedNote = move.movedNote,
                        alive = m_alive, state = &m_parts.owner, this] {
            if (journal) {
                queued->journaled = LinkJournal::write(*journal, *contents);
                if (queued->journaled)
                    KELVO_CRASH_PROBE("move.journaled");
            }
            const auto listed = listedBeforeMove(notes, root, relocation, moved, movedNote);
            queued->files = listed.files;
            queued->remaining = listed.remaining;
            queued->answered.store(true);
            Platform::MainQueue::async(state, [alive, this] {
                if (*alive)
                    landQueuedMove();
            });
        });
        return;
    }
}

Editor::PendingLinkRelocation* LinkMaintenanceController::pendingEntry(const QUuid& id)
{
    for (Editor::PendingLinkRelocation& operation : m_pendingLinkRelocations)
        if (operation.id == id)
            return &operation;
    return nullptr;
}

void LinkMaintenanceController::landQueuedMove()
{
    if (m_queuedMoves.isEmpty() || !m_queuedMoves.first()->started || !m_queuedMoves.first()->answered.load())
        return;
    if (m_queuedMoves.first()->contents) {
        const std::shared_ptr<QueuedMove> queued = m_queuedMoves.first();
        Rewriting outcome;
        if (!queued->writing) {
            const auto relocated = landNoteMove(*queued);
            if (relocated) {
                queueMovedNoteWrite(queued);
                return;
            }
            outcome = std::unexpected(relocated.error());
        } else {
            outcome = finishNoteMove(*queued);
        }
        m_queuedMoves.removeFirst();
        if (queued->rewritten)
            queued->rewritten(outcome);
        startQueuedMove();
        if (m_queuedMoves.isEmpty() && std::exchange(m_passAskedWhileMoving, false))
            scheduleLinkMaintenance(AppState::observationDebounce);
        return;
    }
    const std::shared_ptr<QueuedMove> queued = m_queuedMoves.takeFirst();
    Move& move = queued->move;
    const auto sameEntry = [&](const Editor::PendingLinkRelocation& operation) { return operation.id == move.entry; };
    std::expected<void, MarkdownFileError> outcome;
    if (!queued->journaled) {
        // Nothing moved: the journal on disk is as it was.
        m_pendingLinkRelocations.removeIf(sameEntry);
        outcome = failMove(move, queued->journaled.error());
    } else {
        if (Editor::PendingLinkRelocation* entry = pendingEntry(move.entry)) {
            entry->files = queued->files;
            entry->remaining = queued->remaining;
            entry->listed = true;
        }
        move.order = m_parts.workspace.order();
        move.expanded = m_parts.workspace.expanded();
        move.selection = m_parts.workspace.selection();
        if (auto relocated = queued->relocate ? queued->relocate() : std::expected<void, MarkdownFileError>();
            !relocated) {
            m_pendingLinkRelocations.removeIf(sameEntry);
            if (auto persisted = persistLinkJournal(); !persisted)
                move.messages.append(persisted.error().localizedDescription());
            outcome = failMove(move, relocated.error());
        } else {
            KELVO_CRASH_PROBE("move.relocated");
            if (Editor::PendingLinkRelocation* entry = pendingEntry(move.entry))
                entry->committed = true;
            // As for a move made at once: nothing waits for the commit.
            queueJournalWrite("move.committed");
            completeMove(move);
        }
    }
    if (queued->landed)
        queued->landed(outcome);
    startQueuedMove();
    if (m_queuedMoves.isEmpty() && std::exchange(m_passAskedWhileMoving, false))
        scheduleLinkMaintenance(AppState::observationDebounce);
}

void LinkMaintenanceController::queueNoteMove(const std::shared_ptr<QueuedMove>& queued)
{
    const Move& planned = queued->move;
    for (OpenDocument* document : m_parts.openDocuments.documents())
        if (resolvedPath(document->url()) == resolvedPath(planned.from)) {
            queued->open = document;
            queued->openSaved = document->savedText();
            break;
        }
    // The note's own receipt: a pass after a crash knows by digest whether
    // its new text landed, and never adjusts its links twice.
    queued->move.receipts.append(Editor::LinkMaintenanceReceipt{planned.entry, planned.moved.url.path()});
    const auto journal = linkJournalURL();
    std::optional<LinkJournal::Contents> contents;
    if (journal)
        contents = LinkJournal::Contents{*m_root, m_pendingLinkRelocations, std::nullopt};
    const auto log = linkLogURL();
    if (log)
        queued->finishedLines = std::exchange(m_finishedLines, {});
    m_parts.workspace.noteWrittenHere(planned.from);
    m_writes.async([queued, journal, contents, log, notes = m_parts.workspace.notes(), step = m_writeStep,
                    alive = m_alive, state = &m_parts.owner, this] {
        Move& move = queued->move;
        const auto answer = [&] {
            queued->answered.store(true);
            Platform::MainQueue::async(state, [alive, this] {
                if (*alive)
                    landQueuedMove();
            });
        };
        // The note as it is now; an open note's file must still hold what
        // its editor last saved.
        const Editor::MarkdownFile here(move.from.standardized());
        move.oldIdentity = here.diskIdentity();
        const auto bytes = here.readData(true);
        const auto oldText = bytes ? Editor::MarkdownFile::decode(*bytes)
                                   : std::expected<QString, MarkdownFileError>(std::unexpected(bytes.error()));
        if (!oldText) {
            queued->prepared = std::unexpected(oldText.error());
            return answer();
        }
        move.oldBytes = *bytes;
        if (queued->openSaved && !Editor::MarkdownFile::isWrittenAs(*queued->openSaved, *oldText)) {
            queued->conflict = *oldText;
            return answer();
        }
        // The given text reaches the disk at the old place before anything
        // moves, only over the bytes just read (see `writeGivenTextInPlace`).
        const QByteArray given = Editor::MarkdownFile::encode(*queued->contents, *bytes);
        if (given != *bytes) {
            const auto outcome = NoteWriting::write(here, *queued->contents, {move.oldIdentity, {*oldText}}, step);
            const auto* conflicted = std::get_if<NoteWriter::Outcome::Conflicted>(&outcome.value);
            if (conflicted && queued->openSaved) {
                queued->conflict = conflicted->diskText;
                return answer();
            }
            if (auto saved = NoteWriting::asResult(outcome, here); !saved) {
                queued->prepared = std::unexpected(saved.error());
                return answer();
            }
            queued->originalBytes = *bytes;
            move.oldBytes = given;
            move.oldIdentity = std::get<NoteWriter::Outcome::Written>(outcome.value).identity;
        }
        // A stop before anything moved gives the note its own text back.
        const auto undoInPlace = [&] {
            if (queued->originalBytes)
                if (const auto failed = restoreBytes(move.from.standardized(), *move.oldBytes, *queued->originalBytes))
                    move.messages.append(*failed);
        };
        if (journal) {
            queued->journaled = LinkJournal::write(*journal, *contents);
            if (!queued->journaled) {
                undoInPlace();
                return answer();
            }
            KELVO_CRASH_PROBE("move.journaled");
        }
        const auto listed = listedBeforeMove(notes, move.root, move.relocation, move.moved, move.movedNote);
        queued->files = listed.files;
        queued->remaining = listed.remaining;
        move.files = listed.files;
        move.rewrite = Editor::WorkspaceLinks::rewriting(queued->foldedText, move.moved, move.files, move.from, move.to,
                                                         move.root, move.relocation);
        move.rewrite.preceding = queued->preceding;
        const QByteArray newBytes = Editor::MarkdownFile::encode(move.rewrite.text, *move.oldBytes);
        move.checkpoint
            = Editor::ReferenceUpdateCheckpoint::make(move.target, *move.oldBytes, newBytes, move.receipts, false);
        if (log) {
            queued->checkpointed = LinkJournal::append(*log, queued->finishedLines + QList{*move.checkpoint});
            if (!queued->checkpointed) {
                undoInPlace();
                return answer();
            }
            if (!queued->finishedLines.isEmpty())
                KELVO_CRASH_PROBE("pass.completed");
            KELVO_CRASH_PROBE("move.checkpointed");
        }
        answer();
    });
}

std::expected<void, MarkdownFileError> LinkMaintenanceController::landNoteMove(QueuedMove& queued)
{
    Move& move = queued.move;
    const auto sameEntry = [&](const Editor::PendingLinkRelocation& operation) { return operation.id == move.entry; };
    // Refused before the journal was written: the one on disk is as it was.
    if (queued.conflict || !queued.prepared || !queued.journaled) {
        m_pendingLinkRelocations.removeIf(sameEntry);
        if (queued.conflict) {
            if (queued.open && m_parts.openDocuments.contains(queued.open))
                return raiseMoveConflict(move, *queued.open, *queued.conflict);
            return failMove(move, NoteWriting::asResult(NoteWriter::Outcome::conflicted(*queued.conflict),
                                                        Editor::MarkdownFile(move.from))
                                      .error());
        }
        return failMove(move, queued.prepared ? queued.journaled.error() : queued.prepared.error());
    }
    if (!queued.checkpointed) {
        undoJournal(move);
        return failMove(move, queued.checkpointed.error());
    }
    if (Editor::PendingLinkRelocation* entry = pendingEntry(move.entry)) {
        entry->files = queued.files;
        entry->remaining = queued.remaining;
        entry->listed = true;
    }
    if (move.checkpoint)
        m_recovery.insert(move.target.path(), *move.checkpoint);
    move.order = m_parts.workspace.order();
    move.expanded = m_parts.workspace.expanded();
    move.selection = m_parts.workspace.selection();
    if (auto relocated = queued.relocate ? queued.relocate() : std::expected<void, MarkdownFileError>(); !relocated) {
        if (queued.originalBytes)
            if (const auto failed = restoreBytes(move.from.standardized(), *move.oldBytes, *queued.originalBytes))
                move.messages.append(*failed);
        undoJournal(move);
        return failMove(move, relocated.error());
    }
    KELVO_CRASH_PROBE("move.relocated");
    return {};
}

void LinkMaintenanceController::queueMovedNoteWrite(const std::shared_ptr<QueuedMove>& queued)
{
    queued->writing = true;
    queued->answered.store(false);
    m_parts.workspace.noteWrittenHere(queued->move.target);
    m_writes.async([queued, step = m_writeStep, alive = m_alive, state = &m_parts.owner, this] {
        const Move& move = queued->move;
        // The moved file must still hold the bytes it left with.
        const Editor::MarkdownFile file(move.target);
        const auto oldText = Editor::MarkdownFile::decode(*move.oldBytes);
        queued->written = oldText ? NoteWriting::write(file, move.rewrite.text, {std::nullopt, {*oldText}}, step)
                                  : NoteWriter::Outcome::failed(oldText.error());
        if (queued->written->isWritten())
            KELVO_CRASH_PROBE("move.written");
        queued->answered.store(true);
        Platform::MainQueue::async(state, [alive, this] {
            if (*alive)
                landQueuedMove();
        });
    });
}

LinkMaintenanceController::Rewriting LinkMaintenanceController::finishNoteMove(QueuedMove& queued)
{
    Move& move = queued.move;
    if (auto written = NoteWriting::asResult(*queued.written, Editor::MarkdownFile(move.target)); !written) {
        auto undone = undoMove(move, written.error(), queued.rollback);
        // Back under its old name, the note gets its own text back too.
        if (queued.originalBytes)
            if (const auto failed = restoreBytes(move.from.standardized(), *move.oldBytes, *queued.originalBytes))
                return std::unexpected(
                    MarkdownFileError::withMessage(undone.error().localizedDescription() + u' ' + *failed));
        return undone;
    }
    // The identity of the bytes just written, never a fresh look after.
    if (queued.open && m_parts.openDocuments.contains(queued.open))
        queued.open->noteSaved(move.rewrite.text,
                               std::get<NoteWriter::Outcome::Written>(queued.written->value).identity);
    if (Editor::PendingLinkRelocation* entry = pendingEntry(move.entry))
        entry->committed = true;
    acknowledgeLinkReceipts(move.receipts);
    queueJournalWrite("move.committed");
    completeMove(move);
    return move.rewrite;
}

void LinkMaintenanceController::finishMovesInFlight()
{
    if (m_finishingMoves)
        return;
    m_finishingMoves = true;
    while (!m_queuedMoves.isEmpty()) {
        if (!m_queuedMoves.first()->started) {
            startQueuedMove();
            continue;
        }
        (void)m_writes.drain();
        if (!m_queuedMoves.first()->answered.load())
            break; // drained from the queue's own thread: cannot wait here
        landQueuedMove();
    }
    m_finishingMoves = false;
}

LinkMaintenanceController::Move LinkMaintenanceController::planMove(const Platform::FileURL& item,
                                                                    const Platform::FileURL& destination,
                                                                    bool withContents, bool listing) const
{
    Move move;
    move.root = m_parts.workspace.root().value_or(item.deletingLastPathComponent());
    move.from = listedForm(item, move.root);
    move.to = listedForm(destination, move.root);
    move.target = move.to.standardized();
    move.moved = Editor::WorkspaceFile(move.from, Editor::WorkspaceFile::relativePathOf(move.from, move.root));
    move.movedNote = withContents || Editor::MarkdownFile(move.from).isMarkdown();
    // The workspace's own records of its notes, made once per listing.
    if (listing)
        move.files = listingWithMovedNote(m_parts.index.files(), move.moved, move.movedNote);
    move.relocation = Editor::WorkspaceLinks::Relocation::make(move.from, move.to);
    return move;
}

QList<Editor::WorkspaceFile> LinkMaintenanceController::listingWithMovedNote(QList<Editor::WorkspaceFile> files,
                                                                             const Editor::WorkspaceFile& moved,
                                                                             bool movedNote)
{
    // A note the listing has not caught up with yet (made a moment ago, its
    // folder's rescan still waiting) moves with its own links too: without
    // its record the pass would never adjust them for the new place.
    if (movedNote && std::none_of(files.begin(), files.end(), [&](const auto& file) { return file.url == moved.url; }))
        files.append(moved);
    return files;
}

Editor::PendingLinkRelocation
LinkMaintenanceController::listedBeforeMove(const QList<Editor::MarkdownFile>& notes, const Platform::FileURL& root,
                                            const Editor::WorkspaceLinks::Relocation& relocation,
                                            const Editor::WorkspaceFile& moved, bool movedNote)
{
    QList<Editor::WorkspaceFile> files;
    files.reserve(notes.size());
    for (const Editor::MarkdownFile& note : notes)
        files.append(Editor::WorkspaceFile::make(note.url(), root));
    return Editor::PendingLinkRelocation::make(
        root, relocation, listingWithMovedNote(std::move(files), moved, movedNote), std::nullopt, false);
}

std::expected<void, MarkdownFileError> LinkMaintenanceController::prepareMovedNote(Move& move,
                                                                                   const QString& primaryContents)
{
    const Editor::MarkdownFile file(move.from.standardized());
    move.oldIdentity = file.diskIdentity();
    auto bytes = file.readData(true);
    if (!bytes)
        return std::unexpected(bytes.error());
    move.oldBytes = *bytes;
    OpenDocument* open = nullptr;
    for (OpenDocument* document : m_parts.openDocuments.documents())
        if (resolvedPath(document->url()) == resolvedPath(move.from)) {
            open = document;
            break;
        }
    move.open = open;
    if (open) {
        const auto disk = Editor::MarkdownFile::decode(*move.oldBytes);
        if (!disk)
            return std::unexpected(disk.error());
        if (!Editor::MarkdownFile::isWrittenAs(open->savedText(), *disk))
            return raiseMoveConflict(move, *open, *disk);
    }
    if (auto written = writeGivenTextInPlace(move, primaryContents, open); !written)
        return written;
    QString text = primaryContents;
    QList<Editor::WorkspaceLinks::Rewrite> preceding = foldPendingUpdates(move, text);
    move.rewrite = Editor::WorkspaceLinks::rewriting(text, move.moved, move.files, move.from, move.to, move.root,
                                                     move.relocation);
    move.rewrite.preceding = std::move(preceding);
    return {};
}

std::expected<void, MarkdownFileError>
LinkMaintenanceController::writeGivenTextInPlace(Move& move, const QString& primaryContents, OpenDocument* open)
{
    // The given text (a typed first line, the new name) reaches the disk at
    // the old place before anything moves: a stop anywhere after leaves it
    // under one name or the other, never the old text under the new name.
    // What is undone later goes back to these bytes.
    if (Editor::MarkdownFile::encode(primaryContents, *move.oldBytes) == *move.oldBytes)
        return {};
    const Editor::MarkdownFile here(move.from.standardized());
    const auto oldText = Editor::MarkdownFile::decode(*move.oldBytes);
    if (!oldText)
        return std::unexpected(oldText.error());
    m_parts.workspace.noteWrittenHere(here.url());
    // Only over the bytes just read (and checked against the editor): a
    // change landing since is the user's to settle first.
    const auto outcome = NoteWriting::write(here, primaryContents, {move.oldIdentity, {*oldText}}, m_writeStep);
    if (const auto* conflicted = std::get_if<NoteWriter::Outcome::Conflicted>(&outcome.value)) {
        if (open)
            return raiseMoveConflict(move, *open, conflicted->diskText);
        return NoteWriting::asResult(outcome, here);
    }
    if (auto saved = NoteWriting::asResult(outcome, here); !saved)
        return saved;
    // The bytes written, never a fresh read: a file swapped in right after
    // our write is not ours, and the moved note's write then meets it.
    move.oldBytes = Editor::MarkdownFile::encode(primaryContents, *move.oldBytes);
    move.oldIdentity = std::get<NoteWriter::Outcome::Written>(outcome.value).identity;
    if (open)
        open->noteSaved(primaryContents, move.oldIdentity);
    return {};
}

std::unexpected<MarkdownFileError>
LinkMaintenanceController::raiseMoveConflict(const Move& move, const OpenDocument& open, const QString& diskText)
{
    // Changed on disk behind the editor: the user chooses first.
    SyncConflict conflict;
    conflict.url = open.url();
    conflict.name = open.url().deletingPathExtension().lastPathComponent();
    conflict.otherText = diskText;
    m_parts.pendingConflict.setConflict(conflict);
    return std::unexpected(MarkdownFileError::notWritable(move.from.path()));
}

QList<Editor::WorkspaceLinks::Rewrite> LinkMaintenanceController::foldPendingUpdates(Move& move, QString& text)
{
    // The moved note's own older pending updates go in first, each with its
    // receipt, so that the pass never applies them again.
    QList<Editor::WorkspaceLinks::Rewrite> preceding;
    const auto& operations = m_pendingLinkRelocations;
    for (qsizetype index = 0; index < operations.size(); ++index) {
        const Editor::PendingLinkRelocation& operation = operations[index];
        const std::span<const Editor::PendingLinkRelocation> following(operations.constData() + index + 1,
                                                                       size_t(operations.size() - index - 1));
        for (const Editor::WorkspaceFile& file : operation.files) {
            if (!operation.remaining.contains(file.url.path())
                || operation.currentURL(file, following).path() != move.moved.url.path())
                continue;
            auto older
                = Editor::WorkspaceLinks::rewriting(text, file, operation.files, operation.relocation.old,
                                                    operation.relocation.new_, operation.root, operation.relocation);
            text = older.text;
            preceding.append(std::move(older));
            move.receipts.append(Editor::LinkMaintenanceReceipt{operation.id, file.url.path()});
        }
    }
    return preceding;
}

std::expected<void, MarkdownFileError> LinkMaintenanceController::journalMove(Move& move)
{
    // Journaled, uncommitted, before anything moves. The moved note stays
    // listed as pending until the move commits: a crash after the move but
    // before its new text is written leaves a note whose own links must still
    // be adjusted for its new place, which the pass then does.
    move.previousJournal = m_pendingLinkRelocations;
    m_pendingLinkRelocations.append(
        Editor::PendingLinkRelocation::make(move.root, move.relocation, move.files, std::nullopt, false));
    if (move.oldBytes)
        move.receipts.append(Editor::LinkMaintenanceReceipt{m_pendingLinkRelocations.last().id, move.moved.url.path()});
    // Only the move itself is written here, where it holds up the move: its
    // notes go in with the commit, off the main thread, and a restart that
    // finds the move made lists them again.
    if (auto persisted = persistLinkJournal(m_pendingLinkRelocations.last().id); !persisted) {
        m_pendingLinkRelocations = move.previousJournal;
        return std::unexpected(persisted.error());
    }
    KELVO_CRASH_PROBE("move.journaled");
    ++m_revision;
    move.order = m_parts.workspace.order();
    move.expanded = m_parts.workspace.expanded();
    move.selection = m_parts.workspace.selection();
    return {};
}

std::expected<void, MarkdownFileError> LinkMaintenanceController::checkpointMove(Move& move)
{
    // Always with a text: the moved note's own receipt is among those the
    // checkpoint carries, so a pass after a crash knows by digest whether
    // the new text landed and never adjusts its links twice.
    if (!move.oldBytes)
        return {};
    const QByteArray newBytes = Editor::MarkdownFile::encode(move.rewrite.text, *move.oldBytes);
    move.checkpoint
        = Editor::ReferenceUpdateCheckpoint::make(move.target, *move.oldBytes, newBytes, move.receipts, false);
    if (auto appended = appendLinkCheckpoint(*move.checkpoint); !appended)
        return appended;
    KELVO_CRASH_PROBE("move.checkpointed");
    m_recovery.insert(move.target.path(), *move.checkpoint);
    return {};
}

std::expected<void, MarkdownFileError> LinkMaintenanceController::writeMovedNote(Move& move)
{
    m_parts.workspace.noteWrittenHere(move.target);
    // The moved file must still hold the bytes it left with.
    const Editor::MarkdownFile file(move.target);
    const auto oldText = Editor::MarkdownFile::decode(*move.oldBytes);
    if (!oldText)
        return std::unexpected(oldText.error());
    const auto outcome = NoteWriting::write(file, move.rewrite.text, {std::nullopt, {*oldText}}, m_writeStep);
    if (auto written = NoteWriting::asResult(outcome, file); !written)
        return written;
    KELVO_CRASH_PROBE("move.written");
    // The identity of the bytes just written, never a fresh look after.
    if (move.open)
        move.open->noteSaved(move.rewrite.text, std::get<NoteWriter::Outcome::Written>(outcome.value).identity);
    return {};
}

void LinkMaintenanceController::commitMove(Move& move)
{
    m_pendingLinkRelocations.last().committed = true;
    acknowledgeLinkReceipts(move.receipts);
    // Written off the main thread, and nothing waits for it: until it lands
    // the journal holds the move uncommitted, which a restart settles by
    // where the item stands, and the moved note's checkpoint by its digest.
    // A failure is the maintenance error, as at a pass's end.
    queueJournalWrite("move.committed");
}

void LinkMaintenanceController::completeMove(Move& move)
{
    if (move.checkpoint) {
        move.checkpoint->completed = true;
        // A failure here goes unreported: the next pass knows the finished
        // rewrite by its digest.
        queueLinkCheckpoints({*move.checkpoint}, "move.completed");
        m_recovery.remove(move.target.path());
    }
    updatePendingReferenceCount();
    scheduleLinkMaintenance(AppState::observationDebounce);
}

void LinkMaintenanceController::undoJournal(Move& move)
{
    m_pendingLinkRelocations = move.previousJournal;
    m_recovery.remove(move.target.path());
    if (auto persisted = persistLinkJournal(); !persisted)
        move.messages.append(persisted.error().localizedDescription());
}

std::unexpected<MarkdownFileError> LinkMaintenanceController::failMove(Move& move, const MarkdownFileError& error)
{
    updatePendingReferenceCount();
    if (move.messages.isEmpty())
        return std::unexpected(error);
    return std::unexpected(
        MarkdownFileError::withMessage(error.localizedDescription() + u' ' + move.messages.join(u' ')));
}

std::unexpected<MarkdownFileError> LinkMaintenanceController::undoMove(Move& move, const MarkdownFileError& error,
                                                                       const FileStep& rollback)
{
    if (move.oldBytes) {
        // The new text, where it reached the new place, goes back to the old
        // bytes; another program's text found there instead stays.
        if (const auto failed = restoreBytes(
                move.target, Editor::MarkdownFile::encode(move.rewrite.text, *move.oldBytes), *move.oldBytes))
            move.messages.append(*failed);
    }
    if (rollback) {
        if (auto back = rollback(); !back)
            move.messages.append(back.error().localizedDescription());
        else
            m_parts.workspace.restoreOperationState(move.order, move.expanded, move.selection);
    }
    // A failed undo keeps the relocation journaled, for the next binding or
    // pass to settle.
    if (move.messages.isEmpty())
        undoJournal(move);
    return failMove(move, error);
}

} // namespace Kelvo
