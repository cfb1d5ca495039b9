#include <Editor/Model/NoteTextCache.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/MarkdownFile.h>

namespace Editor {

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

std::optional<QString> NoteTextCache::text(const Platform::FileURL& url)
{
    return text(url, {});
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
        current = stamp(standardized);
        if (!current)
            return std::nullopt;
        std::lock_guard guard(m_lock);
        const auto found = m_entries.constFind(key);
        if (found != m_entries.cend() && found->stamp == *current)
            return found->text;
    }
    QByteArray bytes;
    if (ICloudDrive::contains(standardized)) {
        const auto state = ICloudDrive::state(standardized);
        if (state == CloudItemState::notDownloaded || state == CloudItemState::downloading)
            return std::nullopt;
        auto read = ICloudDrive::coordinatedRead(standardized);
        if (!read)
            return std::nullopt;
        bytes = std::move(*read);
    } else {
        auto read = readWholeFile(standardized);
        if (!read)
            return std::nullopt;
        bytes = std::move(*read);
    }
    if (admits && !admits(bytes))
        return std::nullopt;
    auto decoded = MarkdownFile::decode(bytes);
    if (!decoded)
        return std::nullopt;
    // A stale entry is brought up to date; a note without one stays out.
    if (admits && !current)
        return std::move(*decoded);
    std::lock_guard guard(m_lock);
    m_entries.insert(key, Entry{*current, *decoded});
    return std::move(*decoded);
}

void NoteTextCache::store(const QString& text, const Platform::FileURL& url)
{
    const Platform::FileURL standardized = url.standardized();
    const auto current = stamp(standardized);
    if (!current)
        return;
    std::lock_guard guard(m_lock);
    m_entries.insert(standardized.path(), Entry{*current, text});
}

void NoteTextCache::forget(const Platform::FileURL& url)
{
    std::lock_guard guard(m_lock);
    m_entries.remove(url.standardized().path());
}

void NoteTextCache::removeAll()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

qsizetype NoteTextCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

} // namespace Editor
