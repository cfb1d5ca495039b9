#pragma once

#include <QtCore/QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace Platform {

// A display link: a callback once per display frame on the main thread,
// given the frame's time and the time the next frame is due (their
// difference tells the refresh rate). Main thread only.
class DisplayClock {
public:
    using Duration = std::chrono::nanoseconds;
    struct Frame {
        Duration timestamp;
        Duration targetTimestamp;
    };
    using Callback = std::function<void(const Frame&)>;

    virtual ~DisplayClock() = default;
    // Starts calling back (a running clock restarts with the new callback).
    virtual void start(Callback callback) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// Makes a clock when one is needed; the real one or a test's manual clocks.
using DisplayClockFactory = std::function<std::unique_ptr<DisplayClock>()>;

// A precise timer at the refresh rate of the active window's screen, else
// the primary screen; without a screen it never fires. The timer is re-armed
// every frame against an ideal schedule, so whole-millisecond timer
// intervals do not drift from the refresh rate (16.67 ms at 60 Hz).
class ScreenDisplayClock final : public DisplayClock {
public:
    ScreenDisplayClock();
    ~ScreenDisplayClock() override;

    void start(Callback callback) override;
    void stop() override;
    bool isRunning() const override;

    static DisplayClockFactory factory();
    // The refresh rate of the screen the clock follows, or none.
    static std::optional<double> currentRefreshRate();

private:
    void arm();
    void fire();

    QPointer<QTimer> m_timer;
    Callback m_callback;
    Duration m_period{};
    Duration m_next{};
};

// Clocks that fire only when the test says so. Every clock made by
// `factory()` shares this object's list; `fire` calls every running one.
class ManualDisplayClocks : public std::enable_shared_from_this<ManualDisplayClocks> {
public:
    using Duration = DisplayClock::Duration;

    DisplayClockFactory factory();
    // One frame of the given length on every running clock; the time moves
    // on by that length.
    void fire(Duration interval);
    int runningCount() const;
    int madeCount() const { return m_made; }

private:
    class Clock;
    friend class Clock;
    std::vector<Clock*> m_clocks;
    int m_made = 0;
    Duration m_now{0};
};

} // namespace Platform
