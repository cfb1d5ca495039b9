#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Editor {

// Watches a folder and everything below it with inotify on a thread of its
// own (one watch per folder; folders that appear are watched as they
// appear). Changed paths are delivered in batches: the first event after a
// quiet spell at once, the events that follow within the latency together.
// A batch that holds a change worth a rescan calls `handler` on the
// watcher's thread.
class DirectoryWatcher {
public:
    using Handler = std::function<void()>;
    using OwnWriteTest = std::function<bool(const QString& path)>;

    static constexpr std::chrono::milliseconds latency{200};

    DirectoryWatcher(const Platform::FileURL& url, OwnWriteTest isOwnWrite, Handler handler);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    const Platform::FileURL& url() const { return m_url; }

    // Starts watching; returns at once. Starting a running watcher does nothing.
    void start();
    // Stops and waits for the watcher's thread: a batch being delivered
    // finishes first and none is delivered afterwards.
    void stop();
    // Waits until a pending start has finished setting up.
    bool isRunning() const;

    // Whether a batch of event paths counts as a change: a path that is not
    // hidden and not an own write counts when it ends in ".md" or when
    // nothing exists there any more.
    bool shouldNotify(const QStringList& paths) const;

private:
    struct Stream;
    void receive(const QStringList& paths);

    Platform::FileURL m_url;
    OwnWriteTest m_isOwnWrite;
    Handler m_handler;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_settled;
    bool m_starting = false;
    std::unique_ptr<Stream> m_stream;
    std::thread m_thread;
};

} // namespace Editor
