/*
 * Delivers display frames from two sources: a single-shot Qt timer paced by a screen's refresh
 * rate, and clocks stepped by hand that share one list and one time. On the timer path, `start`
 * sets the period and first due time, `arm` waits for it, and `fire` moves the due time on,
 * re-arms and then calls back. Both kinds copy the callback before calling it, since it may stop
 * its own clock.
 */
#include "Platform/Display/DisplayClock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

DisplayClock::Duration monotonicNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

// MARK: - ScreenDisplayClock

ScreenDisplayClock::ScreenDisplayClock() = default;

ScreenDisplayClock::~ScreenDisplayClock()
{
    // The timer is a child of the application object, which may have deleted it already; the
    // QPointer is then null and this does nothing.
    delete m_timer.data();
}

std::optional<double> ScreenDisplayClock::currentRefreshRate()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QScreen* screen = nullptr;
    if (QWindow* window = QGuiApplication::focusWindow())
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const double rate = screen->refreshRate();
    return std::isfinite(rate) && rate > 0 ? rate : 60.0;
}

void ScreenDisplayClock::start(Callback callback)
{
    stop();
    const auto rate = currentRefreshRate();
    if (!rate)
        return;
    m_callback = std::move(callback);
    m_period = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / *rate));
    m_timer = new QTimer(QCoreApplication::instance());
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
    m_next = monotonicNow() + m_period;
    arm();
}

void ScreenDisplayClock::stop()
{
    if (m_timer) {
        m_timer->stop();
        // A callback may stop the clock from inside the timer's own signal, so the deletion waits
        // for the event loop.
        m_timer->deleteLater();
    }
    m_timer = nullptr;
    m_callback = nullptr;
}

bool ScreenDisplayClock::isRunning() const
{
    return m_timer != nullptr;
}

void ScreenDisplayClock::arm()
{
    // Rounded up so that the timer aims at or after the due time: 16.67 ms left waits 17, and if
    // that fires on time, the 16.33 ms left to the next frame waits 17 again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(m_next - monotonicNow(), Duration::zero()));
    m_timer->start(wait);
}

void ScreenDisplayClock::fire()
{
    const Duration now = monotonicNow();
    // A late frame (a busy main thread) skips the frames it missed.
    while (m_next <= now)
        m_next += m_period;
    const Frame frame{now, now + m_period};
    // Armed before the callback runs, because a callback that stops the clock leaves no timer to
    // arm.
    arm();
    // A copy: the callback may stop this clock.
    const Callback callback = m_callback;
    if (callback)
        callback(frame);
}

DisplayClockFactory ScreenDisplayClock::factory()
{
    return [] { return std::make_unique<ScreenDisplayClock>(); };
}

// MARK: - Manual clocks

class ManualDisplayClocks::Clock final : public DisplayClock {
public:
    explicit Clock(std::shared_ptr<ManualDisplayClocks> owner)
        : m_owner(std::move(owner))
    {
        m_owner->m_clocks.push_back(this);
    }
    ~Clock() override { std::erase(m_owner->m_clocks, this); }

    void start(Callback callback) override { m_callback = std::move(callback); }
    void stop() override { m_callback = nullptr; }
    bool isRunning() const override { return bool(m_callback); }
    void fire(const Frame& frame)
    {
        const Callback callback = m_callback;
        if (callback)
            callback(frame);
    }

private:
    std::shared_ptr<ManualDisplayClocks> m_owner;
    Callback m_callback;
};

DisplayClockFactory ManualDisplayClocks::factory()
{
    // The factory and its clocks keep the shared list alive; this object must itself be owned by a
    // shared_ptr.
    return [self = shared_from_this()]() -> std::unique_ptr<DisplayClock> {
        ++self->m_made;
        return std::make_unique<Clock>(self);
    };
}

void ManualDisplayClocks::fire(Duration interval)
{
    const DisplayClock::Frame frame{m_now, m_now + interval};
    m_now += interval;
    // A copy: a frame may stop or drop a clock.
    const std::vector<Clock*> clocks = m_clocks;
    for (Clock* clock : clocks) {
        // Looked up before use: an earlier callback may have destroyed this clock, leaving a
        // dangling pointer in the copy.
        if (std::find(m_clocks.begin(), m_clocks.end(), clock) != m_clocks.end())
            clock->fire(frame);
    }
}

int ManualDisplayClocks::runningCount() const
{
    return int(std::count_if(m_clocks.begin(), m_clocks.end(), [](const Clock* clock) { return clock->isRunning(); }));
}

} // namespace Platform
