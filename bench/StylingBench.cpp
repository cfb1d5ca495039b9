/*
 * Times the Markdown styler on corpus notes of a fixed length: parsing with a full pass, a full
 * pass alone, and the partial pass after a caret move. The benchmarks take their text,
 * configuration and attachment factory from three helpers that build each value once and keep it.
 * What sits inside the timing loop separates them: the first builds a new request each time, while
 * the other two parse once and reuse the request.
 */
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <QtCore/QRandomGenerator>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

// Cuts the repeated corpus to exactly `size` UTF-16 units, even in the middle of a line. The
// reference points into the hash, and inserting another size may move its entries, so it should
// not be kept across a call with a new size.
const QString& note(qsizetype size)
{
    static QHash<qsizetype, QString> notes;
    auto found = notes.find(size);
    if (found == notes.end())
        found = notes.insert(size, KelvoBench::corpusText(size).left(size));
    return *found;
}

MarkdownEditorConfiguration configuration()
{
    static const MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    return config;
}

std::shared_ptr<MarkdownEditorAttachmentFactory> factory()
{
    static const auto made = std::make_shared<MarkdownEditorAttachmentFactory>(MarkdownEditorServices::default_());
    return made;
}

// What the live editor does after each keystroke: parse the whole note, then one full pass.
void ParseAndStyle(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const MarkdownEditorConfiguration config = configuration();
    const MarkdownParseOptions options = config.parseOptions();
    const qsizetype caret = text.size() / 2;
    for (auto _ : state) {
        // Built inside the loop so that parsing is part of the measured time.
        MarkdownASTStyler::Request request(MarkdownDocument::parse(text, options),
                                           MarkdownSourceEditorState::caret(caret), config, factory());
        auto result = MarkdownASTStyler::style(request);
        benchmark::DoNotOptimize(result);
    }
    // Two bytes for each UTF-16 unit: 1,000,000 units count as 2,000,000 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void StyleOnly(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const MarkdownEditorConfiguration config = configuration();
    MarkdownASTStyler::Request request(MarkdownDocument::parse(text, config.parseOptions()),
                                       MarkdownSourceEditorState::caret(text.size() / 2), config, factory());
    for (auto _ : state) {
        auto result = MarkdownASTStyler::style(request);
        benchmark::DoNotOptimize(result);
    }
}

// One caret move: the lines active before and after are restyled.
void SelectionRestyle(benchmark::State& state)
{
    const QString& text = note(state.range(0));
    const MarkdownEditorConfiguration config = configuration();
    // The empty selection is only a start value; the loop replaces it before every pass.
    MarkdownASTStyler::Request request(MarkdownDocument::parse(text, config.parseOptions()),
                                       MarkdownSourceEditorState::none(), config, factory());
    // A fixed seed gives the same caret positions in every run, so results can be compared. They
    // are drawn ahead of the loop to keep the generator out of the timing.
    QRandomGenerator random(7);
    std::vector<qint64> carets(256);
    for (qint64& caret : carets)
        caret = random.bounded(int(text.size()));
    std::size_t index = 0;
    // Starts from the last caret, so the first move is the same one made whenever the index wraps
    // from 255 back to 0.
    MarkdownSourceEditorState previous = MarkdownSourceEditorState::caret(carets.back());
    for (auto _ : state) {
        const MarkdownSourceEditorState next = MarkdownSourceEditorState::caret(carets[index++ % carets.size()]);
        request.selection = next;
        // Both lines are needed: the one entered gains its active look and the one left loses it.
        // If the two carets share a line, its range is simply listed twice.
        QList<TextRange> affected = MarkdownASTStyler::activeLineRanges(next, text);
        affected += MarkdownASTStyler::activeLineRanges(previous, text);
        auto result = MarkdownASTStyler::selectionFragments(request, affected);
        benchmark::DoNotOptimize(result);
        previous = next;
    }
}

} // namespace

BENCHMARK(ParseAndStyle)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(StyleOnly)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectionRestyle)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QGuiApplication>(argc, argv);
}
