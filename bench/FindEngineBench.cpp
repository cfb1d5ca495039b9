// In-note find over a 1 MB note from the corpus, beside its peer, a plain
// QString::indexOf loop with the same case sensitivity, in the same run: a
// common word (thousands of matches) and a rare one, case ignored (the find
// bar's default) and matched. The whole-word search, an expression, is timed
// too; its peer is the same loop, which does less.
//
// Also find per key in the main window over the same 1 MB note: the first
// letter typed into the find bar's field (tens of thousands of matches)
// until the first match is selected, the matches on screen are painted and
// the editor has repainted. Aim: within one frame (16 ms). The rest of the
// note is searched in slices between events after that; the second row
// times the same key until the count is in the bar and on the status line.
#include "Support/BenchCorpus.h"
#include "Kelvo/Find/FindController.h"
#include "Support/BenchMain.h"

#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/EditorHost/FindEngine.h>
#include <Kelvo/Panels/FindBar.h>
#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Shell/WorkspaceScreen.h>
#include <Kelvo/State/AppState.h>

#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype noteSize = 1 << 20;

const QString& note()
{
    static const QString text = KelvoBench::corpusNote(noteSize);
    return text;
}

qsizetype indexOfLoop(const QString& text, const QString& query, Qt::CaseSensitivity sensitivity)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(query, 0, sensitivity); at >= 0;
         at = text.indexOf(query, at + query.size(), sensitivity))
        ++count;
    return count;
}

void registerQuery(const char* label, const QString& query, bool caseSensitive)
{
    const std::string suffix = std::string(label) + (caseSensitive ? "/CaseSensitive" : "/AnyCase");
    benchmark::RegisterBenchmark(("FindEngine.matches/" + suffix).c_str(), [=](benchmark::State& state) {
        qsizetype found = 0;
        for (auto _ : state) {
            found = Kelvo::FindEngine::matches(note(), query, caseSensitive, false).size();
            benchmark::DoNotOptimize(found);
        }
        state.counters["matches"] = double(found);
        state.SetBytesProcessed(state.iterations() * note().size() * 2);
    });
    benchmark::RegisterBenchmark(("IndexOfLoop/" + suffix).c_str(), [=](benchmark::State& state) {
        qsizetype found = 0;
        for (auto _ : state) {
            found = indexOfLoop(note(), query, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            benchmark::DoNotOptimize(found);
        }
        state.counters["matches"] = double(found);
        state.SetBytesProcessed(state.iterations() * note().size() * 2);
    });
}

void settle()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// Until the note's search, sliced between events, has counted every match.
void untilCounted(const Kelvo::AppState& state)
{
    while (!state.find().countedMatches())
        QCoreApplication::processEvents();
    settle();
}

void findPerKeyInWindow(benchmark::State& run, bool untilCount)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Corpus.md");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(("Corpus\n" + note()).toUtf8());
    file.close();
    Kelvo::AppState::Environment environment;
    environment.scheduler = std::make_shared<Platform::ManualScheduler>();
    environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
    environment.darkAppearance = false;
    environment.chooser = std::make_shared<Editor::FolderChooser>();
    Kelvo::AppState state(nullptr, nullptr, false, environment);
    state.openWorkspace(Platform::FileURL::fromPath(folder.path()));
    if (!state.open(Platform::FileURL::fromPath(path), true))
        return run.SkipWithError("the note did not open");
    Kelvo::MainWindow window(state);
    window.resize(1100, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return run.SkipWithError("the window was not shown");
    settle();
    state.find().setFindVisible(true);
    settle();
    Kelvo::EditorArea& area = window.screen().editorArea();
    QLineEdit* field = area.findBarView()->queryField();
    MarkdownEngine::MarkdownTextView* view = area.host() ? &area.host()->view().textView() : nullptr;
    if (!view || !field->isVisible())
        return run.SkipWithError("the window shows no editor or no find bar");
    qsizetype found = 0;
    QElapsedTimer clock;
    for (auto _ : run) {
        clock.start();
        QTest::keyClick(field, 't');
        settle();
        view->viewport()->repaint();
        if (untilCount)
            untilCounted(state);
        run.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        untilCounted(state);
        found = *state.find().countedMatches();
        QTest::keyClick(field, Qt::Key_Backspace);
        settle();
        view->viewport()->repaint();
    }
    run.counters["matches"] = double(found);
}

void prepare()
{
    if (note().size() < noteSize / 2)
        KelvoBench::fail(QStringLiteral("the corpus gave no 1 MB note"));
    registerQuery("CommonWord", QStringLiteral("the"), false);
    registerQuery("CommonWord", QStringLiteral("the"), true);
    registerQuery("RareWord", QStringLiteral("mutex"), false);
    // The letter the per-key rows type: their peer.
    registerQuery("Letter", QStringLiteral("t"), false);
    registerQuery("RareWord", QStringLiteral("mutex"), true);
    benchmark::RegisterBenchmark("FindEngine.matches/CommonWord/WholeWord", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(Kelvo::FindEngine::matches(note(), QStringLiteral("the"), false, true));
        state.SetBytesProcessed(state.iterations() * note().size() * 2);
    });
    benchmark::RegisterBenchmark("FindPerKeyInWindow/1MB", findPerKeyInWindow, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("FindPerKeyInWindow/1MB/UntilCounted", findPerKeyInWindow, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, prepare);
}
