// The main thread's share of one keystroke in a 100 KB note while the graph
// is hidden, through the editor host with the window's callbacks (which hand
// the graph model its sources after every change), against the same host
// whose text-change callback leaves the graph alone (graph upkeep off), in
// one run, alternating. Counted: the key event and everything it queues on
// the main thread; the restyle's paint is not waited for. Aim: no
// measurable difference.
#include "Kelvo/Documents/DocumentsController.h"
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/State/ViewWiring.h>
#include <Kelvo/EditorHost/EditorHost.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/OpenDocument.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fixture {
    QTemporaryDir folder;
    QString text;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<Kelvo::AppState> state;
    Kelvo::OpenDocument* document = nullptr;
    std::unique_ptr<Kelvo::EditorHost> host;

    explicit Fixture(bool upkeep)
    {
        const QString path = folder.filePath("Corpus.md");
        text = "Corpus\n" + KelvoBench::corpusNote(100 * 1024);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        Kelvo::AppState::Environment environment;
        environment.scheduler = clock;
        environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
        environment.darkAppearance = false;
        state = std::make_unique<Kelvo::AppState>(nullptr, nullptr, false, environment);
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        document = state->open(Platform::FileURL::fromPath(path), true);
        // The window's text-change callback, with or without its graph upkeep.
        Kelvo::EditorHostCallbacks callbacks = Kelvo::editorCallbacks(*state);
        Kelvo::AppState* owner = state.get();
        callbacks.onTextChange = [owner, upkeep](const QString&) {
            owner->documentsController().applyPendingReveal();
            owner->refreshTags();
            if (upkeep)
                owner->refreshGraph();
        };
        host = std::make_unique<Kelvo::EditorHost>(
            Kelvo::EditorHostValue{document, state->configuration(document), &state->editor(), callbacks});
        host->resize(900, 800);
        host->show();
    }
};

void BM_HiddenGraphKeystroke(benchmark::State& run, bool upkeep)
{
    Fixture fixture(upkeep);
    if (!fixture.document || !QTest::qWaitForWindowExposed(fixture.host.get())) {
        run.SkipWithError("the note was not shown");
        return;
    }
    MarkdownEngine::MarkdownEditorView& editor = fixture.host->view();
    editor.focusEditor();
    editor.coordinator().selectAndReveal(Platform::TextRange{fixture.text.size() / 2, 0});
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    MarkdownEngine::MarkdownTextView& view = editor.textView();
    QElapsedTimer clock;
    for (auto _ : run) {
        clock.start();
        QTest::keyClick(&view, 'x');
        QCoreApplication::sendPostedEvents();
        run.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    // Hidden, the graph builds nothing: no data, no build waiting.
    run.counters["graph_nodes"] = double(fixture.state->graph().data().nodes.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_HiddenGraphKeystroke, upkeepOff, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_HiddenGraphKeystroke, graphHidden, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(3);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
