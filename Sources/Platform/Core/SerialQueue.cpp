/*
 * Runs work items one after another on a dedicated thread. Callers push onto a deque under the
 * state's mutex and wake the thread, which takes items from the front and runs each with the mutex
 * released, so work may queue more work. sync is async plus a wait for a completion flag, and
 * drain is sync with empty work. The stop flag takes effect once the deque is empty.
 */
#include "Platform/Core/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace Platform {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> work;
    bool stopping = false;
    std::atomic<std::thread::id> threadId;
    std::atomic<int> waiting = 0;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !work.empty(); });
            if (work.empty())
                return; // stopping, and everything queued has run
            Work next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            next = nullptr; // release what the work captured outside the lock
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(const QString& label)
    : m_label(label)
    , m_state(std::make_shared<State>())
{
    m_state->thread = std::thread([state = m_state, name = label.toUtf8()] {
        // Until this store the id is the default one, which matches no running thread, so
        // isCurrent answers false.
        state->threadId = std::this_thread::get_id();
        // Thread names are limited to 15 bytes: keep the label's end, the
        // telling part of "kelvo.graph.layout".
        pthread_setname_np(pthread_self(), name.right(15).constData());
        state->run();
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    // A thread cannot join itself; detached, it finishes the queue on the state its lambda still
    // holds.
    if (isCurrent())
        m_state->thread.detach();
    else
        m_state->thread.join();
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->work.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

bool SerialQueue::sync(Work work)
{
    if (isCurrent())
        return false;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        // Notifying under the lock keeps the caller from waking, returning and destroying these
        // stack variables before the notify is done.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    ++m_state->waiting;
    doneSignal.wait(lock, [&] { return done; });
    --m_state->waiting;
    return true;
}

bool SerialQueue::drain()
{
    return sync([] {});
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_state->threadId.load();
}

int SerialQueue::waitingCallers() const
{
    return m_state->waiting.load();
}

} // namespace Platform
