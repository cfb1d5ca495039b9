// The whole parse (blocks and inlines) over the public corpus, side by side
// with md4c parsing the same bytes as UTF-8 with empty callbacks and its
// table and strikethrough extensions; then the adversarial blocks of the
// parser tests, whose time per megabyte shows any quadratic path.
//
// Bytes processed are the corpus's UTF-8 bytes for both parsers, so their
// rates compare directly.

#include "Support/BenchCorpus.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

using namespace MarkdownEngine;

namespace {

const QString &corpus()
{
    static const QString text = KelvoBench::corpusText();
    return text;
}

const QByteArray &corpusUtf8()
{
    static const QByteArray bytes = corpus().toUtf8();
    return bytes;
}

void KelvoParse(benchmark::State &state)
{
    const QString &text = corpus();
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * corpusUtf8().size());
}
BENCHMARK(KelvoParse)->Unit(benchmark::kMillisecond);

// Notes of the sizes the editor reparses on each keystroke; the 1 MB figure
// against ten times the 100 KB one shows any super-linear path.
void KelvoParseSized(benchmark::State &state)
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

int enterOrLeave(MD_BLOCKTYPE, void *, void *) { return 0; }
int spanEnterOrLeave(MD_SPANTYPE, void *, void *) { return 0; }
int textCallback(MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; }

void Md4cParse(benchmark::State &state)
{
    const QByteArray &bytes = corpusUtf8();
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
QString repeated(const QString &unit, qsizetype size, const QString &tail = {})
{
    return unit.repeated(std::max<qsizetype>(1, size / unit.size())) + tail;
}

QString nested(const QString &open, const QString &middle, const QString &close, qsizetype size)
{
    const qsizetype levels = std::max<qsizetype>(1, size / (open.size() + close.size()));
    return open.repeated(levels) + middle + close.repeated(levels);
}

void Adversarial(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        MarkdownDocument document = MarkdownDocument::parse(text);
        benchmark::DoNotOptimize(document.blocks().data());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

constexpr qsizetype adversarialSize = 200000;

BENCHMARK_CAPTURE(Adversarial, openBrackets, repeated(u"["_qs, adversarialSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Adversarial, backtickRuns, [] {
    QString text;
    for (int run = 1; text.size() < adversarialSize; run = run % 400 + 1)
        text += QString(run, u'`') + u"a"_qs;
    return text;
}())->Unit(benchmark::kMillisecond);
// Backtick runs of growing length (one, two, three … apart), none of which
// closes another: the 400 KB time against eight times the 50 KB time shows
// whether finding closers stays linear.
void GrowingBacktickRuns(benchmark::State &state)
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

} // namespace

BENCHMARK_MAIN();
