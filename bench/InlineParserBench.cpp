// The whole parse (blocks and inlines) over the public corpus, side by side
// with md4c parsing the same bytes as UTF-8 with empty callbacks and its
// table and strikethrough extensions; then the adversarial blocks of the
// parser tests, whose time per megabyte shows any quadratic path.
//
// Bytes processed are the corpus's UTF-8 bytes for both parsers, so their
// rates compare directly.

#include "Support/BenchCorpus.h"
#include "Support/Md4cPeer.h"
#include "Support/HeapPeak.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/resource.h>

using namespace MarkdownEngine;

namespace {

const QString& corpus()
{
    static const QString text = KelvoBench::corpusText();
    return text;
}

const QByteArray& corpusUtf8()
{
    static const QByteArray bytes = corpus().toUtf8();
    return bytes;
}

void KelvoParse(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * corpusUtf8().size());
}
BENCHMARK(KelvoParse)->Unit(benchmark::kMillisecond);

// Notes of the sizes the editor reparses on each keystroke; the 1 MB figure
// against ten times the 100 KB one shows any super-linear path.
void KelvoParseSized(benchmark::State& state)
{
    const QString text = KelvoBench::corpusNote(qsizetype(state.range(0)));
    state.SetLabel(KelvoBench::noteLabel(state.range(0)));
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(KelvoParseSized)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

int enterOrLeave(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}
int spanEnterOrLeave(MD_SPANTYPE, void*, void*)
{
    return 0;
}
int textCallback(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*)
{
    return 0;
}

void Md4cParse(benchmark::State& state)
{
    const QByteArray& bytes = corpusUtf8();
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = enterOrLeave;
    parser.leave_block = enterOrLeave;
    parser.enter_span = spanEnterOrLeave;
    parser.leave_span = spanEnterOrLeave;
    parser.text = textCallback;
    for (auto _ : state)
        benchmark::DoNotOptimize(md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, nullptr));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(Md4cParse)->Unit(benchmark::kMillisecond);

// One block of about `size` UTF-16 units made of `unit` repeated, with an
// optional head and tail.
QString repeated(const QString& unit, qsizetype size, const QString& tail = {})
{
    return unit.repeated(std::max<qsizetype>(1, size / unit.size())) + tail;
}

QString nested(const QString& open, const QString& middle, const QString& close, qsizetype size)
{
    const qsizetype levels = std::max<qsizetype>(1, size / (open.size() + close.size()));
    return open.repeated(levels) + middle + close.repeated(levels);
}

void Adversarial(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

constexpr qsizetype adversarialSize = 200000;

BENCHMARK_CAPTURE(Adversarial, openBrackets, repeated(u"["_qs, adversarialSize))->Unit(benchmark::kMillisecond);
// A link text's "]" is looked for past the code spans and tags begun in it.
BENCHMARK_CAPTURE(Adversarial, bracketsBeforeBackticks, repeated(u"[a `"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, bracketsBeforeTags, repeated(u"[<a b=\"](c)"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, backtickRuns,
                  [] {
                      QString text;
                      for (int run = 1; text.size() < adversarialSize; run = run % 400 + 1)
                          text += QString(run, u'`') + u"a"_qs;
                      return text;
                  }())
    ->Unit(benchmark::kMillisecond);
// Backtick runs of growing length (one, two, three … apart), none of which
// closes another: the 400 KB time against eight times the 50 KB time shows
// whether finding closers stays linear.
void GrowingBacktickRuns(benchmark::State& state)
{
    QString text;
    for (int run = 1; text.size() < state.range(0); ++run)
        text += QString(run, u'`') + u' ';
    Adversarial(state, text);
}
BENCHMARK(GrowingBacktickRuns)->Arg(50 * 1024)->Arg(400 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, oneBacktickRun, repeated(u"`"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, dollarA, repeated(u"$a"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, highlightA, repeated(u"==a"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, nestedImages, nested(u"!["_qs, u"x"_qs, u"](y)"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, nestedEmphasis, nested(u"*a "_qs, u"b"_qs, u" a*"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, nestedLinks, nested(u"*["_qs, u"x"_qs, u"](b)*"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, openParenLinks, repeated(u"[a]("_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, openAngles, repeated(u"<"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, openLatex, repeated(u"\\(a"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, wikiBrackets, nested(u"[["_qs, u"a"_qs, u"]]"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
// Link texts each holding a link: every "[" is judged once.
BENCHMARK_CAPTURE(Adversarial, linksInLinkTexts, nested(u"["_qs, u"a"_qs, u"](b)"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
// Bare addresses that fail late, and local parts read back from each "@".
BENCHMARK_CAPTURE(Adversarial, badDomains, repeated(u" www.a_b.c_d"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, atSigns, repeated(u"a.b@"_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, unclosedAttributes, repeated(u"<a b=\"c "_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
// Single tildes that open and never close, and runs of three that open
// nothing: each closer search is remembered for the rest of the scan.
BENCHMARK_CAPTURE(Adversarial, openTildes, repeated(u"~a ~~b ~~~c "_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
// Link tails read to the end of a long destination, then failing.
BENCHMARK_CAPTURE(Adversarial, longFailingTails, repeated(u"[a](b"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);
// Runs that may open and close, whose lengths make multiples of three with
// every closer: each search for an opener stops at its kind's floor.
BENCHMARK_CAPTURE(Adversarial, ruleOfThreeRuns, repeated(u"a**b*"_qs, adversarialSize))
    ->Unit(benchmark::kMillisecond);

// Inputs that once made the parse super-linear, each at 1x, 2x and 8x its
// reported size beside md4c on the same bytes: time per byte stays flat when
// the parse is linear, and peakMB (the most heap held above what was held
// before the parse, the resulting document included) grows with the input
// alone. faultsPerRun counts the pages the system had to hand over anew in
// each run (a huge page of the parses' memory counts once): the parses'
// memory keeps what the last parse went through for the next, so it stays
// 0 once the first run has faulted the memory in, at every size (a fault,
// on a loaded virtual machine, costs what parsing a kilobyte does).
QString escapedStars(qsizetype size)
{
    return repeated(u"\\*"_qs, size);
}
// One paragraph of one-letter lines.
QString shortLines(qsizetype size)
{
    return repeated(u"a\n"_qs, size);
}
// One line of every inline construct, closed and unclosed, with emphasis
// around and between them.
QString mixedInlines(qsizetype size)
{
    return repeated(u"*em* **bold** _u_ `code` [link](http://x.y/z \"t\") ![img](p.png) <b> <http://a.b> "
                    "\\* $x$ ==hi== ~~s~~ [[wiki|w]] [^1] [ref] *open [half]( `tick ~~ == $ "_qs,
                    size);
}

using Make = QString (*)(qsizetype);

using KelvoBench::md4cParse;

// The peak heap of one call above what was held before it, in megabytes.
template <typename Call> double peakMegabytes(Call call)
{
    KelvoBench::HeapPeak::reset();
    const std::int64_t before = KelvoBench::HeapPeak::inUse();
    call();
    return double(KelvoBench::HeapPeak::peak() - before) / (1024.0 * 1024.0);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void KelvoScaled(benchmark::State& state, Make make)
{
    const QString text = make(qsizetype(state.range(0)));
    const double peak = peakMegabytes([&] { benchmark::DoNotOptimize(MarkdownDocument::parse(text).blocks().size()); });
    const long faults = minorFaults();
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.counters["faultsPerRun"] = double(minorFaults() - faults) / double(state.iterations());
    state.counters["peakMB"] = peak;
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void Md4cScaled(benchmark::State& state, Make make)
{
    const QByteArray utf8 = make(qsizetype(state.range(0))).toUtf8();
    const double peak = peakMegabytes([&] { md4cParse(utf8); });
    const long faults = minorFaults();
    for (auto _ : state)
        md4cParse(utf8);
    state.counters["faultsPerRun"] = double(minorFaults() - faults) / double(state.iterations());
    state.counters["peakMB"] = peak;
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

#define KELVO_SCALED(name, make, size)                                                                                 \
    BENCHMARK_CAPTURE(KelvoScaled, name, make)                                                                         \
        ->Arg(size)                                                                                                    \
        ->Arg(2 * (size))                                                                                              \
        ->Arg(8 * (size))                                                                                              \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(Md4cScaled, name, make)                                                                          \
        ->Arg(size)                                                                                                    \
        ->Arg(2 * (size))                                                                                              \
        ->Arg(8 * (size))                                                                                              \
        ->Unit(benchmark::kMillisecond)

KELVO_SCALED(escapedStars, escapedStars, 100 * 1000);
KELVO_SCALED(shortLines, shortLines, 400 * 1000);
KELVO_SCALED(mixedInlines, mixedInlines, 500 * 1000);

// Lines that once cost far more than eight times as much at eight times the
// size, and blocks past the heap's reuse threshold, each at its reported
// size and eight times it, parsed five times in a row (one timed parse a
// repetition, after the untimed one that measures the peak: each shows
// whether a parse reuses the memory of the one before), beside md4c.
// One line of "*a " then as many "b* ": emphasis nested as deep as the
// line is long.
QString nestedStars(qsizetype size)
{
    return repeated(u"*a "_qs, size / 2) + repeated(u"b* "_qs, size / 2);
}
QString nestedUnderscores(qsizetype size)
{
    return repeated(u"_a "_qs, size / 2) + repeated(u"b_ "_qs, size / 2);
}
// "_" inside words: runs that neither open nor close.
QString underscoresInWords(qsizetype size)
{
    return repeated(u"_a"_qs, size);
}
QString wikiOpeners(qsizetype size)
{
    return repeated(u"[[a"_qs, size);
}
// A pipe table of two columns, about ten units a row.
QString pipeTable(qsizetype size)
{
    return u"| a | b |\n| --- | --- |\n"_qs + repeated(u"| x | y |\n"_qs, size);
}

#define KELVO_REPEATED(name, make, size)                                                                               \
    BENCHMARK_CAPTURE(KelvoScaled, name, make)                                                                         \
        ->Arg(size)                                                                                                    \
        ->Arg(8 * (size))                                                                                              \
        ->Iterations(1)                                                                                                \
        ->Repetitions(5)                                                                                               \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(Md4cScaled, name, make)                                                                          \
        ->Arg(size)                                                                                                    \
        ->Arg(8 * (size))                                                                                              \
        ->Iterations(1)                                                                                                \
        ->Repetitions(5)                                                                                               \
        ->Unit(benchmark::kMillisecond)

KELVO_REPEATED(nestedStars, nestedStars, 50 * 1000);
KELVO_REPEATED(nestedUnderscores, nestedUnderscores, 50 * 1000);
KELVO_REPEATED(underscoresInWords, underscoresInWords, 50 * 1000);
KELVO_REPEATED(wikiOpeners, wikiOpeners, 50 * 1000);
// 9,000 rows (90 KB) once parsed ten times slower than 8,500.
KELVO_REPEATED(pipeTable, pipeTable, 90 * 1000);
// 400,000 escapes at eight times.
KELVO_REPEATED(escapedStarsRepeated, escapedStars, 100 * 1000);

} // namespace

BENCHMARK_MAIN();
