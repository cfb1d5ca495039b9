// Building and reading attribute runs over real notes of 100 KB and 1 MB, the
// way the styler, the highlighter and the layout manager use them: one token
// every few characters, a handful of distinct attribute sets (font + colour),
// ranges arriving in increasing order.

#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Platform/Text/AttributedText.h>

#include <QtCore/QRandomGenerator>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

using Platform::AttributedText;
using Platform::AttributeRun;
using Platform::TextAttributes;
using Platform::TextRange;
namespace A = Platform::TextAttribute;

namespace {

const QString& note(qsizetype size)
{
    static QHash<qsizetype, QString> notes;
    auto found = notes.find(size);
    if (found == notes.end())
        found = notes.insert(size, KelvoBench::corpusText(size).left(size));
    return *found;
}

// A few attribute sets, as a highlighter or styler has: one per kind of token.
const std::vector<TextAttributes>& kinds()
{
    static const std::vector<TextAttributes> sets = [] {
        std::vector<TextAttributes> made;
        const QFont body(u"DejaVu Sans"_qs, 13);
        QFont bold = body;
        bold.setBold(true);
        const QColor colours[]
            = {QColor(0x20, 0x20, 0x20), QColor(0xa0, 0x30, 0x30), QColor(0x30, 0x60, 0xa0), QColor(0x40, 0x90, 0x40)};
        for (int index = 0; index < 8; ++index)
            made.push_back(
                TextAttributes{{A::font, index % 2 ? bold : body}, {A::foregroundColor, colours[index % 4]}});
        return made;
    }();
    return sets;
}

// Non-overlapping tokens in increasing order: lengths 1..8, gaps 0..4, kinds cycling.
struct Token {
    TextRange range;
    std::size_t kind;
};
std::vector<Token> tokens(qsizetype length)
{
    QRandomGenerator random(11);
    std::vector<Token> made;
    qsizetype position = 0;
    while (true) {
        position += random.bounded(5);
        const qsizetype size = 1 + random.bounded(8);
        if (position + size > length)
            break;
        made.push_back(Token{TextRange{position, size}, std::size_t(random.bounded(int(kinds().size())))});
        position += size;
    }
    return made;
}

const TextAttributes& plain()
{
    static const TextAttributes base{{A::font, QFont(u"DejaVu Sans"_qs, 13)}, {A::foregroundColor, QColor(Qt::black)}};
    return base;
}

// The highlighter's way: a plain text, then setAttributes per token in order.
void SetAttributesInOrder(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const std::vector<Token> made = tokens(text.size());
    for (auto _ : state) {
        AttributedText result(text, plain());
        for (const Token& token : made)
            result.setAttributes(kinds()[token.kind], token.range);
        benchmark::DoNotOptimize(result);
    }
    state.counters["tokens"] = double(made.size());
}

// Merging one attribute set per token, in increasing order.
void AddAttributesInOrder(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const std::vector<Token> made = tokens(text.size());
    for (auto _ : state) {
        AttributedText result(text, plain());
        for (const Token& token : made)
            result.addAttributes(kinds()[token.kind], token.range);
        benchmark::DoNotOptimize(result);
    }
}

// The styler's way: every fragment as a layer, laid in one sweep.
void LayersInOneSweep(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const std::vector<Token> made = tokens(text.size());
    std::vector<AttributedText::Layer> layers;
    layers.reserve(made.size() + made.size() / 8);
    // Wide layers (paragraph-like) first, then the tokens over them.
    for (qsizetype start = 0; start < text.size(); start += 400)
        layers.push_back({TextRange{start, 300}, TextAttributes{{A::kelvoDepth, qint64(start / 400 % 3)}}});
    for (const Token& token : made)
        layers.push_back({token.range, kinds()[token.kind]});
    for (auto _ : state) {
        AttributedText result(text, plain());
        result.addAttributesInOrder(layers);
        benchmark::DoNotOptimize(result);
    }
}

// Building from sorted runs in one call: the bulk path.
void BuildFromRuns(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const std::vector<Token> made = tokens(text.size());
    for (auto _ : state) {
        std::vector<AttributeRun> runs;
        runs.reserve(made.size());
        for (const Token& token : made)
            runs.push_back(AttributeRun{token.range, kinds()[token.kind]});
        AttributedText result = AttributedText::fromRuns(text, runs, plain());
        benchmark::DoNotOptimize(result);
    }
}

AttributedText styled(qsizetype size)
{
    const QString& text = note(size);
    AttributedText result(text, plain());
    for (const Token& token : tokens(text.size()))
        result.setAttributes(kinds()[token.kind], token.range);
    return result;
}

// The layout manager's reads: the attributes at a position, then the runs of a paragraph.
void AttributesAtPosition(benchmark::State& state)
{
    const AttributedText text = styled(state.range(0));
    QRandomGenerator random(3);
    std::vector<qsizetype> positions(4096);
    for (qsizetype& position : positions)
        position = random.bounded(int(text.length()));
    std::size_t index = 0;
    for (auto _ : state) {
        TextRange effective;
        benchmark::DoNotOptimize(text.attributes(positions[index++ % positions.size()], &effective));
    }
    state.counters["runs"] = double(text.runCount());
}

void RunsOfParagraph(benchmark::State& state)
{
    const AttributedText text = styled(state.range(0));
    QRandomGenerator random(5);
    std::vector<qsizetype> positions(4096);
    for (qsizetype& position : positions)
        position = random.bounded(int(text.length() - 200));
    std::size_t index = 0;
    for (auto _ : state) {
        qsizetype fonts = 0;
        text.forEachRun(TextRange{positions[index++ % positions.size()], 200},
                        [&](TextRange, const TextAttributes& attributes) { fonts += attributes.contains(A::font); });
        benchmark::DoNotOptimize(fonts);
    }
}

// A copy of the whole text and of its runs, as a styling result handed to the editor.
void CopyRuns(benchmark::State& state)
{
    const AttributedText text = styled(state.range(0));
    for (auto _ : state) {
        std::vector<AttributeRun> runs = text.runs();
        benchmark::DoNotOptimize(runs);
    }
}

void Substring(benchmark::State& state)
{
    const AttributedText text = styled(state.range(0));
    for (auto _ : state) {
        AttributedText half = text.substring(TextRange{text.length() / 4, text.length() / 2});
        benchmark::DoNotOptimize(half);
    }
}

} // namespace

BENCHMARK(SetAttributesInOrder)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AddAttributesInOrder)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LayersInOneSweep)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildFromRuns)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AttributesAtPosition)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(RunsOfParagraph)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(CopyRuns)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Substring)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QGuiApplication>(argc, argv);
}
