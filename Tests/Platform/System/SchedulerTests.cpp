/*
 * Exercises two schedulers through the same calls: one whose clock the test moves by hand, and the
 * main one, which fires from the Qt event loop. Work is handed over with a delay and a token comes
 * back; the work stays pending only while that token lives and is not cancelled, so the tests hold
 * their tokens in locals or vectors. The manual tests step time with advance and compare exact
 * times. The event loop tests pump processEvents under a deadline and compare order and counts,
 * since real times vary.
 */
#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using Platform::Cancellable;
using Platform::ManualScheduler;
using Platform::Scheduler;

namespace {

struct Firing {
    QString name;
    Scheduler::Duration at;
    friend bool operator==(const Firing&, const Firing&) = default;
};

void PrintTo(const Firing& firing, std::ostream* out)
{
    *out << firing.name.toStdString() << "@" << std::chrono::duration_cast<std::chrono::milliseconds>(firing.at).count()
         << "ms";
}

TEST(ManualScheduler, FiresDueWorkInTimeOrder)
{
    ManualScheduler scheduler;
    std::vector<Firing> fired;
    // Builds work that notes its name and the scheduler's time at the moment it runs, so the list
    // shows both order and clock.
    const auto record = [&](const char* name) {
        return [&, name] { fired.push_back({QString::fromUtf8(name), scheduler.now()}); };
    };
    std::vector<Cancellable> tokens;
    tokens.push_back(scheduler.schedule(300ms, record("c")));
    tokens.push_back(scheduler.schedule(100ms, record("a")));
    tokens.push_back(scheduler.schedule(200ms, record("b1")));
    tokens.push_back(scheduler.schedule(200ms, record("b2"))); // same time: scheduling order
    // Due at 350 ms, so it is the one item still pending once the clock stands at 300 ms.
    tokens.push_back(scheduler.schedule(Scheduler::seconds(0.35), record("late")));

    scheduler.advance(50ms);
    EXPECT_TRUE(fired.empty());
    // The clock goes from 50 to 300 ms in one step. Each callback still sees its own due time, not
    // 300, and work due exactly at the end of the step is included.
    scheduler.advance(250ms);
    EXPECT_EQ(fired, (std::vector<Firing>{{"a", 100ms}, {"b1", 200ms}, {"b2", 200ms}, {"c", 300ms}}));
    EXPECT_EQ(scheduler.now(), 300ms);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(50ms);
    EXPECT_EQ(fired.back(), (Firing{"late", 350ms}));
}

TEST(ManualScheduler, RunsWorkScheduledByFiredWorkWhenItFallsDueWithinTheStep)
{
    ManualScheduler scheduler;
    std::vector<Firing> fired;
    Cancellable inner;
    Cancellable outside;
    // Fires at 100 ms and schedules from that moment, not from the end of the step: inner falls
    // due at 150 and outside at 1050. The first step ends at 999, so inner runs within it and
    // outside waits for the further 51 ms.
    Cancellable outer = scheduler.schedule(100ms, [&] {
        fired.push_back({"outer", scheduler.now()});
        inner = scheduler.schedule(50ms, [&] { fired.push_back({"inner", scheduler.now()}); });
        outside = scheduler.schedule(950ms, [&] { fired.push_back({"outside", scheduler.now()}); });
    });
    Cancellable between = scheduler.schedule(120ms, [&] { fired.push_back({"between", scheduler.now()}); });
    scheduler.advance(1s - 1ms);
    EXPECT_EQ(fired, (std::vector<Firing>{{"outer", 100ms}, {"between", 120ms}, {"inner", 150ms}}));
    scheduler.advance(51ms);
    EXPECT_EQ(fired.back(), (Firing{"outside", 1050ms}));
}

TEST(ManualScheduler, TokensCancelWhenToldOrDestroyed)
{
    ManualScheduler scheduler;
    int fired = 0;
    Cancellable kept = scheduler.schedule(10ms, [&] { ++fired; });
    kept.cancel();
    {
        // The token goes out of scope at once, which must withdraw the work just as cancel does.
        Cancellable dropped = scheduler.schedule(10ms, [&] { ++fired; });
    }
    scheduler.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, ADebounceRunsOnceAfterTheLastRequest)
{
    ManualScheduler scheduler;
    int builds = 0;
    Cancellable debounce;
    // Assigning a new token drops the previous one and thereby cancels its work. Requests at 0,
    // 300 and 600 ms leave only the last, due at 600 + 350 = 950 ms.
    const auto request = [&] { debounce = scheduler.schedule(350ms, [&] { ++builds; }); };
    request();
    scheduler.advance(300ms);
    request();
    scheduler.advance(300ms);
    request();
    EXPECT_EQ(builds, 0);
    scheduler.advance(350ms);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(scheduler.now(), 950ms);
}

TEST(ManualScheduler, RepeatsUntilCancelledEvenFromItsOwnWork)
{
    ManualScheduler scheduler;
    std::vector<Scheduler::Duration> ticks;
    Cancellable timer;
    // The token is declared before it is assigned because the work captures it by reference and
    // cancels it from inside its third tick. Ten seconds would otherwise give ten ticks.
    timer = scheduler.scheduleRepeating(1s, [&] {
        ticks.push_back(scheduler.now());
        if (ticks.size() == 3)
            timer.cancel();
    });
    scheduler.advance(10s);
    EXPECT_EQ(ticks, (std::vector<Scheduler::Duration>{1s, 2s, 3s}));
}

TEST(TimerScheduler, FiresOnTheEventLoopAndHonoursCancellation)
{
    const auto scheduler = Platform::mainScheduler();
    bool fired = false;
    bool cancelledFired = false;
    int repeats = 0;
    Cancellable cancelled = scheduler->schedule(0ms, [&] { cancelledFired = true; });
    Cancellable token = scheduler->schedule(1ms, [&] { fired = true; });
    Cancellable repeating;
    repeating = scheduler->scheduleRepeating(1ms, [&] {
        if (++repeats == 3)
            repeating.cancel();
    });
    // No events have been processed yet, so even work with a delay of 0 ms cannot have run before
    // this.
    cancelled.cancel();
    // Ten seconds is only a ceiling: a timer that is lost makes the expectations fail instead of
    // hanging the run.
    QDeadlineTimer deadline(10000);
    while (!(fired && repeats >= 3) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A few more rounds give the cancelled work and a fourth repeat the chance to show up wrongly.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
    EXPECT_EQ(repeats, 3);
}

TEST(TimerScheduler, RunsWorkDueTogetherInTheOrderItWasScheduled)
{
    const auto scheduler = Platform::mainScheduler();
    std::vector<int> order;
    std::vector<Cancellable> tokens;
    // Odd items are due at once and even ones after 50 ms, so 1 and 3 come before 0 and 2, each
    // pair in scheduling order.
    for (int work = 0; work < 4; ++work)
        tokens.push_back(scheduler->schedule(work % 2 ? 0ms : 50ms, [&order, work] { order.push_back(work); }));
    // A debounce replaced: only the last one runs.
    Cancellable debounce = scheduler->schedule(0ms, [&] { order.push_back(10); });
    debounce = scheduler->schedule(100ms, [&] { order.push_back(11); });
    QDeadlineTimer deadline(10000);
    while (order.size() < 5 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2, 11}));
}

TEST(TimerScheduler, WorkThatRunsAnEventLoopOfItsOwnDoesNotHoldBackTheRest)
{
    // A dialog opened from scheduled work runs its own loop: work due
    // meanwhile (a save) still runs.
    const auto scheduler = Platform::mainScheduler();
    bool laterRan = false;
    bool ranInside = false;
    Cancellable later;
    Cancellable first = scheduler->schedule(0ms, [&] {
        later = scheduler->schedule(5ms, [&] { laterRan = true; });
        QEventLoop loop;
        QDeadlineTimer deadline(10000);
        while (!laterRan && !deadline.hasExpired())
            loop.processEvents(QEventLoop::AllEvents, 5);
        // True only if the later work ran while this callback was still on the stack, which is the
        // point of the test.
        ranInside = laterRan;
    });
    // Longer than the inner limit, so the nested loop gives up first and the failure is reported
    // here.
    QDeadlineTimer deadline(20000);
    while (!ranInside && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(ranInside);
}

} // namespace
