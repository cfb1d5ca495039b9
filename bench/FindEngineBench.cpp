// In-note find over a 1 MB note from the corpus, beside its peer, a plain
// QString::indexOf loop with the same case sensitivity, in the same run: a
// common word (thousands of matches) and a rare one, case ignored (the find
// bar's default) and matched. The whole-word search, an expression, is timed
// too; its peer is the same loop, which does less.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/EditorHost/FindEngine.h>

#include <QtCore/QCoreApplication>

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

void prepare()
{
    if (note().size() < noteSize / 2)
        KelvoBench::fail(QStringLiteral("the corpus gave no 1 MB note"));
    registerQuery("CommonWord", QStringLiteral("the"), false);
    registerQuery("CommonWord", QStringLiteral("the"), true);
    registerQuery("RareWord", QStringLiteral("mutex"), false);
    registerQuery("RareWord", QStringLiteral("mutex"), true);
    benchmark::RegisterBenchmark("FindEngine.matches/CommonWord/WholeWord", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(Kelvo::FindEngine::matches(note(), QStringLiteral("the"), false, true));
        state.SetBytesProcessed(state.iterations() * note().size() * 2);
    });
}

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, prepare);
}
