#include "Editor/Model/WorkspaceTestSupport.h"

#include <Editor/Model/DirectoryWatcher.h>
#include <Editor/Model/OwnWrites.h>

#include <atomic>
#include <filesystem>
#include <mutex>

using namespace Editor;
using EditorTest::settle;
using EditorTest::waitUntil;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;
using Platform::Scheduler;

namespace {

class Watching : public WorkspaceFixture {
protected:
    // The rescan the watcher asked for, 0.35 s after the last counting batch.
    bool rescanRequested()
    {
        return waitUntil([this] { return clock->pendingCount() > 0; });
    }
};

} // namespace

TEST(OwnWrites, WindowIsInclusiveAndCoversTheFolder)
{
    Scheduler::Duration now{0};
    OwnWrites writes(Scheduler::seconds(5.0), [&now] { return now; });
    QTemporaryDir folder;
    writes.record(FileURL(folder.filePath("x/./n.md")));
    EXPECT_TRUE(writes.isOwn(folder.filePath("x/n.md")));
    EXPECT_TRUE(writes.isOwn(folder.filePath("x")));
    EXPECT_FALSE(writes.isOwn(folder.filePath("x/other.md")));
    now = Scheduler::seconds(5.0);
    EXPECT_TRUE(writes.isOwn(folder.filePath("x/n.md")));
    now += std::chrono::nanoseconds(1);
    EXPECT_FALSE(writes.isOwn(folder.filePath("x/n.md")));

    // Recorded with links resolved, found by either spelling.
    QTemporaryDir other;
    const QString link = other.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(), QFile::encodeName(link).constData()), 0);
    writes.record(FileURL(link + "/a.md"));
    EXPECT_TRUE(writes.isOwn(folder.filePath("a.md")));
    EXPECT_TRUE(writes.isOwn(link + "/a.md"));
    writes.removeAll();
    EXPECT_FALSE(writes.isOwn(folder.filePath("a.md")));

    // A tree covers everything below it, for the same window.
    writes.recordTree(FileURL(folder.filePath("t")));
    EXPECT_TRUE(writes.isOwn(folder.filePath("t/u/v.md")));
    EXPECT_FALSE(writes.isOwn(folder.filePath("tu/v.md")));
    now += Scheduler::seconds(5.0) + std::chrono::nanoseconds(1);
    EXPECT_FALSE(writes.isOwn(folder.filePath("t/u/v.md")));
}

TEST_F(Watching, FilterCountsMarkdownAndVanishedPaths)
{
    add("kept.txt");
    add("A.MD");
    DirectoryWatcher watcher(
        rootURL(), [this](const QString& p) { return p == path("own.md"); }, [] {});
    struct Case {
        QStringList paths;
        bool counts;
    };
    const Case cases[] = {
        {{}, false},
        {{path("a.md")}, true},
        {{path("A.MD")}, false},
        {{path("kept.txt")}, false},
        {{path("gone.txt")}, true},
        {{path(".DS_Store"), path(".gone")}, false},
        {{path(".a.md.kelvo-write")}, false},
        {{path("own.md")}, false},
        {{path("kept.txt"), path("own.md"), path("b.md")}, true},
    };
    for (const Case& row : cases)
        EXPECT_EQ(watcher.shouldNotify(row.paths), row.counts) << row.paths.join(',').toStdString();

    // Stopping a watcher that never ran, twice, does nothing.
    watcher.stop();
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(Watching, OutsideChangesRescanOnceOwnWritesNever)
{
    add("a.md");
    Workspace workspace(clock, rootURL());
    ASSERT_TRUE(workspace.watcher()->isRunning());
    const qint64 opened = workspace.contentGeneration();

    // The application's own save: the note, its folder and its temporary file.
    workspace.noteWrittenHere(url("a.md"));
    ASSERT_TRUE(MarkdownFile(url("a.md")).write("saved here").has_value());
    settle(600);
    EXPECT_EQ(clock->pendingCount(), 0u);

    // A burst of outside writes: one rescan, 0.35 s after the last batch.
    for (int index = 0; index < 10; ++index)
        add(QStringLiteral("burst %1.md").arg(index));
    ASSERT_TRUE(rescanRequested());
    settle(500);
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(Scheduler::seconds(0.34));
    EXPECT_EQ(workspace.contentGeneration(), opened);
    clock->advance(Scheduler::seconds(0.01));
    EXPECT_EQ(workspace.contentGeneration(), opened + 1);
    EXPECT_EQ(workspace.notes().size(), 11);

    // A file that is not a note does not count; its deletion does.
    add("b.txt");
    addFolder("Fresh");
    settle(500);
    EXPECT_EQ(clock->pendingCount(), 0u);
    QFile::remove(path("b.txt"));
    ASSERT_TRUE(rescanRequested());
    clock->advance(Scheduler::seconds(0.35));
    EXPECT_EQ(workspace.contentGeneration(), opened + 2);

    // The folder that appeared is watched too.
    add("Fresh/inner.md");
    ASSERT_TRUE(rescanRequested());
    clock->advance(Scheduler::seconds(0.35));
    EXPECT_EQ(workspace.contentGeneration(), opened + 3);
    EXPECT_EQ(workspace.notes().size(), 12);

    // After the window an edit of the same note counts again.
    clock->advance(Scheduler::seconds(5.1));
    add("a.md", "edited elsewhere");
    ASSERT_TRUE(rescanRequested());
}

TEST_F(Watching, ARenameOrMoveRescansOnceAndTheWatcherAddsNone)
{
    add("a.md");
    add("Inner/c.md");
    add("Inner/Deep/e.md");
    addFolder("Other");
    Workspace workspace(clock, rootURL());
    ASSERT_TRUE(workspace.watcher()->isRunning());
    const qint64 opened = workspace.contentGeneration();
    // Folders come with their notes, and the notes below them in folders
    // the watcher then watches anew.
    const std::pair<const char*, const char*> renames[]
        = {{"a.md", "b.md"}, {"Inner/c.md", "Inner/d.md"}, {"Inner", "Renamed"}, {"Renamed/Deep", "Renamed/Deeper"}};
    for (const auto& [from, to] : renames) {
        ASSERT_TRUE(workspace.rename(url(from), url(to)).has_value()) << to;
        settle(600);
        EXPECT_EQ(clock->pendingCount(), 0u) << to;
    }
    for (const char* item : {"Renamed", "b.md"}) {
        ASSERT_TRUE(workspace.move(url(item), url("Other")).has_value()) << item;
        settle(600);
        EXPECT_EQ(clock->pendingCount(), 0u) << item;
    }
    EXPECT_EQ(workspace.contentGeneration(), opened + 6);
    EXPECT_EQ(workspace.notes().size(), 3);
    // A note written inside the moved folder by another program still counts.
    clock->advance(Scheduler::seconds(5.1));
    add("Other/Renamed/Deeper/f.md");
    ASSERT_TRUE(rescanRequested());
}

TEST_F(Watching, ClosingStopsTheWatcherAndAPendingRescanFindsNoRoot)
{
    add("a.md");
    Workspace workspace(clock, rootURL());
    ASSERT_TRUE(workspace.watcher()->isRunning());
    add("b.md");
    ASSERT_TRUE(rescanRequested());
    workspace.close();
    const qint64 closed = workspace.contentGeneration();
    add("c.md");
    settle(400);
    clock->advance(Scheduler::seconds(0.35));
    EXPECT_EQ(workspace.contentGeneration(), closed);
    EXPECT_EQ(clock->pendingCount(), 0u);
}

// With nothing to watch the watcher's thread frees its stream as it settles;
// it must not touch the stream after that (the sanitizer run sees it).
TEST_F(Watching, AWatcherOnAFolderThatIsGoneStaysStopped)
{
    DirectoryWatcher watcher(url("missing"), {}, [] {});
    watcher.start();
    EXPECT_FALSE(watcher.isRunning());
    watcher.start();
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(Watching, BatchesArriveOnTheWatcherThread)
{
    std::atomic<int> batches{0};
    std::atomic<bool> offMainThread{true};
    QThread* main = QThread::currentThread();
    DirectoryWatcher watcher(rootURL(), {}, [&] {
        offMainThread = offMainThread && QThread::currentThread() != main;
        ++batches;
    });
    watcher.start();
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());
    add("x.md");
    ASSERT_TRUE(waitUntil([&] { return batches > 0; }));
    EXPECT_TRUE(offMainThread);
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    const int seen = batches;
    add("y.md");
    settle(300);
    EXPECT_EQ(batches, seen);
}

namespace {

// A folder of notes made outside the workspace, to be copied or moved in.
QString makeNotesFolder(const QTemporaryDir& outside, const QString& name, int count)
{
    const QString folder = outside.filePath(name);
    for (int index = 0; index < count; ++index)
        EditorTest::writeFile(QStringLiteral("%1/sub/note %2.md").arg(folder).arg(index), "copied");
    return folder;
}

// Captures the warnings of every thread while alive.
class WarningCapture {
public:
    WarningCapture()
    {
        s_warnings.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg) {
                std::lock_guard lock(s_lock);
                s_warnings << message;
            }
        });
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const
    {
        std::lock_guard lock(s_lock);
        return s_warnings;
    }

private:
    static inline std::mutex s_lock;
    static inline QStringList s_warnings;
    QtMessageHandler m_previous;
};

class LostEvents : public Watching {
protected:
    void TearDown() override { DirectoryWatcher::setInjectedFault({}); }

    // Lets trailing batches arrive, then runs the rescan they asked for.
    void runRequestedRescan()
    {
        settle(int(DirectoryWatcher::latency.count()) + 50);
        clock->advance(Scheduler::seconds(Workspace::rescanDelay));
    }
};

} // namespace

TEST_F(LostEvents, AFolderCopiedOrMovedInReportsTheNotesItAlreadyHeld)
{
    Workspace workspace(clock, rootURL());
    ASSERT_TRUE(workspace.watcher()->isRunning());
    QTemporaryDir outside;
    const QString source = makeNotesFolder(outside, "Source", 20);

    // Copied: the notes may land before the new folder's watch does.
    for (int round = 1; round <= 20; ++round) {
        const QString copy = path(QStringLiteral("Copy %1").arg(round));
        std::filesystem::copy(source.toStdString(), copy.toStdString(), std::filesystem::copy_options::recursive);
        ASSERT_TRUE(rescanRequested()) << "round " << round;
        runRequestedRescan();
        ASSERT_EQ(workspace.notes().size(), 20 * round) << "round " << round;
    }

    // Moved in: every note is there before the folder is seen at all.
    const qint64 before = workspace.contentGeneration();
    ASSERT_EQ(::rename(QFile::encodeName(source).constData(), QFile::encodeName(path("Moved")).constData()), 0);
    ASSERT_TRUE(rescanRequested());
    runRequestedRescan();
    EXPECT_EQ(workspace.contentGeneration(), before + 1);
    EXPECT_EQ(workspace.notes().size(), 420);
}

TEST_F(LostEvents, AnOverflowOrARefusedWatchRescansOnce)
{
    Workspace workspace(clock, rootURL());
    ASSERT_TRUE(workspace.watcher()->isRunning());
    const qint64 opened = workspace.contentGeneration();

    // The overflow drops the note's own events; the rescan still finds it.
    DirectoryWatcher::setInjectedFault({.overflowNextRead = true});
    add("lost.md");
    ASSERT_TRUE(rescanRequested());
    settle(int(DirectoryWatcher::latency.count()) + 50);
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(Scheduler::seconds(Workspace::rescanDelay));
    EXPECT_EQ(workspace.contentGeneration(), opened + 1);
    EXPECT_EQ(workspace.notes().size(), 1);

    // A new empty folder counts only because its watch was refused.
    WarningCapture capture;
    DirectoryWatcher::setInjectedFault({.refuseWatches = true});
    addFolder("Unwatched");
    ASSERT_TRUE(rescanRequested());
    settle(int(DirectoryWatcher::latency.count()) + 50);
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(Scheduler::seconds(Workspace::rescanDelay));
    EXPECT_EQ(workspace.contentGeneration(), opened + 2);
    ASSERT_EQ(capture.warnings().size(), 1) << capture.warnings().join('\n').toStdString();
    EXPECT_TRUE(capture.warnings().first().contains("watch limit")) << capture.warnings().first().toStdString();

    // Without a fault the same change does not count.
    DirectoryWatcher::setInjectedFault({});
    addFolder("Watched");
    settle(int(DirectoryWatcher::latency.count()) + 50);
    EXPECT_EQ(clock->pendingCount(), 0u);
}
