// Opening a heavy note in the live editor until the process is idle: CPU ms
// of the whole process (every thread) from handing the editor the text until
// it has rested, and the resident memory it then holds more than before.
//
// - The corpus note (3.6 MB) with its Mermaid diagrams, drawn by a stand-in
//   for the render helper that hands each picture over 40 ms after the last,
//   one at a time as the helper does, announcing each as the helper's client
//   does; beside the same note with its diagram fences as `text` fences.
// - A line "\[foo]", 400 KB of prose and a line "\[\]": one display-maths
//   block by the dialect, typeset by the application's formula service;
//   beside the same note without the "\[" markers.
// - The peer: QPlainTextEdit holding the corpus note, shown and painted.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/CpuClock.h"
#include "Support/PacedTyping.h"
#include "Support/PaintCounter.h"

#include <Editor/Rendering/EditorServices.h>
#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using KelvoBench::PaintCounter;
using KelvoBench::processCPUms;
using KelvoBench::runUntil;

const QSize windowSize(800, 1000);

// Resident kB of the process.
double residentKilobytes()
{
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

// Runs the event loop until half a second passes with under 10 ms of CPU;
// answers the CPU spent before that quiet half second began.
double cpuUntilIdle(double started)
{
    double before = processCPUms();
    for (int round = 0; round < 240; ++round) {
        runUntil([] { return false; }, 500);
        const double now = processCPUms();
        if (now - before < 10)
            return before - started;
        before = now;
    }
    return before - started;
}

// The render helper's part, without the helper: a picture of each diagram
// 40 ms after the previous one was handed over, announced as ready.
class StandInDiagrams final : public MarkdownEngine::DiagramImageRenderer {
public:
    std::optional<MarkdownEngine::EmbeddedImageInfo> render(const QString& source, const QString&) override
    {
        if (const auto found = m_drawn.constFind(source); found != m_drawn.cend())
            return MarkdownEngine::EmbeddedImageInfo{*found, found->deviceIndependentSize(), std::nullopt};
        if (!m_asked.contains(source)) {
            m_asked.insert(source);
            QTimer::singleShot(40 * ++m_queued, qApp, [this, source, alive = std::weak_ptr<int>(m_alive)] {
                if (alive.expired())
                    return;
                QImage picture(QSize(1200, 700), QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(2);
                picture.fill(Qt::white);
                QPainter(&picture).drawText(QPointF(40, 40), source.left(40));
                m_drawn.insert(source, picture);
                ++arrived;
                MarkdownEngine::AttachmentReadyNotifier::post();
            });
        }
        return std::nullopt;
    }
    int arrived = 0;

private:
    QHash<QString, QImage> m_drawn;
    QSet<QString> m_asked;
    int m_queued = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

enum Note { diagrams, diagramsAsText, displayMaths, displayMathsUnmarked };

// The prose lines of the corpus (those starting with a letter), joined until
// the given length.
QString prose(qsizetype length)
{
    QString result;
    const QStringList lines = KelvoBench::corpusText().split(u'\n');
    while (result.size() < length)
        for (const QString& line : lines)
            if (!line.isEmpty() && line.front().isLetter() && result.size() < length)
                result += line.trimmed() + u'\n';
    return result;
}

const QString& note(int which)
{
    static QHash<int, QString> made;
    if (const auto found = made.constFind(which); found != made.cend())
        return *found;
    QString text;
    switch (which) {
    case diagrams:
        text = KelvoBench::corpusText();
        break;
    case diagramsAsText:
        text = KelvoBench::corpusText();
        text.replace(QStringLiteral("```mermaid"), QStringLiteral("```text"));
        break;
    case displayMaths:
        text = QStringLiteral("\\[foo]\n") + prose(400 * 1024) + QStringLiteral("\\[\\]\n");
        break;
    default:
        text = QStringLiteral("foo]\n") + prose(400 * 1024) + QStringLiteral("\\]\n");
        break;
    }
    return *made.insert(which, text);
}

void BM_EditorOpenToIdle(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QString& text = note(which);
    double cpu = 0, resident = 0, firstPaint = 0;
    int passes = 0, arrived = 0;
    for (auto _ : state) {
        // Nothing of the previous iteration still at work, nothing typeset kept.
        (void)Platform::Background::waitForIdle();
        auto formulas = std::make_shared<KelvoMath::LaTeXCache>(512);
        auto standIn = std::make_shared<StandInDiagrams>();
        MarkdownEngine::MarkdownEditorConfiguration config = MarkdownEngine::MarkdownEditorConfiguration::default_();
        config.services.syntaxHighlighter
            = std::make_shared<Editor::KelvoCodeHighlighter>(false, QColor(0xF5, 0xF5, 0xF5), std::nullopt, 13,
                                                             std::nullopt);
        config.services.latex = std::make_shared<Editor::KelvoLatexRenderer>(Qt::black, 15, formulas);
        config.services.diagrams = standIn;
        MarkdownEngine::MarkdownEditorView editor(config, "bench");
        editor.resize(windowSize);
        editor.show();
        runUntil([] { return false; }, 100);
        PaintCounter paints(editor.textView().viewport());
        const double residentBefore = residentKilobytes();
        const double started = processCPUms();
        editor.setText(text);
        runUntil([&] { return paints.count > 0; });
        firstPaint = processCPUms() - started;
        cpu = cpuUntilIdle(started);
        resident = (residentKilobytes() - residentBefore) / 1024;
        passes = editor.coordinator().fullStylePassCount();
        arrived = standIn->arrived;
        state.SetIterationTime(cpu / 1e3);
    }
    state.counters["first_paint_cpu_ms"] = firstPaint;
    state.counters["resident_MB"] = resident;
    state.counters["passes"] = passes;
    state.counters["pictures"] = arrived;
}

void BM_PlainTextEditOpenToIdle(benchmark::State& state)
{
    const QString& text = note(int(state.range(0)));
    double cpu = 0, resident = 0;
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.resize(windowSize);
        edit.show();
        runUntil([] { return false; }, 100);
        PaintCounter paints(edit.viewport());
        const double residentBefore = residentKilobytes();
        const double started = processCPUms();
        edit.setPlainText(text);
        runUntil([&] { return paints.count > 0; });
        cpu = cpuUntilIdle(started);
        resident = (residentKilobytes() - residentBefore) / 1024;
        state.SetIterationTime(cpu / 1e3);
    }
    state.counters["resident_MB"] = resident;
}

} // namespace

BENCHMARK(BM_EditorOpenToIdle)
    ->Arg(diagrams)
    ->Arg(diagramsAsText)
    ->Arg(displayMaths)
    ->Arg(displayMathsUnmarked)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditOpenToIdle)
    ->Arg(diagrams)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] {
        for (const int which : {diagrams, diagramsAsText, displayMaths, displayMathsUnmarked})
            note(which);
    });
}
