#include <Platform/Core/MainQueue.h>
#include <Platform/Core/SerialQueue.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using Platform::SerialQueue;

namespace {

// Processes main-thread events until the condition holds (or a generous
// deadline passes, so a broken build fails instead of hanging).
template <typename Condition> bool processEventsUntil(Condition condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(SerialQueue, RunsWorkOneAtATimeInOrderOnItsOwnThread)
{
    SerialQueue queue(QStringLiteral("kelvo.test.order"));
    EXPECT_EQ(queue.label(), QStringLiteral("kelvo.test.order"));
    EXPECT_FALSE(queue.isCurrent());

    std::vector<int> order; // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offThread{true};
    const auto caller = std::this_thread::get_id();
    for (int index = 0; index < 500; ++index) {
        queue.async([&, index] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (std::this_thread::get_id() == caller || !queue.isCurrent())
                offThread = false;
            order.push_back(index);
            running.fetch_sub(1);
        });
    }
    ASSERT_TRUE(queue.drain());
    ASSERT_EQ(order.size(), 500u);
    for (int index = 0; index < 500; ++index)
        ASSERT_EQ(order[std::size_t(index)], index);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(offThread);
}

TEST(SerialQueue, SyncRunsAfterEarlierWorkAndWaitsForIt)
{
    SerialQueue queue(QStringLiteral("kelvo.test.sync"));
    std::atomic<bool> slowDone{false};
    queue.async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slowDone = true;
    });
    bool sawSlowDone = false;
    ASSERT_TRUE(queue.sync([&] { sawSlowDone = slowDone.load(); }));
    EXPECT_TRUE(sawSlowDone);
}

TEST(SerialQueue, RefusesToWaitForItselfOnItsOwnThread)
{
    SerialQueue queue(QStringLiteral("kelvo.test.self"));
    bool syncAccepted = true;
    bool drainAccepted = true;
    bool innerRan = false;
    queue.async([&] {
        syncAccepted = queue.sync([&] { innerRan = true; });
        drainAccepted = queue.drain();
    });
    ASSERT_TRUE(queue.drain());
    EXPECT_FALSE(syncAccepted);
    EXPECT_FALSE(drainAccepted);
    EXPECT_FALSE(innerRan);
}

TEST(SerialQueue, DrainWaitsForEveryQueuedItem)
{
    SerialQueue queue(QStringLiteral("kelvo.test.drain"));
    std::atomic<int> finished{0};
    for (int index = 0; index < 5; ++index) {
        queue.async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finished.fetch_add(1);
        });
    }
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(finished.load(), 5);
}

// A caller blocked in drain is counted until the work ahead of it is done;
// the held item lets go only once the count shows it.
TEST(SerialQueue, CountsTheCallersWaitingForIt)
{
    SerialQueue queue(QStringLiteral("kelvo.test.waiting"));
    std::atomic<bool> sawWaiter{false};
    queue.async([&] {
        const QDeadlineTimer deadline(10000);
        while (queue.waitingCallers() == 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawWaiter = queue.waitingCallers() == 1;
    });
    EXPECT_EQ(queue.waitingCallers(), 0) << "queued work alone is no waiter";
    ASSERT_TRUE(queue.drain());
    EXPECT_TRUE(sawWaiter.load());
    EXPECT_EQ(queue.waitingCallers(), 0);
}

TEST(SerialQueue, DestructionRunsTheWorkStillQueued)
{
    std::atomic<int> finished{0};
    {
        SerialQueue queue(QStringLiteral("kelvo.test.end"));
        for (int index = 0; index < 3; ++index) {
            queue.async([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                finished.fetch_add(1);
            });
        }
    }
    EXPECT_EQ(finished.load(), 3);
}

TEST(SerialQueue, CanBeDestroyedByItsOwnWork)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("kelvo.test.owner"));
    std::atomic<bool> destroyed{false};
    SerialQueue* raw = queue.get();
    raw->async([&queue, &destroyed] {
        queue.reset();
        destroyed = true;
    });
    const QDeadlineTimer deadline(10000);
    while (!destroyed && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(destroyed);
}

TEST(MainQueue, RunsLaterOnTheMainThread)
{
    ASSERT_TRUE(Platform::MainQueue::isMainThread());
    QObject context;
    std::atomic<bool> ran{false};
    std::atomic<bool> onMainThread{false};
    SerialQueue queue(QStringLiteral("kelvo.test.main"));
    queue.async([&] {
        Platform::MainQueue::async(&context, [&] {
            onMainThread = Platform::MainQueue::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(queue.drain());
    EXPECT_FALSE(ran) << "runs only when the main thread handles events";
    EXPECT_TRUE(processEventsUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMainThread);
}

TEST(MainQueue, TheContextsDestructionCancelsTheWork)
{
    bool ran = false;
    bool witness = false;
    auto context = std::make_unique<QObject>();
    Platform::MainQueue::async(context.get(), [&] { ran = true; });
    context.reset();
    Platform::MainQueue::async([&] { witness = true; });
    EXPECT_TRUE(processEventsUntil([&] { return witness; }));
    EXPECT_FALSE(ran);
}

} // namespace
