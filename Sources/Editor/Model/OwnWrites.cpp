#include <Editor/Model/OwnWrites.h>

namespace Editor {

OwnWrites::OwnWrites(Duration window, Clock clock)
    : m_window(window)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock
            = [] { return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch()); };
}

namespace {

void dropExpired(QHash<QString, OwnWrites::Duration>& recorded, OwnWrites::Duration now, OwnWrites::Duration window)
{
    recorded.removeIf([&](QHash<QString, OwnWrites::Duration>::iterator entry) { return now - entry.value() > window; });
}

// Whether the path or one of the folders above it is recorded within the window.
bool isUnderRecorded(const QHash<QString, OwnWrites::Duration>& trees, QStringView path, OwnWrites::Duration now,
                     OwnWrites::Duration window)
{
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        const auto found = trees.constFind(path.first(slash).toString());
        if (found != trees.cend() && now - found.value() <= window)
            return true;
    }
    return false;
}

} // namespace

void OwnWrites::record(const Platform::FileURL& url)
{
    const Duration now = m_clock();
    const Platform::FileURL file = url.standardized().resolvingSymlinks();
    const QString path = file.path();
    const QString folder = file.deletingLastPathComponent().path();
    std::lock_guard guard(m_lock);
    dropExpired(m_written, now, m_window);
    dropExpired(m_trees, now, m_window);
    m_written.insert(path, now);
    m_written.insert(folder, now);
}

void OwnWrites::recordTree(const Platform::FileURL& url)
{
    record(url);
    const Duration now = m_clock();
    const Platform::FileURL item = url.standardized();
    std::lock_guard guard(m_lock);
    // Both forms: before a move the links resolve, after it only the path
    // as given names the item.
    m_trees.insert(item.path(), now);
    m_trees.insert(item.resolvingSymlinks().path(), now);
}

bool OwnWrites::isOwn(const QString& path) const
{
    const Duration now = m_clock();
    const auto isRecorded = [&](const QString& form) {
        std::lock_guard guard(m_lock);
        const auto found = m_written.constFind(form);
        if (found != m_written.cend() && now - found.value() <= m_window)
            return true;
        return !m_trees.isEmpty() && isUnderRecorded(m_trees, form, now, m_window);
    };
    const Platform::FileURL url = Platform::FileURL(path).standardized();
    if (isRecorded(url.path()))
        return true;
    // Resolved outside the lock: the main thread records each write while
    // the watcher asks, and a look at the disk may wait behind its syncs.
    const QString resolved = url.resolvingSymlinks().path();
    return resolved != url.path() && isRecorded(resolved);
}

void OwnWrites::removeAll()
{
    std::lock_guard guard(m_lock);
    m_written.clear();
    m_trees.clear();
}

} // namespace Editor
