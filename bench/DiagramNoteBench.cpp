// A note of 18 Mermaid diagrams (the corpus's two Mermaid READMEs, joined)
// opened in the live editor until everything has settled: CPU ms of Kelvo's
// process and of the render helper with its web engine processes, side by
// side in one run with
//   Text   the same note with its diagram fences as `text` fences;
//   Cold   diagrams drawn through kelvo-render, the disk cache empty;
//   Warm   the same after a relaunch: nothing in memory, the disk cache
//          holding what the cold run drew.
// The editor is shown at 800 by 1000 with the viewport watcher the
// application gives it, so diagrams far below the screen wait: the first is
// 10 KB into the note. Once opened and settled the note is read through to
// its end a screen at a time (10 steps a second), so every diagram is drawn:
// the time is that of the whole (open_* counters: the open alone, until it
// settled, with the diagrams it drew by then in open_drawn). The helper is
// started and its diagram page loaded before timing (a diagram no note has).
// Settled: half a second with under 10 ms of CPU in all the processes. The
// helper's CPU counts every process it started, those that ended too.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/CpuClock.h"
#include "Support/PaintCounter.h"

#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/DiagramViewport.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/MermaidDiagramProvider.h>
#include <Editor/Rendering/RenderClient.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <Platform/Core/BackgroundPool.h>

#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace Editor;
using KelvoBench::processCPUms;
using KelvoBench::runUntil;

enum Note { text, cold, warm };

QString diagramNote(bool asText)
{
    QString note;
    for (const QString& name : {u"mermaid__README.md"_qs, u"mermaid__README.zh-CN.md"_qs}) {
        QFile file(KelvoBench::corpusFolder() + u"/files/"_qs + name);
        if (!file.open(QIODevice::ReadOnly))
            KelvoBench::fail(u"no "_qs + name + u" in the corpus"_qs);
        note += QString::fromUtf8(file.readAll()) + u"\n\n"_qs;
    }
    if (asText)
        note.replace(u"```mermaid"_qs, u"```text"_qs);
    return note;
}

// CPU ms of everything this process started that it has not waited for
// (with the children they have waited for): the helper, its web engine
// processes, and those of them that ended orphaned, adopted and kept as
// zombies.
double descendantsCPUms()
{
    const qint64 root = ::getpid();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    std::map<qint64, std::pair<qint64, double>> processes; // pid to parent and CPU ms
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/"_qs + entry + u"/stat"_qs);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 15)
            continue;
        // With the children it has reaped: web engine processes come and go.
        processes[pid] = {fields[1].toLongLong(), (fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble()
                                                   + fields[14].toDouble())
                                                      * 1e3 / ticks};
    }
    double total = 0;
    for (const auto& [pid, process] : processes) {
        if (pid == root)
            continue;
        for (qint64 at = pid; at > 1;) {
            if (at == root) {
                total += process.second;
                break;
            }
            const auto up = processes.find(at);
            if (up == processes.end())
                break;
            at = up->second.first;
        }
    }
    return total;
}

struct Clock {
    RenderClient& client;
    // Kelvo's CPU, less this clock's own reading of every process's record
    // (on a busy machine, more per round than a settled note spends).
    double kelvo() const { return processCPUms() - *reading; }
    // The helper with every process it started. Web engine processes come
    // and go; one that ends orphaned is adopted by this process (a child
    // subreaper) and left unreaped, so its CPU stays in the sum.
    double helper() const
    {
        const double start = KelvoBench::threadCPUms();
        const double total = descendantsCPUms();
        *reading += KelvoBench::threadCPUms() - start;
        return total;
    }
    std::shared_ptr<double> reading = std::make_shared<double>(0);
};

// Runs until half a second passes with under 10 ms of CPU in all; answers the
// CPU (Kelvo, helper) spent before that quiet half second.
std::pair<double, double> untilSettled(const Clock& clock, double kelvoStart, double helperStart)
{
    double kelvo = clock.kelvo(), helper = clock.helper();
    for (int round = 0; round < 240; ++round) {
        runUntil([] { return false; }, 500);
        const double nowKelvo = clock.kelvo(), nowHelper = clock.helper();
        const bool quiet = nowKelvo - kelvo + nowHelper - helper < 10 && !DiagramRenderer::bridge().isBusy();
        if (quiet)
            break;
        kelvo = nowKelvo;
        helper = nowHelper;
    }
    return {kelvo - kelvoStart, helper - helperStart};
}

RenderClient* client = nullptr;
QTemporaryDir* cacheFolder = nullptr;

void warmHelper()
{
    QEventLoop loop;
    DiagramRenderer::image(u"graph TD\n  Warm --> Up"_qs, u"mermaid"_qs, DiagramAppearance::light(),
                           [&](std::optional<QImage>) { loop.quit(); });
    if (!DiagramRenderer::cachedImage(u"graph TD\n  Warm --> Up"_qs, u"mermaid"_qs, DiagramAppearance::light()))
        loop.exec();
}

int drawnCount(const QString& note)
{
    int drawn = 0;
    for (const DiagramRenderer::Diagram& diagram : DiagramRenderer::diagrams(note))
        drawn += DiagramRenderer::cachedImage(diagram.source, diagram.kind, DiagramAppearance::light()).has_value();
    return drawn;
}

void BM_DiagramNoteToSettled(benchmark::State& state)
{
    const Note which = Note(state.range(0));
    const QString note = diagramNote(which == text);
    const Platform::FileURL folder(cacheFolder->filePath(u"Diagrams"_qs));
    double kelvoMs = 0, helperMs = 0, openKelvoMs = 0, openHelperMs = 0;
    int pictures = 0, drawn = 0, failed = 0, waiting = 0, openDrawn = 0;
    for (auto _ : state) {
        // Nothing of the previous iteration still at work.
        (void)Platform::Background::waitForIdle();
        DiagramRenderer::setBridge(
            std::make_unique<DiagramBridge>(HelperDiagramPage::factory(*client), Platform::mainScheduler()));
        if (which == cold)
            QDir(folder.path()).removeRecursively();
        DiagramRenderer::setDiskCache(std::make_unique<DiagramDiskCache>(folder));
        warmHelper();
        MarkdownEngine::MarkdownEditorConfiguration config = MarkdownEngine::MarkdownEditorConfiguration::default_();
        config.services.diagrams
            = std::make_shared<MermaidDiagramProvider>(640, [] { return DiagramAppearance::light(); });
        MarkdownEngine::MarkdownEditorView editor(config, "bench");
        new DiagramViewport(editor.textView());
        editor.resize(800, 1000);
        editor.show();
        runUntil([] { return false; }, 200);
        const Clock clock{*client};
        const double kelvoStart = clock.kelvo(), helperStart = clock.helper();
        editor.coordinator().setText(note, 0);
        std::tie(openKelvoMs, openHelperMs) = untilSettled(clock, kelvoStart, helperStart);
        openDrawn = drawnCount(note);
        // Then read through to the end a screen at a time, so every diagram
        // comes near the viewport once.
        QScrollBar* scroll = editor.textView().verticalScrollBar();
        while (scroll->value() < scroll->maximum()) {
            scroll->setValue(scroll->value() + scroll->pageStep());
            runUntil([] { return false; }, 100);
        }
        const auto [kelvo, helper] = untilSettled(clock, kelvoStart, helperStart);
        kelvoMs = kelvo;
        helperMs = helper;
        DiagramRenderer::diskCache()->flush();
        pictures = QDir(folder.path()).entryList({u"*.kdiagram"_qs}, QDir::Files).size();
        drawn = drawnCount(note);
        failed = waiting = 0;
        for (const DiagramRenderer::Diagram& diagram : DiagramRenderer::diagrams(note)) {
            failed
                += DiagramRenderer::cachedFailure(diagram.source, diagram.kind, DiagramAppearance::light()).has_value();
            waiting += DiagramRenderer::isDeferred(diagram.source, diagram.kind, DiagramAppearance::light());
        }
        state.SetIterationTime((kelvo + helper) / 1e3);
        if (qEnvironmentVariableIsSet("KELVO_BENCH_TRACE")) {
            const Platform::TextRange shown = editor.textView().visibleCharacterRange();
            std::fprintf(stderr, "shown %lld+%lld, first diagram at %lld\n", (long long)shown.location,
                         (long long)shown.length, (long long)note.indexOf(u"```mermaid"_qs));
        }
    }
    state.counters["open_kelvo_ms"] = openKelvoMs;
    state.counters["open_helper_ms"] = openHelperMs;
    state.counters["open_drawn"] = openDrawn;
    state.counters["kelvo_cpu_ms"] = kelvoMs;
    state.counters["helper_cpu_ms"] = helperMs;
    state.counters["on_disk"] = pictures - 1; // less the warming one
    state.counters["drawn"] = drawn;
    state.counters["failed"] = failed;
    state.counters["waiting"] = waiting;
}

} // namespace

BENCHMARK(BM_DiagramNoteToSettled)
    ->ArgName("text0_cold1_warm2")
    ->Arg(text)
    ->Arg(cold)
    ->Arg(warm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Processes the helper's web engine leaves orphaned come to this process
    // rather than to init, and their CPU is counted.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QTemporaryDir folder;
    cacheFolder = &folder;
    return KelvoBench::runBenchmarks<QApplication>(
        argc, argv, [] { client = new RenderClient(RenderClient::defaultProgram(), Platform::mainScheduler()); });
}
