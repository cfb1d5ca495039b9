/*
 * Checks the background sweep that gives a workspace its iCloud badges, the access layer that
 * answers questions about iCloud items, and the cache of note texts. The sweep tests replace the
 * scan by one that stops at a semaphore: a test waits until a scan has started, acts while it is
 * held, then releases it and looks at what the workspace made of the result. Where a test expects
 * that nothing more happens, it lets some time pass before it checks. The iCloud provider and the
 * shared cache belong to the whole process, so they have to be reset after use.
 */
#include "Editor/Model/WorkspaceTestSupport.h"

#include <Support/FakeICloudDrive.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QDir>
#include <QtCore/QSemaphore>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Editor;
using EditorTest::settle;
using EditorTest::waitUntil;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;

namespace {

// A probe whose scans wait for the test to let each one finish.
struct GatedProbe {
    // The lambdas of the probe hold these objects by shared pointer, so a scan that outlives its
    // workspace can still use them. The gate starts without permits, which makes each scan wait.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    // Raised before the scan waits at the gate, so a count of 1 means that the first scan has
    // begun, not that it has ended.
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> lastCount = std::make_shared<std::atomic<int>>(0);
    // Set to false by a test to make the folder count as outside iCloud.
    std::shared_ptr<std::atomic<bool>> inCloud = std::make_shared<std::atomic<bool>>(true);

    Workspace::CloudProbe probe() const
    {
        // The first function answers whether a folder is in iCloud, the second scans a list of
        // notes.
        return Workspace::CloudProbe(
            [inCloud = inCloud](const FileURL&) { return inCloud->load(); },
            [gate = gate, started = started, lastCount = lastCount](const QList<FileURL>& urls) {
                ++*started;
                *lastCount = int(urls.size());
                // Takes one permit for each scan, so a single release lets exactly one scan
                // finish.
                gate->acquire();
                QHash<QString, CloudItemState> states;
                // Every note gets a state, so the number of states tells how many notes were
                // scanned.
                for (const auto& url : urls)
                    states.insert(url.standardized().path(), CloudItemState::downloading);
                return states;
            });
    }
};

class CloudSweep : public WorkspaceFixture {
protected:
    void TearDown() override
    {
        // Far more permits than the scans any test here starts, so it also frees those left behind
        // when an assertion ends a test early.
        probe.gate->release(100); // never leave a pool thread waiting
        ICloudDrive::setProvider(nullptr);
        NoteTextCache::shared().removeAll();
    }
    // A member and not a local of each test, so that the teardown can still open the gate.
    GatedProbe probe;
};

} // namespace

// Two refreshes and a rescan arrive while the first sweep is held. They must merge into a single
// further sweep, which sees the state after the last of them.
TEST_F(CloudSweep, RequestsDuringASweepGiveExactlyOneMore)
{
    add("a.md");
    add("b.md");
    Workspace workspace(clock);
    // Has to come before opening, because opening already requests a sweep.
    workspace.setCloudProbe(probe.probe());
    workspace.open(rootURL()); // the rescan requests the first sweep
    // Without this wait the requests below might come before the first scan and would not test a
    // running sweep.
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 1; }));
    EXPECT_TRUE(workspace.isCloudSweepRunning());
    workspace.refreshCloudStates();
    workspace.refreshCloudStates();
    add("c.md");
    workspace.rescan(); // raises the generation and requests again
    probe.gate->release();
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 2; }));
    EXPECT_EQ(*probe.lastCount, 3); // the second sweep scans the new notes
    probe.gate->release();
    ASSERT_TRUE(waitUntil([&] { return !workspace.isCloudSweepRunning(); }));
    // Gives a wrongly started third sweep time to show up before the count is checked.
    settle(100);
    EXPECT_EQ(*probe.started, 2);
    EXPECT_EQ(workspace.cloudStates().size(), 3);
    // The path is spelled with "./" to show that the lookup does not depend on the spelling.
    EXPECT_EQ(workspace.cloudState(FileURL(path("./a.md"))), std::optional(CloudItemState::downloading));
    EXPECT_EQ(workspace.cloudState(FileURL("/elsewhere/a.md")), std::nullopt);

    // An equal result is not assigned again.
    EditorTest::SignalCounter changes(&workspace, &Workspace::cloudStatesChanged);
    workspace.refreshCloudStates();
    probe.gate->release();
    // Both conditions are needed: before the third scan starts, the count is still 2, and once it
    // has started the sweep may still be running.
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 3 && !workspace.isCloudSweepRunning(); }));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(CloudSweep, ClosingOrLeavingICloudCancelsTheSweep)
{
    add("a.md");
    Workspace workspace(clock);
    workspace.setCloudProbe(probe.probe());
    workspace.open(rootURL());
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 1; }));
    // Closes while the scan is held, so its result arrives only afterwards and must be dropped.
    workspace.close();
    probe.gate->release();
    settle(200);
    EXPECT_TRUE(workspace.cloudStates().isEmpty());
    EXPECT_FALSE(workspace.isCloudSweepRunning());

    // A folder outside iCloud never scans and clears the badges at once.
    workspace.open(rootURL());
    // The same workspace can sweep again after closing; this is the second scan in all.
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 2; }));
    probe.gate->release();
    ASSERT_TRUE(waitUntil([&] { return workspace.cloudStates().size() == 1; }));
    *probe.inCloud = false;
    // No permit is released here, since the folder is ruled out before any scan. The badges must
    // be gone when the call returns, so the next line checks without waiting.
    workspace.refreshCloudStates();
    EXPECT_TRUE(workspace.cloudStates().isEmpty());
    settle(100);
    EXPECT_EQ(*probe.started, 2);
}

// Hand-offs that outlive their workspace do nothing: the sweep's result,
// a file event and a pending rescan all find it gone.
TEST_F(CloudSweep, AReleasedWorkspaceIgnoresLateHandOffs)
{
    add("a.md");
    // Held by pointer so that the test can destroy the workspace in the middle of a sweep while
    // the clock and the probe live on.
    auto workspace = std::make_unique<Workspace>(clock);
    workspace->setCloudProbe(probe.probe());
    workspace->open(rootURL());
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 1; }));
    add("b.md"); // an event for the watcher
    workspace.reset();
    probe.gate->release();
    // Goes to twice the rescan delay, so a rescan that was still pending would come due.
    clock->advance(Platform::Scheduler::seconds(Workspace::rescanDelay * 2));
    settle(200);
    EXPECT_EQ(*probe.started, 1);
}

TEST_F(CloudSweep, AnEmptyICloudFolderStartsNothing)
{
    Workspace workspace(clock);
    workspace.setCloudProbe(probe.probe());
    workspace.open(rootURL());
    settle(100);
    // The probe says the folder is in iCloud, so it is the lack of notes alone that prevents the
    // scan.
    EXPECT_EQ(*probe.started, 0);
    EXPECT_FALSE(workspace.isCloudSweepRunning());
}

TEST_F(CloudSweep, RefreshNowReplacesARunningSweep)
{
    add("a.md");
    Workspace workspace(clock);
    workspace.setCloudProbe(probe.probe());
    workspace.open(rootURL());
    ASSERT_TRUE(waitUntil([&] { return *probe.started == 1; }));
    bool done = false;
    workspace.refreshCloudStatesNow([&] { done = true; });
    // The held sweep is given up at once, and the refresh that replaces it does not count as a
    // running sweep.
    EXPECT_FALSE(workspace.isCloudSweepRunning());
    // Two permits, because the replaced scan still waits at the gate and might take the first one.
    probe.gate->release(2);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(workspace.cloudStates().size(), 1);
    settle(100);
    // One scan was replaced and one replaced it; no further one follows.
    EXPECT_EQ(*probe.started, 2);
}

TEST_F(CloudSweep, TheDefaultProbeReadsTheProvider)
{
    // The fake takes the workspace folder as its iCloud storage and must be in place before the
    // workspace opens, as no probe is set here.
    auto cloud = std::make_shared<KelvoTest::FakeICloudDrive>(rootURL());
    ICloudDrive::setProvider(cloud);
    add("current.md");
    add("away.md");
    add("clash.md");
    cloud->setState(url("away.md"), CloudItemState::notDownloaded);
    cloud->setState(url("clash.md"), CloudItemState::conflict);
    Workspace workspace(clock, rootURL());
    EXPECT_TRUE(workspace.isInICloud());
    // Three notes but two states: an item that is up to date gets no entry.
    ASSERT_TRUE(waitUntil([&] { return workspace.cloudStates().size() == 2; }));
    EXPECT_EQ(workspace.cloudState(url("away.md")), std::optional(CloudItemState::notDownloaded));
    EXPECT_EQ(workspace.cloudState(url("clash.md")), std::optional(CloudItemState::conflict));
    EXPECT_EQ(workspace.cloudState(url("current.md")), std::nullopt);
}

TEST(ICloudDriveAccess, StatesFollowThePrecedenceOfTheValues)
{
    struct Case {
        CloudResourceValues values;
        std::optional<CloudItemState> state;
    };
    // The values are given by position. A first value of false gives no state, whatever the others
    // say. The last one makes a conflict out of a row that would otherwise be notDownloaded, and
    // the third turns that same row into downloading. An unknown fifth value gives current, while
    // false there gives uploading.
    const Case cases[] = {
        {{}, std::nullopt},
        {{false, true, true, true, false, true}, std::nullopt},
        {{true, true, false, false, true, true}, CloudItemState::conflict},
        {{true, true, true, false, true, false}, CloudItemState::downloading},
        {{true, true, false, false, true, false}, CloudItemState::notDownloaded},
        {{true, false, false, true, true, false}, CloudItemState::uploading},
        {{true, false, false, false, false, false}, CloudItemState::uploading},
        {{true, false, false, false, std::nullopt, false}, CloudItemState::current},
    };
    for (const Case& row : cases)
        EXPECT_EQ(ICloudDrive::stateFromValues(row.values), row.state);
}

TEST(ICloudDriveAccess, ContainmentVersionsAndTheUnavailableProvider)
{
    QTemporaryDir home;
    const QString storage = home.filePath("Mobile Documents");
    QDir().mkpath(storage + "/com~apple~CloudDocs");
    // Its path begins with the same characters as the storage folder, so a plain prefix comparison
    // would wrongly include it.
    QDir().mkpath(home.filePath("Mobile Documents Old"));

    // Linux has no iCloud: nothing is contained and no state is asked for.
    EXPECT_FALSE(ICloudDrive::isAvailable());
    EXPECT_FALSE(ICloudDrive::contains(FileURL(storage + "/x.md")));
    EXPECT_TRUE(ICloudDrive::mobileDocuments().path().endsWith("/Library/Mobile Documents"));

    auto cloud = std::make_shared<KelvoTest::FakeICloudDrive>(FileURL(storage));
    ICloudDrive::setProvider(cloud);
    EXPECT_TRUE(ICloudDrive::isAvailable());
    EXPECT_TRUE(ICloudDrive::contains(FileURL(storage)));
    EXPECT_TRUE(ICloudDrive::contains(FileURL(storage + "/iCloud~other~app/n.md")));
    EXPECT_FALSE(ICloudDrive::contains(FileURL(home.filePath("Mobile Documents Old/n.md"))));
    // The link lies outside the storage folder and points into it, so containment has to be
    // decided on the resolved path. The note itself need not exist for that.
    const QString link = home.filePath("notes");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(storage + "/com~apple~CloudDocs").constData(), QFile::encodeName(link).constData()),
        0);
    EXPECT_TRUE(ICloudDrive::contains(FileURL(link + "/n.md")));

    // Taken before the two calls below to prove that an item outside iCloud costs no query to the
    // provider.
    const int queries = cloud->resourceQueries();
    EXPECT_EQ(ICloudDrive::state(FileURL(home.filePath("elsewhere.md"))), std::nullopt);
    EXPECT_FALSE(ICloudDrive::needsDownload(FileURL(home.filePath("elsewhere.md"))));
    EXPECT_EQ(cloud->resourceQueries(), queries);

    cloud->setState(FileURL(storage + "/b.md"), CloudItemState::notDownloaded);
    // Only b.md has a state, so a.md is absent from the result. The key for "/./b.md" is the path
    // without the dot.
    const auto states = ICloudDrive::states({FileURL(storage + "/a.md"), FileURL(storage + "/./b.md")});
    EXPECT_EQ(states, (QHash<QString, CloudItemState>{{storage + "/b.md", CloudItemState::notDownloaded}}));

    const FileURL item(storage + "/c.md");
    // Listed neither by date nor in reverse, so the order expected below, newest first and undated
    // last, must come from sorting.
    cloud->setConflictVersions(item, {{"undated", std::nullopt, {}},
                                      {"old", QDateTime::fromSecsSinceEpoch(1000), {}},
                                      {"new", QDateTime::fromSecsSinceEpoch(2000), {}}});
    QStringList order;
    for (const auto& version : ICloudDrive::conflictVersions(item))
        order << version.identifier;
    EXPECT_EQ(order, (QStringList{"new", "old", "undated"}));
    ASSERT_TRUE(ICloudDrive::resolveConflicts(item).has_value());
    EXPECT_EQ(cloud->resolvedVersions(), (QList<QString>{"undated", "old", "new"}));
    EXPECT_TRUE(ICloudDrive::conflictVersions(item).isEmpty());
    ICloudDrive::setProvider(nullptr);
}

TEST(NoteTextCacheTest, ServesWhileTheStampHolds)
{
    QTemporaryDir folder;
    const QString note = folder.filePath("n.md");
    EditorTest::writeFile(note, "first");
    NoteTextCache cache;
    EXPECT_EQ(cache.text(FileURL(note)), std::optional<QString>("first"));
    // Another spelling of the same path must share the entry, which is why the count stays at 1.
    EXPECT_EQ(cache.text(FileURL(folder.path() + "/./n.md")), std::optional<QString>("first"));
    EXPECT_EQ(cache.count(), 1);

    // Same size and the old time put back (`cp -p`, `touch -r`): the
    // status-change time still tells, so the new text is read.
    const auto stamp = NoteTextCache::stamp(FileURL(note));
    // Five bytes like "first", so the size gives nothing away.
    EditorTest::writeFile(note, "FIRST");
    // The access time is left alone and the modification time is set back. The call cannot set the
    // status-change time, which the system moves forward itself.
    struct timespec times[2] = {{0, UTIME_OMIT}, {stamp->modified.seconds, stamp->modified.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(note).constData(), times, 0), 0);
    // Confirms the setup: if the modification time differed, the next check would pass without
    // testing the status-change time.
    ASSERT_EQ(NoteTextCache::stamp(FileURL(note))->modified, stamp->modified);
    EXPECT_EQ(cache.text(FileURL(note)), std::optional<QString>("FIRST"));

    EditorTest::writeFile(note, "changed size");
    EXPECT_EQ(cache.text(FileURL(note)), std::optional<QString>("changed size"));

    // Stored text goes with the file as it is now, so it is served although the file says
    // something else, until it is forgotten.
    cache.store("stored text", FileURL(note));
    EXPECT_EQ(cache.text(FileURL(note)), std::optional<QString>("stored text"));
    cache.forget(FileURL(note));
    EXPECT_EQ(cache.text(FileURL(note)), std::optional<QString>("changed size"));

    // Missing and undecodable files give none and keep the table as it was.
    EXPECT_EQ(cache.text(FileURL(folder.filePath("missing.md"))), std::nullopt);
    // The length is given because the bytes contain a zero, which would otherwise end the array
    // early.
    EditorTest::writeFile(folder.filePath("binary.md"), QByteArray("\x81\0\x8D", 3));
    EXPECT_EQ(cache.text(FileURL(folder.filePath("binary.md"))), std::nullopt);
    EXPECT_EQ(cache.count(), 1);
    QFile::remove(note);
    // The entry is still in the table, but without a file it is not served.
    EXPECT_EQ(cache.text(FileURL(note)), std::nullopt);
    EXPECT_EQ(cache.count(), 1);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0);
}

// The cache holds one workspace's notes, within its byte bound, and what a
// reader only passes through is not kept.
TEST(NoteTextCacheTest, HoldsOneWorkspaceWithinItsBoundAndKeepsNothingPassing)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("one"));
    QDir().mkpath(folder.filePath("two"));
    NoteTextCache cache;
    cache.useWorkspace(FileURL(folder.filePath("one")));
    EditorTest::writeFile(folder.filePath("one/a.md"), "alpha");
    EditorTest::writeFile(folder.filePath("two/b.md"), "beta");
    EXPECT_EQ(cache.passingText(FileURL(folder.filePath("one/a.md"))), std::optional<QString>("alpha"));
    EXPECT_EQ(cache.count(), 0) << "read in passing";
    EXPECT_EQ(cache.text(FileURL(folder.filePath("one/a.md"))), std::optional<QString>("alpha"));
    EXPECT_EQ(cache.text(FileURL(folder.filePath("two/b.md"))), std::optional<QString>("beta"));
    EXPECT_EQ(cache.count(), 1) << "a note of another folder is served, not kept";
    // A trailing slash names the same folder, so the entry must survive; a really different folder
    // empties the cache.
    cache.useWorkspace(FileURL(folder.filePath("one/")));
    EXPECT_EQ(cache.count(), 1) << "the same workspace";
    cache.useWorkspace(FileURL(folder.filePath("two")));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.byteCount(), 0);

    // Six notes of a fifth of the bound each: past the bound the least
    // recently used go, down to three quarters of it.
    const qsizetype units = qsizetype(NoteTextCache::byteLimit / 2 / 5);
    const auto note = [&](int index) { return FileURL(folder.filePath(QStringLiteral("two/n%1.md").arg(index))); };
    for (int index = 0; index < 6; ++index) {
        // The file stays empty while the cache gets a long text, so the text returned later shows
        // whether it came from the cache or the disk.
        EditorTest::writeFile(note(index).path(), "");
        cache.store(QString(units, QChar(u'a' + index)), note(index));
        // Makes n1 the least recently used note instead of n0.
        if (index == 4) {
            ASSERT_EQ(cache.text(note(0)), QString(units, u'a')); // n0 used again
        }
        EXPECT_LE(cache.byteCount(), NoteTextCache::byteLimit);
    }
    // The sixth note brings the total to six fifths of the bound. Four fifths is still above three
    // quarters, so n1, n2 and n3 all go, which leaves n0, n4 and n5 at three fifths.
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.byteCount(), 3 * qint64(units) * 2);
    EXPECT_EQ(cache.text(note(0)), QString(units, u'a')) << "kept: used last but two";
    EXPECT_EQ(cache.text(note(1)), QString()) << "gone: read again from the file";
    // A note larger than a quarter of the bound is not kept at all.
    cache.store(QString(qsizetype(NoteTextCache::byteLimit / 2 / 3), u'x'), note(5));
    // A third of the bound is too large to keep. The shorter text held for n5 until now must not
    // be served either, so the empty file is read.
    EXPECT_EQ(cache.text(note(5)), QString());
}

TEST(NoteTextCacheTest, ICloudItemsNotHereAreNeverRead)
{
    QTemporaryDir folder;
    auto cloud = std::make_shared<KelvoTest::FakeICloudDrive>(FileURL(folder.path()));
    ICloudDrive::setProvider(cloud);
    NoteTextCache cache;
    for (const auto& [name, state] : {std::pair{"away.md", CloudItemState::notDownloaded},
                                      {"coming.md", CloudItemState::downloading},
                                      {"going.md", CloudItemState::uploading},
                                      {"clash.md", CloudItemState::conflict}}) {
        // Each file really exists and holds its own name, so a missing text can only be due to the
        // iCloud state.
        EditorTest::writeFile(folder.filePath(name), name);
        cloud->setState(FileURL(folder.filePath(name)), state);
    }
    EXPECT_EQ(cache.text(FileURL(folder.filePath("away.md"))), std::nullopt);
    EXPECT_EQ(cache.text(FileURL(folder.filePath("coming.md"))), std::nullopt);
    EXPECT_EQ(cache.text(FileURL(folder.filePath("going.md"))), std::optional<QString>("going.md"));
    EXPECT_EQ(cache.text(FileURL(folder.filePath("clash.md"))), std::optional<QString>("clash.md"));
    // Just the uploading and the conflicting note were read; the other two were turned away before
    // any read.
    EXPECT_EQ(cloud->coordinatedReads(), 2);
    // Asking for a text must not start a download as a side effect.
    EXPECT_TRUE(cloud->downloadRequests().isEmpty());
    ICloudDrive::setProvider(nullptr);
}
