#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace Editor {

// The note files the application has just written, and their folders, kept
// for a short window so that the folder watcher can ignore their events.
// Written on the main thread, read on the watcher's thread.
class OwnWrites {
public:
    using Duration = std::chrono::nanoseconds;
    using Clock = std::function<Duration()>;

    // The default clock is the system's steady clock.
    explicit OwnWrites(Duration window, Clock clock = {});

    // Records the file (links resolved) and its folder as written now.
    void record(const Platform::FileURL& url);
    // Records the item as `record` does, and everything below it: the
    // watcher reports a folder moved in with every entry inside it.
    void recordTree(const Platform::FileURL& url);
    // Whether the path, or a folder above it recorded with `recordTree`, was
    // recorded at most `window` ago (as given, or with its links resolved).
    bool isOwn(const QString& path) const;
    void removeAll();

private:
    Duration m_window;
    Clock m_clock;
    mutable std::mutex m_lock;
    QHash<QString, Duration> m_written;
    QHash<QString, Duration> m_trees;
};

} // namespace Editor
