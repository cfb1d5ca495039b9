#pragma once

#include <Editor/Links/LinkUpdateRecords.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/MarkdownFileError.h>
#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/SerialQueue.h>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {

// The read-only half of crash-safe link maintenance: from the journal's
// pending relocations it works out which notes still need their references
// rewritten, reads them (or reuses what it read before while their date and
// size are unchanged), recognises rewrites already written before a crash and
// computes the new saved and editor texts. It writes nothing; the caller
// checks, checkpoints, writes and acknowledges each prepared note with the
// small calls on `Prepared` and `PendingLinkRelocation`.
//
// The worker owns a serial queue; its cache is touched only there.
class LinkMaintenanceWorker {
public:
    using Receipt = LinkMaintenanceReceipt;

    struct Buffer {
        QString text;      // the editor's text now
        QString savedText; // what the editor last loaded or saved
        friend bool operator==(const Buffer&, const Buffer&) = default;
    };

    // The worker's only access to note files.
    struct IO {
        std::function<bool(const Platform::FileURL&)> isAvailable;
        std::function<std::expected<QByteArray, MarkdownFileError>(const Platform::FileURL&)> read;

        // Available unless an iCloud item not yet downloaded; reads never ask
        // for a download. The pass writes through the app's note write path.
        static IO defaults();
    };

    struct Prepared {
        WorkspaceFile file;
        QByteArray original; // the bytes savedBefore was decoded from
        QString savedBefore;
        QString savedAfter;
        std::optional<Buffer> bufferBefore;
        std::optional<QString> bufferAfter;
        QList<WorkspaceLinks::Rewrite> bufferRewrites; // each on the result of the one before
        QList<Receipt> receipts;

        // The exact bytes the write of savedAfter puts on disk (a byte-order
        // mark of the original kept), which the "after" digest is taken of.
        QByteArray writtenBytes() const;
        // Whether the entry may still be applied: a fresh read gives exactly
        // `original` and the open editor (if any) still holds bufferBefore.
        bool isCurrent(const QByteArray& freshBytes, const std::optional<Buffer>& editor) const;
        // The checkpoint to log before (false) and after (true) the write.
        ReferenceUpdateCheckpoint checkpoint(bool completed) const;
    };

    struct Batch {
        QList<Prepared> prepared;
        QList<Receipt> vanished; // work that can never be done
        // Notes whose reads failed `readAttempts` passes running: their
        // work is in `vanished`, and the user is to be told once.
        QList<Platform::FileURL> unreadable;
        int readCount = 0;
        int cacheHits = 0;
        QList<Receipt> recovered;
        QStringList recoveredPaths;
    };

    struct Request {
        QList<PendingLinkRelocation> operations; // journal order, oldest first
        QList<WorkspaceFile> files;              // the workspace's notes now
        QHash<QString, Buffer> buffers;          // by url.path
        IO io = IO::defaults();
        QHash<QString, ReferenceUpdateCheckpoint> recovery; // begun, unconfirmed rewrites by url.path
        // Or, when `files` is empty, the notes listed under `root` on the
        // worker's queue: a large folder's listing costs the caller nothing.
        QList<MarkdownFile> notes;
        std::optional<Platform::FileURL> root;
    };

    using Cancellation = std::shared_ptr<std::atomic<bool>>;

    // Passes in a row a note's read may fail (a busy or unmounted disk, a
    // permission) before its work is given up.
    static constexpr int readAttempts = 3;

    LinkMaintenanceWorker();
    ~LinkMaintenanceWorker();
    LinkMaintenanceWorker(const LinkMaintenanceWorker&) = delete;
    LinkMaintenanceWorker& operator=(const LinkMaintenanceWorker&) = delete;

    // Runs on the worker's queue and waits for it. The flag is looked at
    // before each note; a cancelled call gives what it built so far.
    Batch prepare(const Request& request, const Cancellation& cancelled = {});
    // Queues the pass; `done` runs on the worker's queue.
    void prepare(Request request, Cancellation cancelled, std::function<void(Batch)> done);

    // Notes held in the cache (for tests and diagnostics; waits for the queue).
    qsizetype cachedCount();

private:
    struct Cached {
        std::optional<Platform::FileTime> date;
        std::optional<qint64> size;
        QByteArray data;
        QString text;
        QList<WorkspaceLinks::Reference> references;
    };

    static QList<WorkspaceFile> filesOf(const Request& request);
    Batch run(const Request& request, const std::atomic<bool>* cancelled);

    QHash<QString, Cached> m_cache;
    QHash<QString, int> m_failedReads; // by path: passes in a row whose read failed
    Platform::SerialQueue m_queue;
};

} // namespace Editor
