/*
 * Works out, in one pass, how notes must change after files were moved, and hands back the new
 * texts without writing them. `run` follows each outstanding source path through the later
 * relocations to where the note lies now, then walks the present notes, takes text and references
 * from the cache or a fresh read, and chains the owed rewrites. Work that is given up goes to
 * `vanished`; work merely put off appears in no list and stays in the journal. The cache and
 * failure counts are touched only on the serial queue, so both `prepare` forms and `cachedCount`
 * go through it.
 */
#include <Editor/Links/LinkMaintenanceWorker.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/OversizedNotes.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <map>

namespace Editor {

namespace {

bool isStillDownloading(const Platform::FileURL& url)
{
    const auto state = ICloudDrive::state(url);
    return state == CloudItemState::notDownloaded || state == CloudItemState::downloading;
}

// One relocation owed to a note. `file` is the entry as the operation recorded it, so its path may
// differ from where the note lies now; receipts carry this recorded path because `remaining` is
// keyed by it.
struct Job {
    int operation; // index into the request's operations
    WorkspaceFile file;
};

} // namespace

LinkMaintenanceWorker::IO LinkMaintenanceWorker::IO::defaults()
{
    IO io;
    io.isAvailable = [](const Platform::FileURL& url) { return !isStillDownloading(url); };
    io.read = [](const Platform::FileURL& url) { return MarkdownFile(url).readData(false); };
    return io;
}

QByteArray LinkMaintenanceWorker::Prepared::writtenBytes() const
{
    return MarkdownFile::encode(savedAfter, original);
}

// An editor opened or closed since the pass makes the entry stale too, as an empty optional never
// equals a filled one. So does a changed `savedText`, even when the text is the same.
bool LinkMaintenanceWorker::Prepared::isCurrent(const QByteArray& freshBytes, const std::optional<Buffer>& editor) const
{
    return freshBytes == original && editor == bufferBefore;
}

ReferenceUpdateCheckpoint LinkMaintenanceWorker::Prepared::checkpoint(bool completed) const
{
    return ReferenceUpdateCheckpoint::make(file.url, original, writtenBytes(), receipts, completed);
}

LinkMaintenanceWorker::LinkMaintenanceWorker()
    : m_queue(QStringLiteral("app.kelvo.linkMaintenance"))
{
}

LinkMaintenanceWorker::~LinkMaintenanceWorker() = default;

LinkMaintenanceWorker::Batch LinkMaintenanceWorker::prepare(const Request& request, const Cancellation& cancelled)
{
    // A serial queue that waits for itself never finishes, so a call made from the queue, such as
    // one inside `done`, runs the pass directly.
    if (m_queue.isCurrent())
        return run(request, cancelled.get());
    Batch batch;
    (void)m_queue.sync([&] { batch = run(request, cancelled.get()); });
    return batch;
}

void LinkMaintenanceWorker::prepare(Request request, Cancellation cancelled, std::function<void(Batch)> done)
{
    // The closure owns the request and the shared flag because the caller's may be gone when it
    // runs. The waiting form above can borrow them by reference.
    m_queue.async([this, request = std::move(request), cancelled = std::move(cancelled), done = std::move(done)] {
        done(run(request, cancelled.get()));
    });
}

qsizetype LinkMaintenanceWorker::cachedCount()
{
    qsizetype count = 0;
    if (m_queue.isCurrent())
        return m_cache.size();
    (void)m_queue.sync([&] { count = m_cache.size(); });
    return count;
}

// Given files win over `notes`. With neither files nor a root the list stays empty, and `run` then
// reports every remaining job as vanished.
QList<WorkspaceFile> LinkMaintenanceWorker::filesOf(const Request& request)
{
    if (!request.files.isEmpty() || !request.root)
        return request.files;
    QList<Platform::FileURL> urls;
    urls.reserve(request.notes.size());
    for (const MarkdownFile& note : request.notes)
        urls.append(note.url());
    return WorkspaceFile::listing(urls, *request.root);
}

LinkMaintenanceWorker::Batch LinkMaintenanceWorker::run(const Request& request, const std::atomic<bool>* cancelled)
{
    Batch batch;
    const QList<WorkspaceFile> files = filesOf(request);
    QSet<QString> paths;
    paths.reserve(files.size());
    for (const WorkspaceFile& file : files)
        paths.insert(file.url.path());

    // Who has work, and where each note lies now. Nothing is read here.
    QHash<QString, QList<Job>> jobs;
    const QList<PendingLinkRelocation>& operations = request.operations;
    for (int k = 0; k < operations.size(); ++k) {
        const PendingLinkRelocation& operation = operations[k];
        // The relocations after k: of three operations, k = 0 sees 1 and 2, and k = 2 sees none.
        // If operation 0 moved a.md to b.md and operation 1 moved b.md to c.md, the job of
        // operation 0 is filed under c.md.
        const std::span<const PendingLinkRelocation> following(operations.constData() + k + 1,
                                                               size_t(operations.size() - k - 1));
        for (const WorkspaceFile& file : operation.files) {
            if (!operation.remaining.contains(file.url.path()))
                continue;
            const QString current = operation.currentURL(file, following).path();
            if (paths.contains(current))
                jobs[current].append(Job{k, file});
            else
                batch.vanished.append(Receipt{operation.id, file.url.path()});
        }
    }

    // One prepared note list per relocation, made when a note first needs it.
    std::map<int, std::unique_ptr<WorkspaceLinks::RewriteContext>> contexts;
    const auto contextFor = [&](int k) -> const WorkspaceLinks::RewriteContext& {
        auto& slot = contexts[k];
        if (!slot)
            slot = std::make_unique<WorkspaceLinks::RewriteContext>(operations[k].files, operations[k].root,
                                                                    operations[k].relocation);
        return *slot;
    };

    for (const WorkspaceFile& note : files) {
        if (!MarkdownFile::markdownExtensions().contains(note.url.pathExtension().toLower()))
            continue;
        // Notes not reached get no receipt and so stay pending. The vanished work found above is
        // still returned, and the cache is still pruned.
        if (cancelled && cancelled->load())
            break;
        const QString path = note.url.path();
        const auto found = jobs.find(path);
        if (found == jobs.end() || found->isEmpty())
            continue;
        QList<Job> js = *found;

        // Gives up all the note's jobs at once. Branches that only `continue` leave them for a
        // later pass instead.
        const auto dropJobs = [&] {
            for (const Job& job : js)
                batch.vanished.append(Receipt{operations[job.operation].id, job.file.url.path()});
        };
        if (QFileInfo(path).isSymLink()) {
            dropJobs();
            continue;
        }
        if (request.io.isAvailable && !request.io.isAvailable(note.url))
            continue;

        // Date and size from one look at the file (the note's standardized URL).
        const auto status = Platform::FileSystem::status(MarkdownFile(note.url).url());
        // The stamp is taken before the read. If the file changes in between, newer bytes sit
        // under the older stamp, which the next pass sees as different and reads again.
        const std::optional<Platform::FileTime> date
            = status ? std::optional(status->modified) : std::optional<Platform::FileTime>();
        const std::optional<qint64> size = status ? std::optional(status->size) : std::optional<qint64>();
        auto cached = m_cache.find(path);
        // A date is required for reuse: two missing dates would compare equal and keep old text
        // alive.
        if (date && cached != m_cache.end() && cached->date == date && cached->size == size) {
            ++batch.cacheHits;
        } else {
            const auto bytes = request.io.read(note.url);
            if (!bytes) {
                m_cache.remove(path);
                // A note left out for its size is told once and never read:
                // no pass could update it. Any other failure may pass.
                if (isTooLarge(bytes.error())) {
                    OversizedNotes::shared().skipped(note.url);
                    dropJobs();
                } else if (++m_failedReads[path] >= readAttempts) {
                    // The count starts at 0, so with three attempts the first two failures leave
                    // the jobs pending, and the third clears the count and gives them up.
                    m_failedReads.remove(path);
                    batch.unreadable.append(note.url);
                    dropJobs();
                }
                continue;
            }
            // A cache hit needs no such reset, because a failed read also removed the cache entry.
            m_failedReads.remove(path);
            ++batch.readCount;
            auto text = MarkdownFile::decode(*bytes);
            if (!text) {
                // Not text (a program named .md): it holds no links.
                m_cache.remove(path);
                dropJobs();
                continue;
            }
            QList<WorkspaceLinks::Reference> references = WorkspaceLinks::references(*text);
            cached = m_cache.insert(path, Cached{date, size, *bytes, std::move(*text), std::move(references)});
        }
        // Refers into the cache itself, so nothing below may insert into or remove from `m_cache`
        // while `entry` is in use.
        const Cached& entry = *cached;

        // The digest tells how far an interrupted rewrite got. Equal to `after`, the write was
        // finished and its receipts are recovered; equal to `before`, it never happened and all
        // jobs run again. When both digests are the same the first case wins, as there was nothing
        // to write.
        if (const auto checkpoint = request.recovery.constFind(path); checkpoint != request.recovery.cend()) {
            const QString digest = ReferenceUpdateCheckpoint::digest(entry.data);
            if (digest == checkpoint->after) {
                batch.recovered.append(checkpoint->receipts);
                batch.recoveredPaths.append(path);
                // Jobs the checkpoint does not cover still run on the recovered text. If none are
                // left, the note is prepared with unchanged texts and no receipts.
                js.removeIf([&](const Job& job) {
                    return checkpoint->receipts.contains(Receipt{operations[job.operation].id, job.file.url.path()});
                });
            } else if (digest != checkpoint->before) {
                continue; // changed by something else since: left for a later pass
            }
        }

        const auto buffer = request.buffers.constFind(path);
        const bool hasBuffer = buffer != request.buffers.cend();
        Prepared prepared;
        prepared.file = note;
        prepared.original = entry.data;
        prepared.savedBefore = entry.text;
        prepared.savedAfter = entry.text;
        // The editor's text is rewritten apart from the saved one, so unsaved edits never slip
        // into `savedAfter`.
        if (hasBuffer) {
            prepared.bufferBefore = *buffer;
            prepared.bufferAfter = buffer->text;
        }
        // Jobs run in journal order, each on the result of the one before: a link the first job
        // turned from a to b is what a second job, moving b to c, has to find.
        for (const Job& job : js) {
            const WorkspaceLinks::RewriteContext& context = contextFor(job.operation);
            // The cached references belong to that exact text. Once a rewrite has changed it, or
            // where the editor's text differs, they must not be passed on.
            const auto parsed = [&](const QString& text) -> std::optional<QList<WorkspaceLinks::Reference>> {
                if (text == entry.text)
                    return entry.references;
                return std::nullopt;
            };
            prepared.savedAfter
                = WorkspaceLinks::rewriting(prepared.savedAfter, job.file, context, parsed(prepared.savedAfter)).text;
            if (hasBuffer) {
                WorkspaceLinks::Rewrite rewrite = WorkspaceLinks::rewriting(*prepared.bufferAfter, job.file, context,
                                                                            parsed(*prepared.bufferAfter));
                prepared.bufferAfter = rewrite.text;
                prepared.bufferRewrites.append(std::move(rewrite));
            }
            // Recorded even when the rewrite changed nothing, so that the job can be acknowledged
            // all the same.
            prepared.receipts.append(Receipt{operations[job.operation].id, job.file.url.path()});
        }
        batch.prepared.append(std::move(prepared));
    }

    // Whatever this request did not list is forgotten, so a request naming only some of the notes
    // costs the others their cached text and failure counts.
    m_cache.removeIf([&](QHash<QString, Cached>::iterator item) { return !paths.contains(item.key()); });
    m_failedReads.removeIf([&](QHash<QString, int>::iterator item) { return !paths.contains(item.key()); });
    return batch;
}

} // namespace Editor
