#include "Support/BenchCorpus.h"

#include <Platform/Core/TextRange.h>

#include <benchmark/benchmark.h>

namespace {

// Baseline: walking the corpus once, the floor every text pass pays.
void BM_CorpusLineScan(benchmark::State& state)
{
    const QString text = KelvoBench::corpusText();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (QChar c : text)
            lines += c == QLatin1Char('\n');
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_CorpusLineScan);

} // namespace

BENCHMARK_MAIN();
