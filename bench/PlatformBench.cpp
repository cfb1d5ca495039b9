#include "Support/BenchCorpus.h"

#include <Platform/Core/Regex.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QRegularExpression>

#include <benchmark/benchmark.h>

namespace {

const QString& corpus()
{
    static const QString text = KelvoBench::corpusText();
    return text;
}

void countBytes(benchmark::State& state, const QString& text)
{
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

// Baseline: walking the corpus once, the floor every text pass pays.
void BM_CorpusLineScan(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (QChar c : text)
            lines += c == QLatin1Char('\n');
        benchmark::DoNotOptimize(lines);
    }
    countBytes(state, text);
}
BENCHMARK(BM_CorpusLineScan);

// Line enumeration with every line end (CR, CRLF, LF, NEL, LS, PS), as the
// line-based commands walk a note; LF only for comparison.
void BM_LineEnumeration(benchmark::State& state)
{
    const QString& text = corpus();
    const auto ends = state.range(0) == 0 ? Platform::LineEnds::All : Platform::LineEnds::LineFeed;
    for (auto _ : state) {
        qsizetype lines = 0;
        for (Platform::LineBounds line : Platform::Lines(text, ends))
            lines += line.end > line.contentsEnd;
        benchmark::DoNotOptimize(lines);
    }
    countBytes(state, text);
    state.SetLabel(state.range(0) == 0 ? "all line ends" : "LF only");
}
BENCHMARK(BM_LineEnumeration)->Arg(0)->Arg(1);

// A whole-word, case-insensitive search term as the workspace search builds
// it, over the corpus: ours against QRegularExpression (PCRE2 with JIT).
const char16_t wordPattern[] = u"\\b(?:markdown)\\b";

void BM_RegexWordSearch(benchmark::State& state)
{
    const QString& text = corpus();
    const auto regex = Platform::Regex::compile(wordPattern, Platform::Regex::caseInsensitive);
    for (auto _ : state)
        benchmark::DoNotOptimize(regex->numberOfMatches(text));
    countBytes(state, text);
    state.counters["matches"] = double(regex->numberOfMatches(text));
}
BENCHMARK(BM_RegexWordSearch)->Unit(benchmark::kMillisecond);

void BM_QRegularExpressionWordSearch(benchmark::State& state)
{
    const QString& text = corpus();
    const QRegularExpression regex(QString::fromUtf16(wordPattern),
                                   QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (auto it = regex.globalMatch(text); it.hasNext(); it.next())
            ++matches;
        benchmark::DoNotOptimize(matches);
    }
    countBytes(state, text);
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_QRegularExpressionWordSearch)->Unit(benchmark::kMillisecond);

// A line-anchored pattern with captures over every line, as the link
// definition scan runs it.
void BM_RegexDefinitionLines(benchmark::State& state)
{
    const QString& text = corpus();
    const auto regex = Platform::Regex::compile(
        u"(?m)^[ \\t]{0,3}(?:>[ \\t]*)*\\[([^\\]\\r\\n]+)\\]:[ \\t]*(?:<([^>\\r\\n]+)>|([^\\r\\n]+))");
    for (auto _ : state)
        benchmark::DoNotOptimize(regex->matches(text).size());
    countBytes(state, text);
}
BENCHMARK(BM_RegexDefinitionLines)->Unit(benchmark::kMillisecond);

// Many small searches: the per-call cost of a matcher, e.g. a term tested
// against every note name.
void BM_RegexShortTexts(benchmark::State& state)
{
    const auto regex = Platform::Regex::compile(u"plan", Platform::Regex::caseInsensitive);
    const QString name = QStringLiteral("Project Plan 2026.md");
    for (auto _ : state)
        benchmark::DoNotOptimize(regex->hasMatch(name));
}
BENCHMARK(BM_RegexShortTexts);

} // namespace

BENCHMARK_MAIN();
