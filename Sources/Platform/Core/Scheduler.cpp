#include "Platform/Core/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>

namespace Platform {

namespace {

std::chrono::milliseconds timerInterval(Scheduler::Duration duration, bool repeating)
{
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, Scheduler::Duration::zero()));
    if (repeating)
        milliseconds = std::max(milliseconds, std::chrono::milliseconds(1));
    return milliseconds;
}

} // namespace

// MARK: - TimerScheduler

TimerScheduler::TimerScheduler()
    : m_timers(new QObject(QCoreApplication::instance()))
{
}

TimerScheduler::~TimerScheduler()
{
    delete m_timers.data();
}

Cancellable TimerScheduler::schedule(Duration delay, Work work)
{
    return start(delay, false, std::move(work));
}

Cancellable TimerScheduler::scheduleRepeating(Duration interval, Work work)
{
    return start(interval, true, std::move(work));
}

Scheduler::Duration TimerScheduler::now() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

Cancellable TimerScheduler::start(Duration interval, bool repeating, Work work)
{
    if (!m_timers)
        return {};
    auto* timer = new QTimer(m_timers);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(timerInterval(interval, repeating));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, work = std::move(work)] {
        if (!repeating)
            timer->deleteLater();
        // A copy: the work may cancel its own token, which deletes the timer.
        const Work run = work;
        run();
    });
    timer->start();
    return Cancellable([timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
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
        if (const auto item = weakItem.lock()) {
            item->cancelled = true;
            item->work = nullptr;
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
