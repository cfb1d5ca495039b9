// The main thread's share of one keystroke in an open note once typing
// settles: the text assignment (whole-text dirty check, caret line starts),
// the 150 ms settle steps and the autosave that starts the background write,
// on a 1 MB note from the public corpus. The write itself runs on the
// writer's queue and is not counted. Aim: under 2 ms.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/State/AppState.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_SettledKeystroke(benchmark::State& run, bool startsWrite)
{
    const qsizetype size = 1 << 20;
    QTemporaryDir folder;
    const QString path = folder.filePath("Corpus.md");
    // The first line names the file, so the autosave writes in place.
    const QString text = "Corpus\n" + KelvoBench::corpusNote(size);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
    auto clock = std::make_shared<Platform::ManualScheduler>();
    Kelvo::AppState::Environment environment;
    environment.scheduler = clock;
    environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
    environment.darkAppearance = false;
    Kelvo::AppState state(nullptr, nullptr, false, environment);
    state.settings().setAutoSave(startsWrite);
    Kelvo::OpenDocument* note = state.open(Platform::FileURL::fromPath(path), true);
    if (!note) {
        run.SkipWithError("the note did not open");
        return;
    }
    const qsizetype middle = text.size() / 2;
    const QString typed = QString(text).insert(middle, u'x');
    const double autosaveDelay = std::max(state.settings().autoSaveDelay(), Kelvo::AppState::minimumAutosaveDelay);
    bool dirty = false;
    for (auto _ : run) {
        const QString& next = dirty ? text : typed;
        const auto start = std::chrono::steady_clock::now();
        note->setCaret(middle + (dirty ? 0 : 1));
        note->setText(next);
        clock->advance(Platform::Scheduler::seconds(Kelvo::AppState::textSettleDelay + autosaveDelay));
        const auto end = std::chrono::steady_clock::now();
        run.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Outside the measured time: the write lands and its completion runs.
        state.writer().waitForDisk();
        QCoreApplication::sendPostedEvents();
        dirty = !dirty;
    }
    run.SetLabel(KelvoBench::noteLabel(size) + (startsWrite ? ", write started" : ", autosave off"));
}

} // namespace

BENCHMARK_CAPTURE(BM_SettledKeystroke, WithAutosave, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_SettledKeystroke, AutosaveOff, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
