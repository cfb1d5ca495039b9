#pragma once

#include <Kelvo/State/NoteWriter.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace KelvoStateTest {

inline QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Another program's write. File times tick coarsely (a few milliseconds),
// so a write right after ours could carry our date: this one is dated a
// minute later, as a change made elsewhere would be by then.
inline void writeElsewhere(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
}

// Lets the writer's completions, already posted to the main queue, run.
inline void deliverCompletions(Kelvo::NoteWriter& writer)
{
    writer.waitForDisk();
    QCoreApplication::sendPostedEvents();
}

// A perform that can be held at a latch: writes that reach it wait until the
// test lets them go, so the main thread can act while a write is on its way.
class Latch {
public:
    explicit Latch(Kelvo::NoteWriter::Perform inner = Kelvo::NoteWriter::standardPerform())
        : m_inner(std::move(inner))
    {
    }

    Kelvo::NoteWriter::Perform perform()
    {
        return [this](const Kelvo::NoteWriter::Write& write) {
            pass();
            return m_inner(write);
        };
    }
    // Counts as reached, and waits while held: for any other hook that
    // holds a write (the file layer's fault injection).
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Releases from another thread once the main thread has blocked on the
    // writer's queue behind the held write (bounded: a main thread that never
    // waits fails the test instead of hanging it).
    std::thread releaseOnceWaitedFor(const Kelvo::NoteWriter& writer)
    {
        return std::thread([this, &writer] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!writer.isWaitedFor()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "the main thread never waited for the held write";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            release();
        });
    }
    // Bounded wait for the n-th write to reach the latch.
    bool waitUntilEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered >= count; });
    }

private:
    Kelvo::NoteWriter::Perform m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_entered = 0;
};

} // namespace KelvoStateTest
