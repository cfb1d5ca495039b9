#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace Platform {

// A serial dispatch queue: one thread of its own running work items one at a
// time in the order they were queued. An actor is an object owning one.
//
// The thread has no Qt event loop: work items must not rely on queued
// signals or timers of objects living there.
class SerialQueue {
public:
    using Work = std::function<void()>;

    explicit SerialQueue(const QString& label);
    // Runs the work still queued, then ends the thread. Destroying the queue
    // from one of its own work items lets the thread finish on its own.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Queues the work and returns at once.
    void async(Work work);

    // Runs the work on the queue after everything queued before it and waits
    // for it. Refused (false, the work not run) when called on the queue's
    // own thread, where waiting would deadlock.
    [[nodiscard]] bool sync(Work work);

    // Waits until all work queued before the call has run; false (nothing
    // waited for) on the queue's own thread.
    [[nodiscard]] bool drain();

    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

    // How many callers wait in sync or drain at this moment: lets a test
    // hold a work item until another thread has blocked behind it.
    int waitingCallers() const;

private:
    struct State;

    QString m_label;
    // Shared with the thread, which may outlive the queue object when the
    // queue is destroyed by its own work.
    std::shared_ptr<State> m_state;
};

} // namespace Platform
