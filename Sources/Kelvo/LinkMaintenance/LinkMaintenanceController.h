#pragma once

#include "Kelvo/State/NoteWriter.h"
#include "Kelvo/State/Reporting.h"

#include <Editor/Links/LinkMaintenanceWorker.h>
#include <Editor/Links/LinkUpdateRecords.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFileError.h>
#include <Editor/Model/WorkspaceTree.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Core/SerialQueue.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {
class Workspace;
struct WorkspaceFileOperationError;
struct WorkspaceSession;
} // namespace Editor

namespace Kelvo {

class DocumentIndex;
class DocumentsController;
class OpenDocument;
class OpenDocuments;
class PendingSyncConflict;

// Keeping links working while notes and folders move: a move is journaled
// before anything moves, the moved note is rewritten for its new place at
// once, and the other notes follow in a background pass. The journal of
// pending relocations and the checkpoint log, per workspace root, keep a crash
// from losing or repeating a rewrite. Moves and sidebar drops go through here.
// The pending count is the status line's; a maintenance error the state's.
class LinkMaintenanceController {
public:
    using FileStep = std::function<std::expected<void, Editor::MarkdownFileError>()>;

    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        // The context of the work that comes back to the main thread.
        QObject& owner;
        Editor::Workspace& workspace;
        DocumentIndex& index;
        const OpenDocuments& openDocuments;
        PendingSyncConflict& pendingConflict;
        StatusLine& statusLine;
        Platform::Scheduler& scheduler;
        Reporting report;
        // The journal or log could not be kept: no move is taken meanwhile.
        std::function<const std::optional<QString>&()> maintenanceError;
        std::function<void(std::optional<QString>)> setMaintenanceError;
        // Whether the active editor holds an input method's marked text.
        std::function<bool()> isComposing;
        // A note other than the active one was written.
        std::function<void()> countOtherNoteSaved;
        std::function<const Editor::WorkspaceSession&()> session;
        // Changes the session record in place, announced when it really changed.
        std::function<void(const std::function<void(Editor::WorkspaceSession&)>&)> updateSession;
        std::function<void()> scheduleSessionSave;
        // An item moved: told to the views that follow every change.
        std::function<void()> announceChange;
    };

    // Needs: the documents (open notes saved before a move, retargeted
    // after it, their editors updated by the pass); `writeStep`: the safe
    // write a moved note's text goes through.
    LinkMaintenanceController(Parts parts, DocumentsController& documents, NoteWriter::WriteStep writeStep);
    ~LinkMaintenanceController();

    using MoveLanded = std::function<void(const std::expected<void, Editor::MarkdownFileError>&)>;

    // --- Moves ---
    // See `AppState::maintainingLinks`. Moves still queued land first, so
    // that moves happen in the order asked.
    std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
    maintainingLinks(const Platform::FileURL& item, const Platform::FileURL& destination,
                     const std::optional<QString>& primaryContents, const FileStep& relocate, const FileStep& rollback);
    // The same for an item whose contents stay as they are, without holding
    // up the main thread for the disk: the journal is written on the queue of
    // link writes, and `relocate` runs on the main thread once it is durable.
    // `landed` hears the outcome then (or at once, when the move is refused
    // before anything is written); what the move changes is shown only then.
    // Moves asked back to back land in the order asked. Nothing is written
    // to the moved item, so a failure undoes only the journal.
    void maintainingLinksLater(const Platform::FileURL& item, const Platform::FileURL& destination, FileStep relocate,
                               MoveLanded landed);
    // The same for a note whose text is written with the move (`contents`:
    // its first line naming the new place), without holding up the main
    // thread for any write: the text at the old place, the journal and the
    // checkpoint are written on the queue of link writes; `relocate` runs on
    // the main thread once they are durable; the note's text for its new
    // place is written on that queue again. `landed` hears the rewrite (its
    // `text` is what the file holds) or the error, once everything written
    // is undone; an open note learns each landed write's identity, and its
    // editor is the caller's to update. A change made elsewhere to an open
    // note is raised as a conflict when it lands.
    using Rewriting = std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>;
    using RewriteLanded = std::function<void(const Rewriting&)>;
    void maintainingLinksLater(const Platform::FileURL& item, const Platform::FileURL& destination,
                               const QString& contents, FileStep relocate, FileStep rollback, RewriteLanded landed);
    bool hasMovesInFlight() const { return !m_queuedMoves.isEmpty(); }
    // Whether a queued move is on its way for the item at `url` (links
    // resolved) or a folder above it: a save of it waits until it lands.
    bool isMoving(const Platform::FileURL& url) const;
    // Waits for the queued moves' journals and lands every move now: before
    // a synchronous move, a rebinding, quitting; and for tests and scripts.
    void finishMovesInFlight();
    // See `AppState::move`: through `maintainingLinksLater`, the open notes,
    // session and selection following when it lands.
    bool move(const Platform::FileURL& item, const Platform::FileURL& folder);
    bool receiveSidebarDrop(const QList<QUrl>& urls, const Platform::FileURL& folder,
                            const std::optional<Platform::FileURL>& anchor, bool positioned);

    // --- The journal and log, bound to the workspace root ---
    void useLinkMaintenance();
    const QList<Editor::PendingLinkRelocation>& pendingLinkRelocations() const { return m_pendingLinkRelocations; }
    int linkMaintenanceRevision() const { return m_revision; }
    // Rewrites begun and not yet confirmed, by the rewritten file's path.
    const QHash<QString, Editor::ReferenceUpdateCheckpoint>& referenceUpdateRecovery() const { return m_recovery; }
    std::optional<Platform::FileURL> linkJournalURL() const;
    std::expected<void, Editor::MarkdownFileError>
    appendLinkCheckpoint(const Editor::ReferenceUpdateCheckpoint& checkpoint);

    // --- The background pass ---
    Editor::LinkMaintenanceWorker& worker() { return m_worker; }
    // The worker's file access; tests replace it.
    Editor::LinkMaintenanceWorker::IO& io() { return m_io; }
    void scheduleLinkMaintenance(double delaySeconds);
    bool isApplyingReferenceUpdates() const { return m_isApplying; }
    int lastReferenceReadCount() const { return m_lastReadCount; }
    int lastReferenceCacheHits() const { return m_lastCacheHits; }
    // Lands the queued moves, then waits for the note writes and record
    // keeping on the pass's queue to land (their answers then wait on the
    // main queue); for tests.
    bool waitForLinkWrites()
    {
        finishMovesInFlight();
        return m_writes.drain();
    }
    // A move is queued, or a pass is waiting for its delay, for the worker,
    // or applying results.
    bool isLinkMaintenanceRunning() const { return !m_task.isEmpty() || m_passInFlight || hasMovesInFlight(); }
    // Past its delay: preparing or applying.
    bool isLinkPassInFlight() const { return m_passInFlight; }
    // Quitting never waits for a pass: it stops at the next note, and what it
    // applied so far is journaled for the next launch to go on from.
    void stopForTermination();

private:
    struct Move;
    struct Pass;
    struct QueuedMove;

    // The steps of `maintainingLinks`, in order.
    // Without `listing`, the move's notes are left for the caller to list.
    Move planMove(const Platform::FileURL& item, const Platform::FileURL& destination, bool withContents,
                  bool listing = true) const;
    static QList<Editor::WorkspaceFile> listingWithMovedNote(QList<Editor::WorkspaceFile> files,
                                                             const Editor::WorkspaceFile& moved, bool movedNote);
    // The folder's notes as they stand before a move, listed as the document
    // index lists them (with the moved note), for the move's pass; on the
    // queue of link writes, off the main thread.
    static Editor::PendingLinkRelocation listedBeforeMove(const QList<Editor::MarkdownFile>& notes,
                                                          const Platform::FileURL& root,
                                                          const Editor::WorkspaceLinks::Relocation& relocation,
                                                          const Editor::WorkspaceFile& moved, bool movedNote);
    std::expected<void, Editor::MarkdownFileError> prepareMovedNote(Move& move, const QString& primaryContents);
    std::expected<void, Editor::MarkdownFileError> writeGivenTextInPlace(Move& move, const QString& primaryContents,
                                                                         OpenDocument* open);
    // Asks the user about a change made on disk behind an open note's editor.
    std::unexpected<Editor::MarkdownFileError> raiseMoveConflict(const Move& move, const OpenDocument& open,
                                                                 const QString& diskText);
    // The moved note's older pending updates folded into `text`; the rewrites.
    QList<Editor::WorkspaceLinks::Rewrite> foldPendingUpdates(Move& move, QString& text);
    std::expected<void, Editor::MarkdownFileError> journalMove(Move& move);
    std::expected<void, Editor::MarkdownFileError> checkpointMove(Move& move);
    std::expected<void, Editor::MarkdownFileError> writeMovedNote(Move& move);
    void commitMove(Move& move);
    void completeMove(Move& move);
    void undoJournal(Move& move);
    std::unexpected<Editor::MarkdownFileError> undoMove(Move& move, const Editor::MarkdownFileError& error,
                                                        const FileStep& rollback);
    std::unexpected<Editor::MarkdownFileError> failMove(Move& move, const Editor::MarkdownFileError& error);
    // The queued moves: the first one's journal is written on the queue of
    // link writes; it lands (moves, commits, tells its caller) when that
    // answers, and the next one starts then.
    void startQueuedMove();
    void landQueuedMove();
    // A note's move with its text: its first writes on the queue, its
    // landing, and its second write there.
    void queueNoteMove(const std::shared_ptr<QueuedMove>& queued);
    std::expected<void, Editor::MarkdownFileError> landNoteMove(QueuedMove& queued);
    void queueMovedNoteWrite(const std::shared_ptr<QueuedMove>& queued);
    Rewriting finishNoteMove(QueuedMove& queued);
    // The move's own entry, wherever passes have left it in the list.
    Editor::PendingLinkRelocation* pendingEntry(const QUuid& id);

    // --- Moves ---
    // `move`, with `afterMove` run once the item has moved (or at once, when
    // it already lies there). True when the move is under way.
    bool moveThen(const Platform::FileURL& item, const Platform::FileURL& folder, std::function<void()> afterMove);
    void retargetNavigationSession(const Platform::FileURL& source, const QString& resolvedOldPath,
                                   const Platform::FileURL& destination);
    // The workspace's own refusals carry their sentence; file errors go
    // through `Reporting::fileError`.
    void reportOperationError(const Editor::WorkspaceFileOperationError& error, const QString& title);

    // --- The journal ---
    std::expected<void, QString> loadJournal(const Platform::FileURL& root);
    const std::optional<Platform::FileURL>& linkMaintenanceRoot() const { return m_root; }
    std::optional<Platform::FileURL> linkLogURL() const;
    // `unlisted`: the operation written without its notes (a move about to
    // happen; its commit writes them off the main thread).
    std::expected<void, Editor::MarkdownFileError> persistLinkJournal(const std::optional<QUuid>& unlisted = {});
    // Operations read without their notes get them from the workspace's
    // listing, as it stood before each move.
    void listUnlistedMoves();
    // The journal as it stands now, written on the queue of link writes;
    // `probe` is reached once it is durable.
    void queueJournalWrite(const char* probe);
    // Lines the pass has waiting and the ones given, appended on that queue
    // under one sync; a failure goes unreported, the notes' digests telling
    // the next pass.
    void queueLinkCheckpoints(const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints, const char* probe);
    // Several lines under one sync, after the pass's finished line that is
    // still waiting, if any.
    std::expected<void, Editor::MarkdownFileError>
    appendLinkCheckpoints(const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints);
    // Replays the log; the first unreadable line stops it (the lines before
    // it are applied).
    std::expected<void, QString> loadLinkCheckpoints();
    void acknowledgeLinkReceipts(const QList<Editor::LinkMaintenanceReceipt>& receipts);
    void updatePendingReferenceCount();
    void pruneReferenceUpdateRecovery();

    // --- The pass ---
    void cancelLinkMaintenance();
    void runLinkMaintenance();
    void applyLinkBatch(std::shared_ptr<Pass> pass);
    void applyNextLinkFile(std::shared_ptr<Pass> pass);
    enum class Applied {
        deferred,  // not handled now: stays pending
        unchanged, // handled without touching a file or an editor
        changed,   // a note was written (or its write tried) or an editor changed
        waiting,   // its write runs on the worker's queue; the pass goes on when it answers
    };
    struct OpenNote {
        OpenDocument* document;
        QString resolvedPath;
    };
    Applied applyPreparedLinkFile(const std::shared_ptr<Pass>& pass, qsizetype index, const QList<OpenNote>& openNotes);
    // The open note that is this file, if any.
    static OpenDocument* openNoteOf(const Platform::FileURL& url, const QList<OpenNote>& openNotes);
    // Whether the open note (if any) may take the rewrite now: it still holds
    // what the worker saw, and no input is being composed in it.
    bool mayRewriteOpenNote(const OpenDocument* document,
                            const Editor::LinkMaintenanceWorker::Prepared& prepared) const;
    // The next notes to write, from `index` on, chosen without touching a
    // file; `checkLinkRun` then keeps those that still hold what the worker
    // read and makes their opening lines, logged under one sync.
    struct LinkRun;
    LinkRun planLinkRun(Pass& pass, qsizetype index, const QList<OpenNote>& openNotes);
    static void checkLinkRun(LinkRun& run, const Editor::LinkMaintenanceWorker::IO& io);
    // The run's lines are in the log: its notes are begun.
    void recordLinkRun(const LinkRun& run);
    // A closed note's checks, lines and write, on the queue of link writes;
    // the main thread only keeps the books when it answers (`finishLinkWrite`).
    struct LinkWrite;
    void startLinkWrite(const std::shared_ptr<Pass>& pass, qsizetype index, LinkRun run);
    void finishLinkWrite(Pass& pass, LinkWrite& write);
    // Waits for the queue of link writes and keeps the books of what ran
    // there now: everything that touches the log or the journal calls this
    // first.
    void settleLinkWrite();
    // Work on the log or the journal that no main-thread step waits for:
    // it runs on the queue of link writes, in order with the notes and
    // lines queued before it, and gives back what the main thread then
    // books (in the order queued, when the answer arrives or at
    // `settleLinkWrite`).
    struct Booking;
    void queueRecordKeeping(std::function<std::function<void()>()> work);
    void bookRecordKeeping();
    // A begun note that is not written after all: its closing line, with no
    // receipts, tells a replay that nothing was done to it.
    void abandonBegunWrite(const QString& path);
    // Ends what the log still waits for: every begun note's closing line,
    // and the finished lines, go in under one sync.
    void closeLinkLog();
    // Those lines, taken out of the books.
    QList<Editor::ReferenceUpdateCheckpoint> takeClosingLines();
    // Closes the log, replaces the journal and removes the log on the queue
    // of link writes; the pass counts as running until that answers.
    void finishLinkPass(const std::shared_ptr<Pass>& pass);
    // Says in the status line that the log could not be written, and why.
    void reportLinkLogFailure(const Editor::MarkdownFileError& error);
    bool isLinkPassStale(const Pass& pass) const;

    Parts m_parts;
    DocumentsController& m_documents;
    NoteWriter::WriteStep m_writeStep;
    Editor::LinkMaintenanceWorker m_worker;
    Editor::LinkMaintenanceWorker::IO m_io = Editor::LinkMaintenanceWorker::IO::defaults();
    QList<Editor::PendingLinkRelocation> m_pendingLinkRelocations;
    std::optional<Platform::FileURL> m_root;
    int m_revision = 0;
    // Rewrites begun and not yet confirmed, by the rewritten file's path.
    QHash<QString, Editor::ReferenceUpdateCheckpoint> m_recovery;
    bool m_isApplying = false;
    int m_lastReadCount = 0;
    int m_lastCacheHits = 0;
    Platform::Cancellable m_task; // the scheduled pass while it sleeps
    Editor::LinkMaintenanceWorker::Cancellation m_passCancelled;
    bool m_passInFlight = false;
    // The closing lines of the notes the pass finished since the log's last
    // sync: they go in with the next lines appended (one sync for all), or
    // when the pass ends. A stop before they land is a stop after those
    // notes' writes, which recovery knows by each note's digest.
    QList<Editor::ReferenceUpdateCheckpoint> m_finishedLines;
    // Notes whose opening lines are logged and that are not yet written, by
    // url.path: the line, and the file's identity when it was last read.
    struct BegunWrite {
        Editor::ReferenceUpdateCheckpoint checkpoint;
        std::optional<Platform::FileIdentity> seen;
    };
    QHash<QString, BegunWrite> m_begun;
    // The notes no editor shows are checked and written here, one at a
    // time and in order, so that a slow disk holds up no key.
    Platform::SerialQueue m_writes{QStringLiteral("Kelvo link writes")};
    // The note write on that queue, if any, and the pass it is for.
    std::shared_ptr<LinkWrite> m_linkWrite;
    std::shared_ptr<Pass> m_linkWritePass;
    // Record keeping queued there and not yet booked, oldest first.
    QList<std::shared_ptr<Booking>> m_bookings;
    // The ended pass's record keeping is queued; a pass asked for meanwhile
    // is scheduled when it answers.
    bool m_passEnding = false;
    bool m_passAskedWhileEnding = false;
    // Moves asked for and not landed, oldest first; only the first has its
    // journal on the way.
    QList<std::shared_ptr<QueuedMove>> m_queuedMoves;
    // A pass asked for while a move was queued, started when it lands.
    bool m_passAskedWhileMoving = false;
    bool m_finishingMoves = false;
    // Answers from the worker's queue that arrive after the controller is
    // gone find this false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Kelvo
