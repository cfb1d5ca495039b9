// The menu bar's two costs. A snapshot is built and compared with the last
// on every state change, so on every keystroke: aim under 50 µs. The menu
// state enforcer refreshes the whole main menu each time a menu shows and
// after every report: aim under 1 ms. The state has a workspace, an open
// note, 20 recent notes (12 shown) and 8 user themes besides the built-in ones.
#include "Support/BenchMain.h"

#include <Kelvo/Menus/MainMenuBar.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/State/AppState.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One state for both benchmarks, in a folder of its own (support folder,
// user defaults and workspace alike).
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<Kelvo::AppState> state;

    Fixture()
    {
        qputenv("KELVO_SUPPORT_DIR", folder.filePath("Support").toUtf8());
        QDir().mkpath(folder.filePath("Notes"));
        auto clock = std::make_shared<Platform::ManualScheduler>();
        Kelvo::AppState::Environment environment;
        environment.scheduler = clock;
        environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath("defaults.json"));
        environment.darkAppearance = false;
        state = std::make_unique<Kelvo::AppState>(nullptr, nullptr, false, environment);
        state->openWorkspace(Platform::FileURL::fromPath(folder.filePath("Notes")));
        for (int index = 0; index < 20; ++index) {
            const QString path = folder.filePath(QStringLiteral("Notes/Note %1.md").arg(index));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("# Note\n\nSome text.\n");
            file.close();
            state->updateSession(
                [&](Editor::WorkspaceSession& session) { session.addRecent(Platform::FileURL::fromPath(path)); });
        }
        const QString first = state->themes().builtIn().front().id;
        for (int index = 0; index < 8; ++index)
            if (const auto copy = state->themes().duplicate(first))
                state->themes().rename(copy->id, QStringLiteral("Theme & Co %1").arg(index));
        state->open(Platform::FileURL::fromPath(folder.filePath("Notes/Note 3.md")), true);
        QCoreApplication::sendPostedEvents();
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_SnapshotBuildAndCompare(benchmark::State& run)
{
    Kelvo::AppState& state = *fixture().state;
    Kelvo::MenuSnapshot last = Kelvo::MenuSnapshot::of(state);
    for (auto _ : run) {
        Kelvo::MenuSnapshot next = Kelvo::MenuSnapshot::of(state);
        const bool changed = next != last;
        benchmark::DoNotOptimize(changed);
        last = std::move(next);
    }
    run.SetLabel(
        QStringLiteral("%1 recents, %2 themes").arg(last.recentURLs.size()).arg(last.themes.size()).toStdString());
}

void BM_EnforcerRefresh(benchmark::State& run)
{
    Kelvo::AppState& state = *fixture().state;
    QMainWindow window;
    auto* bar = new Kelvo::MainMenuBar(window, state);
    QCoreApplication::sendPostedEvents();
    bar->enforcer().refresh(); // the recents are built once; refreshes after that only check them
    for (auto _ : run)
        bar->enforcer().refresh();
    run.SetLabel(QStringLiteral("%1 items touched").arg(Kelvo::MenuStateEnforcer::lastTouched).toStdString());
}

} // namespace

BENCHMARK(BM_SnapshotBuildAndCompare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnforcerRefresh)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
