// The JavaScript engine colouring a note's code fences once, as the editor does
// when a note opens: every fence of the 1 MB corpus note through highlight.js,
// on a thread of its own with a fresh engine context (loading the script is not
// timed), CPU ms per note. The first iteration also reports what the engine
// added to the process: resident MB and threads, counted once the context is
// gone would hide them, so counted while it is alive.
//
// Arguments: 1, one fence; 30, about the fences near the view of the 1 MB note
// as it opens (what the editor colours until the view moves); 0, every fence.
//
// Then the engine hands memory back as the editor has it do: once colouring
// pauses (shrunk_MB, grammars kept), then once it has rested (rest_MB, the
// compiled grammars dropped too), and trimmed_MB after a malloc trim; and
// colours the same fences again after each, the cost it puts on the next
// burst: kept_again_ms after the pause, again_ms after the rest. Between the
// two, the note's first fence (no language) guessed and a second pause, then
// typed_guess_ms: the guess of a fence without a language typed then (a code
// not guessed before, so every common grammar runs over it).
//
// Run it alone (--benchmark_filter) so that nothing before it has started the
// engine; KELVO_JS_ENGINE_DEFAULTS=1 measures the engine with its own settings.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/CpuClock.h"

#include <Editor/Rendering/HighlightJSEngine.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>

#include <malloc.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fence {
    QString language;
    QString code;
};

std::vector<Fence> fences(const QString& text)
{
    std::vector<Fence> found;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (!lines[index].startsWith(u"```"))
            continue;
        Fence fence{lines[index].mid(3).trimmed(), {}};
        for (++index; index < lines.size() && !lines[index].startsWith(u"```"); ++index)
            fence.code += lines[index] + u'\n';
        found.push_back(std::move(fence));
    }
    return found;
}

// A field of /proc/self/status in kB (or a count).
double status(const std::string& field)
{
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

void BM_ColourNoteFences(benchmark::State& state)
{
    static const std::vector<Fence> every = fences(KelvoBench::corpusNote(1 << 20));
    // The first fences with a language named, or every fence.
    std::vector<Fence> all;
    for (const Fence& fence : every)
        if (state.range(0) == 0 || (!fence.language.isEmpty() && qsizetype(all.size()) < state.range(0)))
            all.push_back(fence);
    // A code like the note's, new to the engine.
    static const QString typedCode
        = QStringLiteral("def total(items):\n    return sum(item.price for item in items)\n") + every.front().code;
    bool first = true;
    for (auto _ : state) {
        double colourMs = 0, processMs = 0, residentMB = 0, threads = 0, trimmedMB = 0, shrunkMB = 0, restMB = 0,
               againMs = 0, keptAgainMs = 0, typedGuessMs = 0;
        bool loaded = false;
        const double residentBefore = status("VmRSS");
        const double threadsBefore = status("Threads");
        std::thread([&] {
            Editor::HighlightJSEngine engine;
            loaded = engine.isAvailable();
            const double started = KelvoBench::threadCPUms();
            const double processStarted = KelvoBench::processCPUms();
            for (const Fence& fence : all)
                benchmark::DoNotOptimize(engine.html(
                    fence.code, fence.language.isEmpty() ? std::nullopt : std::optional<QString>(fence.language)));
            colourMs = KelvoBench::threadCPUms() - started;
            processMs = KelvoBench::processCPUms() - processStarted;
            residentMB = (status("VmRSS") - residentBefore) / 1024;
            threads = status("Threads") - threadsBefore - 1;
            engine.shrink(Editor::HighlightJSEngine::Grammars::keep);
            shrunkMB = (status("VmRSS") - residentBefore) / 1024;
            const double keptAgain = KelvoBench::threadCPUms();
            for (const Fence& fence : all)
                benchmark::DoNotOptimize(engine.html(
                    fence.code, fence.language.isEmpty() ? std::nullopt : std::optional<QString>(fence.language)));
            keptAgainMs = KelvoBench::threadCPUms() - keptAgain;
            // The note's first fence, which names no language: guessed, as
            // when the note opens.
            benchmark::DoNotOptimize(engine.html(every.front().code, std::nullopt));
            engine.shrink(Editor::HighlightJSEngine::Grammars::keep);
            const double typed = KelvoBench::threadCPUms();
            benchmark::DoNotOptimize(engine.html(typedCode, std::nullopt));
            typedGuessMs = KelvoBench::threadCPUms() - typed;
            engine.shrink();
            restMB = (status("VmRSS") - residentBefore) / 1024;
            malloc_trim(0);
            trimmedMB = (status("VmRSS") - residentBefore) / 1024;
            const double again = KelvoBench::threadCPUms();
            for (const Fence& fence : all)
                benchmark::DoNotOptimize(engine.html(
                    fence.code, fence.language.isEmpty() ? std::nullopt : std::optional<QString>(fence.language)));
            againMs = KelvoBench::threadCPUms() - again;
        }).join();
        if (!loaded) {
            state.SkipWithError("the engine did not load highlight.js");
            return;
        }
        state.SetIterationTime(colourMs / 1e3);
        state.counters["process_cpu_ms"] = processMs;
        if (first) {
            state.counters["engine_MB"] = residentMB;
            state.counters["engine_threads"] = threads;
            state.counters["shrunk_MB"] = shrunkMB;
            state.counters["rest_MB"] = restMB;
            state.counters["again_ms"] = againMs;
            state.counters["kept_again_ms"] = keptAgainMs;
            state.counters["typed_guess_ms"] = typedGuessMs;
            state.counters["trimmed_MB"] = trimmedMB;
            first = false;
        }
    }
    state.counters["fences"] = double(all.size());
}

} // namespace

BENCHMARK(BM_ColourNoteFences)->Arg(1)->Arg(30)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
