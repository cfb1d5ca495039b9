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
// watcher's thread. A folder that appears is scanned once its watch is in
// place, so what it held before (a folder copied or moved in) is reported
// too. Lost events call `handler` whatever the batch holds: a queue
// overflow, or a folder whose watch is refused (the per-user watch limit,
// also warned about on standard error).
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

    // Fault injection for tests (the queue's size and the watch limit cannot
    // be lowered without root). Process-wide; reset it to {} after a test.
    struct InjectedFault {
        bool overflowNextRead = false; // the next events read are lost to an overflow
        bool refuseWatches = false;    // new watches fail as at the watch limit
    };
    static void setInjectedFault(const InjectedFault& fault);

private:
    struct Stream;
    struct Batch;
    void receive(const Batch& batch);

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
