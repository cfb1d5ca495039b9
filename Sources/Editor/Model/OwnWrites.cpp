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

void OwnWrites::record(const Platform::FileURL& url)
{
    const Duration now = m_clock();
    const Platform::FileURL file = url.standardized().resolvingSymlinks();
    const QString path = file.path();
    const QString folder = file.deletingLastPathComponent().path();
    std::lock_guard guard(m_lock);
    for (auto it = m_written.begin(); it != m_written.end();) {
        if (now - it.value() > m_window)
            it = m_written.erase(it);
        else
            ++it;
    }
    m_written.insert(path, now);
    m_written.insert(folder, now);
}

bool OwnWrites::isOwn(const QString& path) const
{
    const Duration now = m_clock();
    std::lock_guard guard(m_lock);
    const Platform::FileURL url = Platform::FileURL(path).standardized();
    auto found = m_written.constFind(url.path());
    if (found == m_written.cend())
        found = m_written.constFind(url.resolvingSymlinks().path());
    if (found == m_written.cend())
        return false;
    return now - found.value() <= m_window;
}

void OwnWrites::removeAll()
{
    std::lock_guard guard(m_lock);
    m_written.clear();
}

} // namespace Editor
