#pragma once

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <optional>

namespace Editor {

// The decoded texts of notes by standardized path, served again while the
// file's identity (modification and status-change times, size, inode) is
// unchanged. One shared cache for the
// process; safe from any thread (one lock, held only for lookups and stores).
// No size limit: an entry stays until replaced, forgotten or emptied.
class NoteTextCache {
public:
    using Stamp = Platform::FileIdentity;

    static NoteTextCache& shared();

    NoteTextCache() = default;
    NoteTextCache(const NoteTextCache&) = delete;
    NoteTextCache& operator=(const NoteTextCache&) = delete;

    // None when the file cannot be stamped, read or decoded, or is an iCloud
    // item not on this computer (nothing is downloaded).
    std::optional<QString> text(const Platform::FileURL& url);
    // For a scan that looks for a few notes among many: a file not in the
    // cache is decoded only when `admits` accepts its raw bytes (none
    // otherwise), and is not stored; a stale entry is refreshed. Keeping every note a scan reads costs
    // twice the notes' bytes in memory, and the first scan of a process paid
    // more for taking that memory than for the scan.
    std::optional<QString> text(const Platform::FileURL& url, const std::function<bool(QByteArrayView)>& admits);
    void store(const QString& text, const Platform::FileURL& url);
    void forget(const Platform::FileURL& url);
    void removeAll();
    qsizetype count() const;

    static std::optional<Stamp> stamp(const Platform::FileURL& url);

private:
    struct Entry {
        Stamp stamp;
        QString text;
    };
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

} // namespace Editor
