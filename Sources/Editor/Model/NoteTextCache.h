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
// unchanged. One shared cache for the process; safe from any thread (one
// lock, held only for lookups and stores). It holds the notes of the open
// workspace only, emptied when another is opened, and at most `byteLimit`
// bytes of text: the least recently used entries go first. A note larger
// than `largestNoteBytes` is never read (none, and `OversizedNotes` hears
// of it).
class NoteTextCache {
public:
    using Stamp = Platform::FileIdentity;

    // UTF-16 bytes of text kept at most: the notes Kelvo saved and the
    // ones asked for again and again, not a copy of the folder.
    static constexpr qint64 byteLimit = qint64(32) * 1024 * 1024;

    // Process-wide: the background readers of links, tags and search share it without
    // knowing the workspace; useWorkspace empties it when the open folder changes.
    static NoteTextCache& shared();

    NoteTextCache() = default;
    NoteTextCache(const NoteTextCache&) = delete;
    NoteTextCache& operator=(const NoteTextCache&) = delete;

    // The workspace whose notes are kept; another root (or none) empties
    // the cache. Until a workspace is given any note is kept.
    void useWorkspace(const std::optional<Platform::FileURL>& root);
    // A note the workspace names whose links lead outside it
    // (`Platform::FileSystem::leadsOutside`): the readers of notes in bulk
    // (search, tags, links, the graph, previews) never take its text, so a
    // link in a shared folder shows nobody's file elsewhere. False without
    // a workspace.
    bool leadsOutside(const Platform::FileURL& url) const;

    // None when the file cannot be stamped, read or decoded, is larger than
    // the bound, is an iCloud item not on this computer (nothing is
    // downloaded), or leads outside the workspace.
    std::optional<QString> text(const Platform::FileURL& url);
    // For a scan that looks for a few notes among many: a file not in the
    // cache is decoded only when `admits` accepts its raw bytes (none
    // otherwise), and is not stored; a stale entry is refreshed. Keeping every note a scan reads costs
    // twice the notes' bytes in memory, and the first scan of a process paid
    // more for taking that memory than for the scan.
    std::optional<QString> text(const Platform::FileURL& url, const std::function<bool(QByteArrayView)>& admits);
    // A fresh entry, else the file read and decoded without being kept: for
    // a reader that keeps what it parses itself (the graph's link cache).
    std::optional<QString> passingText(const Platform::FileURL& url);
    void store(const QString& text, const Platform::FileURL& url);
    void forget(const Platform::FileURL& url);
    void removeAll();
    qsizetype count() const;
    // UTF-16 bytes of the texts held.
    qint64 byteCount() const;

    static std::optional<Stamp> stamp(const Platform::FileURL& url);

private:
    struct Entry {
        Stamp stamp;
        QString text;
        quint64 used = 0; // the use counter when last stored or served
    };
    // Under the lock.
    void insert(const QString& key, const Stamp& stamp, const QString& text);
    bool keeps(const QString& key) const;

    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    qint64 m_bytes = 0;
    quint64 m_uses = 0;
    std::optional<QString> m_root; // the workspace's standardized path with a trailing "/"
    std::optional<Platform::FileURL> m_workspace;
};

} // namespace Editor
