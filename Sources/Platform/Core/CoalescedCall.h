#pragma once

#include <Platform/Core/MainQueue.h>

#include <QtCore/QObject>

#include <functional>

namespace Platform {

// A call run once on a later main-queue turn however often it is asked for
// before then: views refresh once per burst of state changes. Running the
// work directly (cancel() first) drops the queued turn.
class CoalescedCall {
public:
    CoalescedCall(const QObject* context, std::function<void()> work)
        : m_context(context)
        , m_work(std::move(work))
    {
    }

    void schedule()
    {
        if (m_queued)
            return;
        m_queued = true;
        MainQueue::async(m_context, [this] {
            if (m_queued) {
                m_queued = false;
                m_work();
            }
        });
    }

    void cancel() { m_queued = false; }
    bool isScheduled() const { return m_queued; }

private:
    const QObject* m_context;
    std::function<void()> m_work;
    bool m_queued = false;
};

} // namespace Platform
