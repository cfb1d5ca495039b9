#pragma once

#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/LinkMaintenance/LinkJournal.h>
#include <Platform/Core/FileSystem.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <future>

namespace KelvoLinkTest {

inline Editor::MarkdownFileError asFileError(const Editor::WorkspaceFileOperationError& error)
{
    return error.fileError.value_or(Editor::MarkdownFileError::notWritable(error.localizedDescription()));
}

// A state object on a manual clock over a workspace folder "Notes" of a
// temporary folder, with the moves its callers make and a way to run the
// background pass to its end.
class LinkMaintenanceTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        QDir(folder.path()).mkpath(QStringLiteral("Notes"));
    }

    QString notePath(const QString& relative) const { return path(QStringLiteral("Notes/") + relative); }
    Platform::FileURL noteURL(const QString& relative) const { return url(QStringLiteral("Notes/") + relative); }
    Platform::FileURL root() const { return url(QStringLiteral("Notes")); }

    void put(const QString& relative, const QByteArray& bytes)
    {
        const QString full = notePath(relative);
        QDir().mkpath(QFileInfo(full).path());
        KelvoStateTest::writeFile(full, bytes);
    }
    QString text(const QString& relative) const { return KelvoStateTest::readFile(notePath(relative)); }
    QByteArray bytes(const QString& relative) const
    {
        QFile file(notePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(notePath(relative)); }

    void openWorkspace() { state->openWorkspace(root()); }

    // Renames or moves an item the way the sidebar and the rename sheet do:
    // the workspace moves it, the rollback moves it back.
    std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
    move(const QString& from, const QString& to, const std::optional<QString>& contents = std::nullopt)
    {
        const auto source = noteURL(from);
        const auto destination = noteURL(to);
        return state->maintainingLinks(
            source, destination, contents, [=, this] { return relocate(source, destination); },
            [=, this] { return relocate(destination, source); });
    }
    // A rename within a folder, else a move into the destination's folder.
    std::expected<void, Editor::MarkdownFileError> relocate(const Platform::FileURL& from, const Platform::FileURL& to)
    {
        auto& workspace = state->workspace();
        const auto folder = to.deletingLastPathComponent();
        const auto moved
            = folder == from.deletingLastPathComponent() ? workspace.rename(from, to) : workspace.move(from, folder);
        if (!moved)
            return std::unexpected(asFileError(moved.error()));
        return {};
    }

    // Lets the worker finish and its results, posted to the main thread,
    // run, until no pass is scheduled, preparing or applying.
    void settle()
    {
        for (int round = 0; round < 10000 && state->linkMaintenance().isLinkMaintenanceRunning(); ++round) {
            (void)state->linkMaintenance().worker().cachedCount(); // waits for the worker's queue
            (void)state->linkMaintenance().waitForLinkWrites();   // and for a note being written
            QCoreApplication::sendPostedEvents();
            // Only a pass still waiting for its delay moves the clock: other
            // timers (rescans, the disk sync) would start passes of their own.
            if (state->linkMaintenance().isLinkMaintenanceRunning() && !state->linkMaintenance().isLinkPassInFlight())
                advance(Kelvo::AppState::observationDebounce);
        }
    }
    // The debounce, then the pass to its end.
    void runPass()
    {
        advance(Kelvo::AppState::observationDebounce);
        settle();
    }

    QByteArray journalBytes() const
    {
        QFile file(Kelvo::LinkJournal::journalURL(root()).path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool logExists() const
    {
        return QFile::exists(Kelvo::LinkJournal::logURL(Kelvo::LinkJournal::journalURL(root())).path());
    }

    using AppState = Kelvo::AppState;
};

// Holds every write of the journal made off the main thread until `release`;
// one made on the main thread is counted and let through (holding it would
// hang the test, and it is the fault looked for). The link writes are
// waited for before it goes: its fault is called from their queue.
class HeldJournal {
public:
    explicit HeldJournal(const QString& journal)
    {
        Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [this, journal](const Platform::FileURL& url) {
            if (url.path() != journal)
                return;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++onMainThread;
                return;
            }
            ++held;
            // Bounded only so that a failed test cannot hang the suite.
            (void)released.wait_for(std::chrono::seconds(60));
        }});
    }
    ~HeldJournal()
    {
        release();
        Platform::FileSystem::setInjectedWriteFault({});
    }
    void release()
    {
        if (!isReleased) {
            isReleased = true;
            releasing.set_value();
        }
    }

    std::atomic<int> onMainThread = 0;
    std::atomic<int> held = 0;

private:
    std::promise<void> releasing;
    std::shared_future<void> released = releasing.get_future().share();
    bool isReleased = false;
};

} // namespace KelvoLinkTest
