/*
 * Serves note texts from memory while the file's stamp still matches, and reads and decodes the
 * file when it does not. A lookup goes from stamp to entry, then to the check for links that lead
 * outside, the read, the decoding and the insert. The lock is released during file access, so
 * entries can change in between and are looked up afresh afterwards. The byte total has to change
 * together with the entries, or eviction would work from a wrong sum. Notes too large to read are
 * reported through OversizedNotes, once per path until it is told to forget.
 */
#include <Editor/Model/NoteTextCache.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/OversizedNotes.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <vector>

namespace Editor {

namespace {

qint64 bytesOf(const QString& text)
{
    return qint64(text.size()) * qint64(sizeof(QChar));
}

} // namespace

OversizedNotes& OversizedNotes::shared()
{
    // Its signal goes out on the main thread, whichever scan met it first.
    static OversizedNotes* const notes = [] {
        auto* made = new OversizedNotes;
        // The object belongs to the thread that first asked for it until it is moved. Without an
        // application object it stays there.
        if (const QCoreApplication* application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *notes;
}

void OversizedNotes::skipped(const Platform::FileURL& url)
{
    // The standardized path is the key, so two spellings of one path are reported once.
    const QString path = url.standardized().path();
    {
        std::lock_guard guard(m_lock);
        if (m_told.contains(path))
            return;
        m_told.insert(path);
    }
    // Queued, so the signal is sent later from the event loop of this object's thread, neither
    // inside the calling scan nor under the lock.
    QMetaObject::invokeMethod(this, [this, path] { emit noteSkipped(path); }, Qt::QueuedConnection);
}

// Notes that are still too large are reported again the next time a reader meets them.
void OversizedNotes::forgetAll()
{
    std::lock_guard guard(m_lock);
    m_told.clear();
}

NoteTextCache& NoteTextCache::shared()
{
    static NoteTextCache cache;
    return cache;
}

std::optional<NoteTextCache::Stamp> NoteTextCache::stamp(const Platform::FileURL& url)
{
    const auto identity = Platform::FileSystem::identity(url);
    if (!identity)
        return std::nullopt;
    return *identity;
}

void NoteTextCache::useWorkspace(const std::optional<Platform::FileURL>& root)
{
    std::optional<QString> prefix;
    if (root) {
        prefix = root->standardized().path();
        // The trailing slash keeps a neighbour with a longer name out: "/a/Notes/" is no prefix of
        // "/a/Notes2/x.md".
        if (!prefix->endsWith(u'/'))
            *prefix += u'/';
    }
    std::lock_guard guard(m_lock);
    // Giving the same root again keeps the entries.
    if (prefix == m_root)
        return;
    m_root = prefix;
    m_workspace = root ? std::optional(root->standardized()) : std::nullopt;
    m_entries.clear();
    m_entries.squeeze();
    m_bytes = 0;
}

bool NoteTextCache::leadsOutside(const Platform::FileURL& url) const
{
    std::optional<Platform::FileURL> workspace;
    {
        std::lock_guard guard(m_lock);
        // Copied under the lock, so that the links can be resolved on disk without blocking other
        // threads.
        workspace = m_workspace;
    }
    return workspace && Platform::FileSystem::leadsOutside(url, *workspace);
}

bool NoteTextCache::keeps(const QString& key) const
{
    return !m_root || key.startsWith(*m_root);
}

void NoteTextCache::insert(const QString& key, const Stamp& stamp, const QString& text)
{
    // The old entry goes first, with its bytes. A new text refused below then leaves no outdated
    // one behind.
    if (const auto found = m_entries.constFind(key); found != m_entries.cend()) {
        m_bytes -= bytesOf(found->text);
        m_entries.erase(found);
    }
    const qint64 bytes = bytesOf(text);
    // A quarter of 32 MB is 8 MB, or 4,194,304 UTF-16 units.
    if (!keeps(key) || bytes > byteLimit / 4)
        return; // one note never takes most of the room
    m_entries.insert(key, Entry{stamp, text, ++m_uses});
    m_bytes += bytes;
    if (m_bytes <= byteLimit)
        return;
    // Down to three quarters in one go, oldest use first: the sort is paid
    // once per many stores, not on each.
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(m_entries.size());
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        byUse.emplace_back(entry->used, entry.key());
    // The counter is unique for each use, so the order is strict. The entry just added has the
    // highest number and comes last; at 8 MB or less it fits under the 24 MB where the loop stops,
    // so it is never evicted by its own insert.
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, path] : byUse) {
        if (m_bytes <= byteLimit * 3 / 4)
            break;
        const auto found = m_entries.constFind(path);
        m_bytes -= bytesOf(found->text);
        m_entries.erase(found);
    }
}

std::optional<QString> NoteTextCache::text(const Platform::FileURL& url)
{
    return text(url, {});
}

// The condition accepts all bytes, but its presence alone keeps a new note from being stored.
std::optional<QString> NoteTextCache::passingText(const Platform::FileURL& url)
{
    return text(url, [](QByteArrayView) { return true; });
}

std::optional<QString> NoteTextCache::text(const Platform::FileURL& url,
                                           const std::function<bool(QByteArrayView)>& admits)
{
    const Platform::FileURL standardized = url.standardized();
    const QString key = standardized.path();
    // A scan that keeps nothing stamps only what there is an entry to check.
    bool stamping = !admits;
    if (!stamping) {
        std::lock_guard guard(m_lock);
        stamping = m_entries.contains(key);
    }
    std::optional<Stamp> current;
    if (stamping) {
        // Stamped before the read, not after. If the file changes in between, the entry carries
        // the older stamp and the next lookup reads again instead of serving a text under the
        // wrong stamp.
        current = stamp(standardized);
        if (!current)
            return std::nullopt;
        std::lock_guard guard(m_lock);
        // Looked up anew, since another thread may have removed or replaced the entry while the
        // lock was free.
        const auto found = m_entries.find(key);
        if (found != m_entries.end() && found->stamp == *current) {
            found->used = ++m_uses;
            return found->text;
        }
    }
    // Checked before each read, not on a hit: an entry is the file that was
    // read (a link swapped in since gives another stamp), and resolving the
    // links of every note would cost each search a lookup per folder.
    if (leadsOutside(standardized))
        return std::nullopt;
    QByteArray bytes;
    if (ICloudDrive::contains(standardized)) {
        const auto state = ICloudDrive::state(standardized);
        // Refused before the read, so that a scan does not start downloads.
        if (state == CloudItemState::notDownloaded || state == CloudItemState::downloading)
            return std::nullopt;
        auto read = ICloudDrive::coordinatedRead(standardized);
        if (!read) {
            if (isTooLarge(read.error()))
                OversizedNotes::shared().skipped(standardized);
            return std::nullopt;
        }
        bytes = std::move(*read);
    } else {
        auto read = readNoteBytes(standardized);
        if (!read) {
            if (isTooLarge(read.error()))
                OversizedNotes::shared().skipped(standardized);
            return std::nullopt;
        }
        bytes = std::move(*read);
    }
    // The condition sees the raw bytes, before any decoding. On a refusal an outdated entry stays,
    // but its stamp no longer matches, so it is not served.
    if (admits && !admits(bytes))
        return std::nullopt;
    auto decoded = MarkdownFile::decode(bytes);
    if (!decoded)
        return std::nullopt;
    // A stale entry is brought up to date; a note without one stays out.
    if (admits && !current)
        return std::move(*decoded);
    // A stamp is certain to exist here: a plain lookup returned early without one, and a scan
    // without one returned just above. The text goes back to the caller even if insert declines to
    // keep it.
    std::lock_guard guard(m_lock);
    insert(key, *current, *decoded);
    return std::move(*decoded);
}

// The text is not compared with the file. Call this once the write is done, because the stamp
// taken here vouches that the file holds exactly this text.
void NoteTextCache::store(const QString& text, const Platform::FileURL& url)
{
    const Platform::FileURL standardized = url.standardized();
    const auto current = stamp(standardized);
    if (!current)
        return;
    std::lock_guard guard(m_lock);
    insert(standardized.path(), *current, text);
}

void NoteTextCache::forget(const Platform::FileURL& url)
{
    std::lock_guard guard(m_lock);
    if (const auto found = m_entries.constFind(url.standardized().path()); found != m_entries.cend()) {
        m_bytes -= bytesOf(found->text);
        m_entries.erase(found);
    }
}

// The workspace stays set, so its notes are kept again from the next read on.
void NoteTextCache::removeAll()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_bytes = 0;
}

qsizetype NoteTextCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

// Counts the texts only; keys, stamps and the table itself come on top of the limit.
qint64 NoteTextCache::byteCount() const
{
    std::lock_guard guard(m_lock);
    return m_bytes;
}

} // namespace Editor
