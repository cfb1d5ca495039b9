// The Markdown parser over the public corpus, beside md4c parsing the same
// text (its full parse, inlines included, with callbacks that do nothing):
// the block pass alone and the whole parse. Throughput is counted in UTF-8 bytes of the notes, the
// size of the files on disk, so both sides are measured on the same scale.

#include "Support/BenchCorpus.h"
#include "Support/Md4cPeer.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

namespace {

using namespace MarkdownEngine;

const QString& corpus()
{
    static const QString text = KelvoBench::corpusText();
    return text;
}

const QList<QString>& corpusFileTexts()
{
    static const QList<QString> texts = [] {
        QList<QString> result;
        for (const QString& path : KelvoBench::corpusFiles()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                result.append(QString::fromUtf8(file.readAll()));
        }
        return result;
    }();
    return texts;
}

qint64 utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

qint64 utf8Size(const QList<QString>& texts)
{
    qint64 total = 0;
    for (const QString& text : texts)
        total += utf8Size(text);
    return total;
}

void BM_SplitLines(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        const BlockTokenizer::SourceLines lines = BlockTokenizer::split(text);
        benchmark::DoNotOptimize(lines.lines.data());
    }
    state.SetBytesProcessed(state.iterations() * utf8Size(text));
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

// The block pass alone: lines, recognisers and ">" markers, no inline spans.
qsizetype blockPass(const QString& text)
{
    BlockTokenizer tokenizer(text, MarkdownParseOptions());
    QList<MarkdownBlockPointer> blocks = tokenizer.parseBlocks();
    tokenizer.attachQuoteMarkers(blocks);
    return blocks.size();
}

void BM_BlockPassCorpus(benchmark::State& state)
{
    const QString& text = corpus();
    qsizetype blocks = 0;
    for (auto _ : state) {
        blocks = blockPass(text);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(state.iterations() * utf8Size(text));
}
BENCHMARK(BM_BlockPassCorpus)->Unit(benchmark::kMillisecond);

void BM_BlockPassPerFile(benchmark::State& state)
{
    const QList<QString>& texts = corpusFileTexts();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(blockPass(text));
    state.counters["files"] = double(texts.size());
    state.SetBytesProcessed(state.iterations() * utf8Size(texts));
}
BENCHMARK(BM_BlockPassPerFile)->Unit(benchmark::kMillisecond);

// The whole parse, inline spans included: what md4c is compared with.
void BM_ParseCorpus(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        const MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().size());
    }
    state.SetBytesProcessed(state.iterations() * utf8Size(text));
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// Letting the corpus's document go, alone: the parse is outside the timing.
void BM_FreeCorpusDocument(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<MarkdownDocument> document = MarkdownDocument::parse(text);
        state.ResumeTiming();
        document.reset();
    }
}
BENCHMARK(BM_FreeCorpusDocument)->Unit(benchmark::kMillisecond);

void BM_ParsePerFile(benchmark::State& state)
{
    const QList<QString>& texts = corpusFileTexts();
    for (auto _ : state) {
        for (const QString& text : texts) {
            const MarkdownDocument document = MarkdownDocument::parse(text);
            benchmark::DoNotOptimize(document.blocks().size());
        }
    }
    state.SetBytesProcessed(state.iterations() * utf8Size(texts));
}
BENCHMARK(BM_ParsePerFile)->Unit(benchmark::kMillisecond);

// Block constructs that look ahead over lines, each repeated to about 400 KB
// and in twice that: the time must grow with the size, no faster.
QString repeatedTo(const QString& piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

void BM_AdversarialBlocks(benchmark::State& state, const QString& piece)
{
    const QString text = repeatedTo(piece, state.range(0));
    for (auto _ : state) {
        const MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().size());
    }
    state.SetBytesProcessed(state.iterations() * utf8Size(text));
}
// A definition whose title never closes, under lines that would continue it.
BENCHMARK_CAPTURE(BM_AdversarialBlocks, unclosedTitle, u"[a]: /u '\nx\n"_qs)
    ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);
// Definitions whose destination stands on the next line, one after another.
BENCHMARK_CAPTURE(BM_AdversarialBlocks, chainedDefinitions, u"[a]:\n"_qs)
    ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);
// A label that never closes, over a long paragraph.
BENCHMARK_CAPTURE(BM_AdversarialBlocks, openLabels, u"[aaaaaaaa\n"_qs)
    ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);
// A table whose rows are lines without pipes.
BENCHMARK_CAPTURE(BM_AdversarialBlocks, pipelessRows, u"| a | b |\n|---|---|\n"_qs + repeatedTo(u"row\n"_qs, 100000))
    ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);
// Quoted fences ended by their quote.
BENCHMARK_CAPTURE(BM_AdversarialBlocks, quotedFences, u"> ```\n> a\nb\n"_qs)
    ->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_OutlineEntries(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownOutline::entries(text).size());
    state.SetBytesProcessed(state.iterations() * utf8Size(text));
}
BENCHMARK(BM_OutlineEntries)->Unit(benchmark::kMillisecond);

using KelvoBench::md4cParse;

void BM_Md4cCorpus(benchmark::State& state)
{
    const QByteArray utf8 = corpus().toUtf8();
    for (auto _ : state)
        md4cParse(utf8);
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_Md4cCorpus)->Unit(benchmark::kMillisecond);

void BM_Md4cPerFile(benchmark::State& state)
{
    QList<QByteArray> files;
    qint64 bytes = 0;
    for (const QString& text : corpusFileTexts()) {
        files.append(text.toUtf8());
        bytes += files.last().size();
    }
    for (auto _ : state)
        for (const QByteArray& utf8 : files)
            md4cParse(utf8);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Md4cPerFile)->Unit(benchmark::kMillisecond);

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The whole corpus parsed (and the document freed), then md4c's parse of it,
// in every iteration: on a shared machine the load changes between two
// benchmarks run a second apart, and a ratio of their times moves by a third
// from run to run; alternated, both sides see the same machine. Thread CPU
// time, medians of the iterations.
void BM_ParseVersusMd4cCorpus(benchmark::State& state)
{
    const QString& text = corpus();
    const QByteArray utf8 = text.toUtf8();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        const double start = threadSeconds();
        {
            const MarkdownDocument document = MarkdownDocument::parse(text);
            benchmark::DoNotOptimize(document.blocks().size());
        }
        const double middle = threadSeconds();
        md4cParse(utf8);
        theirs.push_back(threadSeconds() - middle);
        ours.push_back(middle - start);
    }
    state.counters["parse_ms"] = median(ours) * 1e3;
    state.counters["md4c_ms"] = median(theirs) * 1e3;
    state.counters["ratio"] = median(ours) / median(theirs);
}
BENCHMARK(BM_ParseVersusMd4cCorpus)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
