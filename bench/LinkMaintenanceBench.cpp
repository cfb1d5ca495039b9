// The background link-maintenance pass after renaming a note that 1,000 of
// the 10,000 generated notes link to: the worker reads every note with
// pending work (the cache serves the unchanged ones after the first pass),
// then the 1,000 are safely written on the worker's queue, their checkpoints
// logged a run of notes at a time (one sync of the log per run). The peer is
// the plain loop that reads, rewrites and safely writes the same 1,000
// files, without a journal. Aim: within 2x of the peer. Each run of a row
// (each repetition too) works on a fresh copy of the generated notes.
//
// The slow-disk rows delay every note write by 5 ms (the file layer's fault
// injection, as a network folder would) and report the main thread's
// longest turn from the rename's call to the pass's end (the workspace's
// own rename in the move's landing included; the peer's one-turn move
// left out), twice: by the thread's own processor time ("CPU turn": its
// work, whatever the machine's load) and by the wall clock ("turn": what a
// key waited, a late wake-up from a loaded machine included). The notes are
// written off the main thread, so the aim is a turn within one frame
// (16 ms) however slow the disk. Argument 0 renames the target as a move
// of its file only; argument 1 as the rename sheet does, its first line
// written with the move (ours: those writes on the queue of link writes;
// the peer: the whole move and its writes in one turn). Its
// rename rows are the link maintenance's own part of the rename on the
// main thread (the workspace's rename and rescan left out), under the same
// slowed writes: the longer of the move's two turns (the call, and its
// landing once the journal, written on the queue of link writes, is
// durable). Every other rename is the peer: the whole move in one turn,
// the journal written before the move on the main thread, as a move that
// writes the moved note's text still does.
//
// The open's own queued work is done before the first rename and left out
// of the turns ("open's queued CPU ms": the index's first listing of the
// folder, mostly).
//
// The index row is the document index's turn after that rename: the list
// of 10,000 records brought up to date from the workspace's new listing.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Support/BenchCorpus.h"
#include "Support/CpuClock.h"
#include "Support/BenchMain.h"

#include <Kelvo/DocumentIndex/DocumentIndex.h>
#include <Kelvo/State/AppState.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>


namespace {

const QString targetNames[2] = {QStringLiteral("Bench Target"), QStringLiteral("Bench Target Moved")};
constexpr int linkingNotes = 1000;

// A private copy of the generated workspace with one note that every tenth
// note links to; the copy is changed by the runs, the shared one never.
struct Workspace {
    QTemporaryDir folder;
    QString root;
    QStringList linking; // absolute paths of the 1,000 linking notes

    Workspace()
    {
        root = folder.filePath(QStringLiteral("Notes"));
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), KelvoBench::generatedWorkspace(), root})
            != 0)
            KelvoBench::fail(QStringLiteral("cannot copy the generated workspace"));
        QStringList notes;
        QDirIterator walk(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (walk.hasNext())
            notes.append(walk.next());
        notes.sort();
        for (qsizetype index = 0; index < notes.size() && linking.size() < linkingNotes; index += 10) {
            QFile file(notes[index]);
            if (!file.open(QIODevice::Append))
                KelvoBench::fail(QStringLiteral("cannot write %1").arg(notes[index]));
            file.write("\nSee [[" + targetNames[0].toUtf8() + "]] for the plan.\n");
            linking.append(notes[index]);
        }
        QFile target(root + u'/' + targetNames[0] + QStringLiteral(".md"));
        target.open(QIODevice::WriteOnly);
        target.write("# Bench Target\n");
    }
};

// The main thread's longest turn between two ticks of a 1 ms timer, by the
// wall clock (how long a key would have waited, a late wake-up on a loaded
// machine included) and by the thread's processor time (its own work only:
// a wait for the disk on the main thread shows in the wall figure alone).
struct TurnWatch {
    QTimer timer;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double lastProcessor = 0;
    double longest = 0;
    double longestProcessor = 0;

    TurnWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const double processor = KelvoBench::threadCPUms();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            longestProcessor = std::max(longestProcessor, processor - lastProcessor);
            last = now;
            lastProcessor = processor;
        });
    }
    // The longest turns are kept across passes: the row reports the
    // longest of the whole run.
    void start()
    {
        last = std::chrono::steady_clock::now();
        lastProcessor = KelvoBench::threadCPUms();
        timer.start();
    }
};

// Renames the target back and forth and runs the pass after each rename;
// `watch`, when given, runs during each pass. `withText`: the target's
// first line is written with each move.
void linkPasses(benchmark::State& run, TurnWatch* watch, bool withText = false)
{
    Workspace notes;
    auto clock = std::make_shared<Platform::ManualScheduler>();
    Kelvo::AppState::Environment environment;
    environment.scheduler = clock;
    environment.defaults
        = std::make_shared<Platform::UserDefaults>(notes.folder.filePath(QStringLiteral(".defaults.json")));
    environment.darkAppearance = false;
    environment.editorServices
        = [](const std::optional<Platform::FileURL>&) { return MarkdownEngine::MarkdownEditorServices::default_(); };
    Kelvo::AppState state(nullptr, nullptr, false, environment);
    state.openWorkspace(Platform::FileURL(notes.root));
    // The open's own queued work (the index's first listing of the 10,000
    // notes among it) runs before the first rename: it is no turn of a move
    // or its pass, and is reported apart.
    const double openStart = KelvoBench::threadCPUms();
    QCoreApplication::processEvents();
    const double openQueued = KelvoBench::threadCPUms() - openStart;
    int current = 0;
    int delaysWaited = 0;
    double longestTimers = 0; // ms
    int renames = 0;
    // The main thread's part of each rename, ours and the peer's.
    std::vector<double> renameTimes[2];
    // The workspace's own rename and rescan, inside our move's landing turn.
    std::vector<double> workspaceRenameTimes;
    // The rename (not timed), then the pass (timed); -1 when work is left.
    const auto renameAndPass = [&]() -> double {
        const auto from = Platform::FileURL(notes.root + u'/' + targetNames[current] + QStringLiteral(".md"));
        const auto to = Platform::FileURL(notes.root + u'/' + targetNames[1 - current] + QStringLiteral(".md"));
        using Milliseconds = std::chrono::duration<double, std::milli>;
        using Clock = std::chrono::steady_clock;
        const bool peer = watch && renames++ % 2 == 1;
        Milliseconds workspaceRename{};
        const auto relocate = [&]() -> std::expected<void, Editor::MarkdownFileError> {
            const auto start = Clock::now();
            const auto renamed = state.workspace().rename(from, to);
            workspaceRename = Clock::now() - start;
            if (!renamed)
                return std::unexpected(Editor::MarkdownFileError::notWritable(renamed.error().localizedDescription()));
            return {};
        };
        const auto rollback = [&]() -> std::expected<void, Editor::MarkdownFileError> {
            if (!state.workspace().rename(to, from))
                return std::unexpected(Editor::MarkdownFileError::notWritable(to.path()));
            return {};
        };
        const QString text = QStringLiteral("# ") + targetNames[1 - current] + QStringLiteral("\n");
        bool moved = false;
        if (peer) {
            // The whole move in one turn, its writes included.
            const auto start = Clock::now();
            moved = state.maintainingLinks(from, to, withText ? std::optional(text) : std::nullopt, relocate,
                                           withText ? Kelvo::AppState::FileStep(rollback) : Kelvo::AppState::FileStep())
                        .has_value();
            renameTimes[1].push_back((Milliseconds(Clock::now() - start) - workspaceRename).count());
        } else {
            // Two turns: the call, and the landing once the journal is
            // durable; the longer one is what a key may wait for. Both are
            // watched, the workspace's own rename inside the landing too.
            if (watch)
                watch->start();
            std::optional<bool> landed;
            Clock::time_point relocateAt;
            Clock::time_point landedAt;
            const auto start = Clock::now();
            const auto timedRelocate = [&] {
                relocateAt = Clock::now();
                return relocate();
            };
            if (withText)
                state.linkMaintenance().maintainingLinksLater(
                    from, to, text, timedRelocate, rollback,
                    [&](const Kelvo::LinkMaintenanceController::Rewriting& outcome) {
                        landedAt = Clock::now();
                        landed = outcome.has_value();
                    });
            else
                state.linkMaintenance().maintainingLinksLater(
                    from, to, timedRelocate, [&](const std::expected<void, Editor::MarkdownFileError>& outcome) {
                        landedAt = Clock::now();
                        landed = outcome.has_value();
                    });
            const Milliseconds call = Clock::now() - start;
            while (!landed)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // From the move's relocation to its caller told, the
            // workspace's own rename left out; with a text, the note's write
            // at the new place lies between the two (off the main thread),
            // so only the call counts here and the watch tells the rest.
            const Milliseconds landing
                = withText ? Milliseconds{} : Milliseconds(landedAt - relocateAt) - workspaceRename;
            workspaceRenameTimes.push_back(workspaceRename.count());
            moved = *landed;
            renameTimes[0].push_back(std::max(call, landing).count());
        }
        if (!moved)
            return -1;
        const int savedBefore = state.otherNotesSaved();
        if (watch && peer)
            watch->start();
        const auto start = std::chrono::steady_clock::now();
        // The clock moves only while a pass sleeps: the workspace's own
        // reaction to the rename asks for a pass again 0.6 s later, which
        // cancels one that is still preparing. Otherwise wait for the
        // worker's batch and the queued steps between notes.
        while (state.linkMaintenance().isLinkMaintenanceRunning()) {
            if (!state.linkMaintenance().isLinkPassInFlight()) {
                ++delaysWaited;
                // The timers due run here, in one turn: the pass's start,
                // and the state's own debounced reactions to the rename.
                const auto timersStart = std::chrono::steady_clock::now();
                clock->advance(Platform::Scheduler::seconds(Kelvo::AppState::observationDebounce));
                longestTimers = std::max(longestTimers, std::chrono::duration<double, std::milli>(
                                                            std::chrono::steady_clock::now() - timersStart)
                                                            .count());
            } else {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        if (watch)
            watch->timer.stop();
        current = 1 - current;
        if (!state.linkMaintenance().pendingLinkRelocations().isEmpty() || state.otherNotesSaved() != savedBefore + 1)
            return -1;
        return std::chrono::duration<double>(end - start).count();
    };
    // The first pass after launch reads every note; later ones find the
    // unchanged 9,000 in the worker's cache.
    const double first = renameAndPass();
    const int firstReads = state.linkMaintenance().lastReferenceReadCount();
    if (first < 0) {
        run.SkipWithError("the first pass failed or left work pending");
        return;
    }
    for (auto _ : run) {
        const double seconds = renameAndPass();
        if (seconds < 0) {
            run.SkipWithError("the pass failed or left work pending");
            return;
        }
        run.SetIterationTime(seconds);
    }
    run.counters["first pass ms"] = first * 1000;
    run.counters["first pass reads"] = firstReads;
    run.counters["files read"] = state.linkMaintenance().lastReferenceReadCount();
    run.counters["cache hits"] = state.linkMaintenance().lastReferenceCacheHits();
    // Above one: a pass cancelled while preparing was started again.
    run.counters["delays per rename"] = double(delaysWaited) / double(run.iterations() + 1);
    if (watch) {
        run.counters["longest turn ms"] = watch->longest;
        run.counters["longest CPU turn ms"] = watch->longestProcessor;
        run.counters["longest timers turn ms"] = longestTimers;
        run.counters["open's queued CPU ms"] = openQueued;
        const auto median = [](std::vector<double> times) {
            if (times.empty())
                return 0.0;
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        run.counters["rename ms"] = median(renameTimes[0]);
        run.counters["peer rename ms"] = median(renameTimes[1]);
        run.counters["workspace rename ms"] = median(workspaceRenameTimes);
        run.counters["longest rename ms"] = *std::max_element(renameTimes[0].begin(), renameTimes[0].end());
        run.counters["renames"] = double(renameTimes[0].size());
    }
}

void BM_LinkPassAfterRename(benchmark::State& run)
{
    linkPasses(run, nullptr);
}

void BM_LinkPassOnSlowDisk(benchmark::State& run)
{
    Platform::FileSystem::setInjectedWriteFault(
        {.beforeReplacing = [](const Platform::FileURL&) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }});
    TurnWatch watch;
    linkPasses(run, &watch, run.range(0) == 1);
    Platform::FileSystem::setInjectedWriteFault({});
}

// The document index's own turn after the target is renamed in the folder
// of 10,000 notes: the index brought up to date from the workspace's new
// list. The rename itself is not timed.
void BM_IndexAfterRename(benchmark::State& run)
{
    Workspace notes;
    Editor::Workspace workspace(std::make_shared<Platform::ManualScheduler>());
    workspace.open(Platform::FileURL(notes.root));
    QObject owner;
    Kelvo::DocumentIndex& index = *new Kelvo::DocumentIndex(&owner);
    index.use(&workspace);
    int published = 0;
    QObject::connect(&index, &Kelvo::DocumentIndex::generationChanged, &owner, [&] { ++published; });
    int current = 0;
    for (auto _ : run) {
        const auto from = Platform::FileURL(notes.root + u'/' + targetNames[current] + QStringLiteral(".md"));
        if (!workspace.rename(from, targetNames[1 - current])) {
            run.SkipWithError("the rename failed");
            return;
        }
        const int before = published;
        const auto start = std::chrono::steady_clock::now();
        index.refresh();
        run.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (published != before + 1) {
            run.SkipWithError("the index did not change");
            return;
        }
        current = 1 - current;
    }
}

// The workspace's own rename of the target among the 10,000 notes: its tree
// and notes changed in place (argument 0) against the rename followed by a
// scan of the whole folder (1), the peer.
void BM_WorkspaceRename(benchmark::State& run)
{
    Workspace notes;
    Editor::Workspace workspace(std::make_shared<Platform::ManualScheduler>());
    workspace.open(Platform::FileURL(notes.root));
    const bool rescans = run.range(0) == 1;
    int current = 0;
    for (auto _ : run) {
        const auto from = Platform::FileURL(notes.root + u'/' + targetNames[current] + QStringLiteral(".md"));
        const auto start = std::chrono::steady_clock::now();
        if (!workspace.rename(from, targetNames[1 - current])) {
            run.SkipWithError("the rename failed");
            return;
        }
        if (rescans)
            workspace.rescan();
        run.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        current = 1 - current;
    }
    run.counters["notes"] = double(workspace.notes().size());
}

void BM_ReadRewriteWriteLoop(benchmark::State& run)
{
    Workspace notes;
    // The peer works on links it put in itself, beside ours.
    int current = 0;
    for (auto _ : run) {
        const QString from = QStringLiteral("[[") + targetNames[current] + QStringLiteral("]]");
        const QString to = QStringLiteral("[[") + targetNames[1 - current] + QStringLiteral("]]");
        const auto start = std::chrono::steady_clock::now();
        for (const QString& path : notes.linking) {
            const Editor::MarkdownFile file{Platform::FileURL(path)};
            const auto text = file.read();
            if (!text) {
                run.SkipWithError("unreadable note");
                return;
            }
            if (!Editor::MarkdownFile::replace(QString(*text).replace(from, to).toUtf8(), file.url())) {
                run.SkipWithError("unwritable note");
                return;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        run.SetIterationTime(std::chrono::duration<double>(end - start).count());
        current = 1 - current;
    }
}

} // namespace

BENCHMARK(BM_LinkPassAfterRename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ReadRewriteWriteLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_IndexAfterRename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WorkspaceRename)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LinkPassOnSlowDisk)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] { (void)KelvoBench::generatedWorkspace(); });
}
