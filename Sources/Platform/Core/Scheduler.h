#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

// Cancels scheduled work when told to or when it is destroyed, like a
// subscription released with its owner. Move-only; an empty token cancels
// nothing.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    ~Cancellable() { cancel(); }
    Cancellable(Cancellable&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    Cancellable& operator=(Cancellable&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }
    bool isEmpty() const { return !m_cancel; }

private:
    std::function<void()> m_cancel;
};

// Every delay and repeating timer of the design goes through a scheduler, so
// tests run them on a manual clock instead of sleeping. A debounce is a
// token replaced by a new `schedule` call; a throttle compares `now()`.
// Main thread only.
class Scheduler {
public:
    using Duration = std::chrono::nanoseconds;
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs the work once after the delay (a negative delay counts as none).
    [[nodiscard]] virtual Cancellable schedule(Duration delay, Work work) = 0;
    // Runs the work every interval until cancelled; intervals below one
    // millisecond count as one millisecond.
    [[nodiscard]] virtual Cancellable scheduleRepeating(Duration interval, Work work) = 0;
    // A monotonic clock, from an arbitrary start.
    virtual Duration now() const = 0;

    // The design's delays are seconds as doubles (0.15, 0.35, 2, ...).
    static Duration seconds(double value)
    {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
    }
};

// The real scheduler: one Qt timer on the main thread, armed for the
// earliest work (work due at the same time runs in scheduling order).
// `mainScheduler()` is the process-wide one; the application hands it to
// every model it makes.
class TimerScheduler final : public Scheduler {
public:
    TimerScheduler();
    ~TimerScheduler() override;

    Cancellable schedule(Duration delay, Work work) override;
    Cancellable scheduleRepeating(Duration interval, Work work) override;
    Duration now() const override;

private:
    class Queue;
    Cancellable add(Duration delay, Duration interval, Work work);

    // The pending work and its timer; a child of the application object, so
    // that work never outlives the event loop it belongs to.
    QPointer<QObject> m_queue;
};

std::shared_ptr<Scheduler> mainScheduler();

// A clock the test moves by hand: nothing runs until `advance` or `runDue`.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();
    ~ManualScheduler() override;

    Cancellable schedule(Duration delay, Work work) override;
    Cancellable scheduleRepeating(Duration interval, Work work) override;
    Duration now() const override { return m_now; }

    // Moves the clock forward, running every piece of work that falls due on
    // the way in time order (same time: scheduling order), with `now()` at
    // its due time; work scheduled by that work runs too when it falls due
    // within the step.
    void advance(Duration step);
    // Runs the work due now (for example work scheduled with no delay).
    void runDue() { advance(Duration::zero()); }

    // Scheduled and not yet cancelled; a repeating item counts once.
    std::size_t pendingCount() const;

private:
    struct Item;
    Cancellable add(Duration delay, Duration interval, Work work);

    Duration m_now{0};
    std::uint64_t m_nextSequence = 0;
    std::vector<std::shared_ptr<Item>> m_items;
};

} // namespace Platform
