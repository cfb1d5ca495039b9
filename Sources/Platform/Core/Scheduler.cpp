#include "Platform/Core/Scheduler.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimerEvent>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

namespace Platform {

namespace {

// A Qt timer counts whole milliseconds: rounded up, so work never runs early.
std::chrono::milliseconds timerWait(Scheduler::Duration duration)
{
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, Scheduler::Duration::zero()));
}

Scheduler::Duration steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

// MARK: - TimerScheduler

// Debounces are replaced at every keystroke, several of them: a QTimer for
// each would be made, registered and deleted every time. Here scheduling is
// an insert into an ordered set, and the Qt timer is armed again only when
// the earliest work changes.
class TimerScheduler::Queue final : public QObject {
public:
    explicit Queue(QObject* parent)
        : QObject(parent)
    {
    }

    std::uint64_t add(Duration due, Duration interval, Work work)
    {
        const std::uint64_t id = m_nextID++;
        m_items.emplace(id, Item{due, interval, std::move(work)});
        m_order.emplace(due, id);
        arm();
        return id;
    }

    void cancel(std::uint64_t id)
    {
        const auto found = m_items.find(id);
        if (found == m_items.end())
            return;
        m_order.erase({found->second.due, id});
        m_items.erase(found);
        // Armed for the cancelled work, the timer fires early and arms for
        // what is left.
        if (m_order.empty())
            m_timer.stop();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        m_timer.stop();
        const Duration now = steadyNow();
        if (m_order.empty() || m_order.begin()->first > now) {
            arm();
            return;
        }
        const std::uint64_t id = m_order.begin()->second;
        m_order.erase(m_order.begin());
        Item& item = m_items.at(id);
        Work run;
        if (item.interval > Duration::zero()) {
            item.due = now + item.interval;
            m_order.emplace(item.due, id);
            run = item.work; // a copy: the work may cancel its own token
        } else {
            run = std::move(item.work);
            m_items.erase(id);
        }
        // Armed before the work runs: work that spins an event loop of its
        // own (a dialog) must not hold back the rest.
        arm();
        run();
    }

private:
    struct Item {
        Duration due;
        Duration interval; // zero for work that runs once
        Work work;
    };

    void arm()
    {
        if (m_order.empty()) {
            m_timer.stop();
            return;
        }
        const Duration next = m_order.begin()->first;
        if (m_timer.isActive() && m_armedFor <= next)
            return;
        m_timer.start(int(std::min<qint64>(timerWait(next - steadyNow()).count(), std::numeric_limits<int>::max())),
                      Qt::PreciseTimer, this);
        m_armedFor = next;
    }

    std::set<std::pair<Duration, std::uint64_t>> m_order;
    std::unordered_map<std::uint64_t, Item> m_items;
    std::uint64_t m_nextID = 0;
    QBasicTimer m_timer;
    Duration m_armedFor{0};
};

TimerScheduler::TimerScheduler()
    : m_queue(new Queue(QCoreApplication::instance()))
{
}

TimerScheduler::~TimerScheduler()
{
    delete m_queue.data();
}

Cancellable TimerScheduler::schedule(Duration delay, Work work)
{
    return add(std::max(delay, Duration::zero()), Duration::zero(), std::move(work));
}

Cancellable TimerScheduler::scheduleRepeating(Duration interval, Work work)
{
    const Duration step = std::max<Duration>(interval, std::chrono::milliseconds(1));
    return add(step, step, std::move(work));
}

Scheduler::Duration TimerScheduler::now() const
{
    return steadyNow();
}

Cancellable TimerScheduler::add(Duration delay, Duration interval, Work work)
{
    auto* queue = static_cast<Queue*>(m_queue.data());
    if (!queue)
        return {};
    const std::uint64_t id = queue->add(now() + delay, interval, std::move(work));
    return Cancellable([queue = QPointer<QObject>(queue), id] {
        if (queue)
            static_cast<Queue*>(queue.data())->cancel(id);
    });
}

std::shared_ptr<Scheduler> mainScheduler()
{
    static const std::shared_ptr<Scheduler> scheduler = std::make_shared<TimerScheduler>();
    return scheduler;
}

// MARK: - ManualScheduler

struct ManualScheduler::Item {
    Duration due;
    std::uint64_t sequence;
    Duration interval; // zero for work that runs once
    Work work;
    bool cancelled = false;
};

ManualScheduler::ManualScheduler() = default;

ManualScheduler::~ManualScheduler() = default;

Cancellable ManualScheduler::schedule(Duration delay, Work work)
{
    return add(std::max(delay, Duration::zero()), Duration::zero(), std::move(work));
}

Cancellable ManualScheduler::scheduleRepeating(Duration interval, Work work)
{
    const Duration step = std::max<Duration>(interval, std::chrono::milliseconds(1));
    return add(step, step, std::move(work));
}

Cancellable ManualScheduler::add(Duration delay, Duration interval, Work work)
{
    auto item = std::make_shared<Item>(Item{m_now + delay, m_nextSequence++, interval, std::move(work)});
    m_items.push_back(item);
    return Cancellable([weakItem = std::weak_ptr<Item>(item)] {
        if (const auto held = weakItem.lock()) {
            held->cancelled = true;
            held->work = nullptr;
        }
    });
}

void ManualScheduler::advance(Duration step)
{
    const Duration target = m_now + std::max(step, Duration::zero());
    auto* const items = &m_items;
    for (;;) {
        std::erase_if(*items, [](const auto& item) { return item->cancelled; });
        const auto next = std::min_element(items->begin(), items->end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == items->end() || (*next)->due > target)
            break;
        const std::shared_ptr<Item> item = *next;
        m_now = item->due;
        if (item->interval > Duration::zero()) {
            item->due += item->interval;
            item->sequence = m_nextSequence++;
        } else {
            items->erase(next);
        }
        const Work work = item->work; // the work may cancel its own token
        work();
    }
    m_now = target;
}

std::size_t ManualScheduler::pendingCount() const
{
    return std::size_t(
        std::count_if(m_items.begin(), m_items.end(), [](const auto& item) { return !item->cancelled; }));
}

} // namespace Platform
