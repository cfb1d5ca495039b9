/*
 * Times a fragment store for styled text: building it, laying it onto text, replacing parts of it
 * slice by slice and asking it whether a position is hidden, with a QTextDocument and a linear
 * scan as yardsticks. Generated fragments, placed along one shared corpus text, feed the styling
 * benchmarks; the query benchmarks share a separate fixture of hidden ranges. Inputs are prepared
 * before each timing loop, and fixed random seeds make them repeat from run to run. What a loop
 * builds inside its body, such as a new store or text, counts towards its time.
 */
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QRandomGenerator>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <benchmark/benchmark.h>

using namespace MarkdownEngine;
using Platform::AttributedText;
using Platform::TextAttributes;
using Platform::TextRange;
namespace A = Platform::TextAttribute;

namespace {

// Built on the first call and then reused. The benchmarks first call it ahead of their loops, so
// generating the corpus is not timed.
const QString& noteText()
{
    static const QString text = KelvoBench::corpusText(200'000);
    return text;
}

// Fragments shaped like a styling pass's: appended in text order, a tenth of
// them block styles, half inline spans, the rest hidden markers.
std::vector<MarkdownEditorFragment> makeFragments(int count, qsizetype textLength)
{
    // The fixed seed gives equal fragments for equal arguments, so the benchmarks run at 20,000
    // work on the same set. An added or reordered draw changes the fragments that follow it.
    QRandomGenerator random(2026);
    const QFont bodyFont(u"DejaVu Serif"_qs, 15);
    const QFont boldFont(u"DejaVu Serif"_qs, 15, QFont::Bold);
    Platform::TextParagraphStyle paragraph;
    paragraph.setLineSpacing(5.25);
    paragraph.setParagraphSpacing(8.25);
    const QColor colours[] = {QColor(0x1F, 0x23, 0x28), QColor(0x09, 0x69, 0xDA), QColor(0x82, 0x50, 0xDF)};

    std::vector<MarkdownEditorFragment> fragments;
    fragments.reserve(std::size_t(count));
    // A text of 200,000 characters and 20,000 fragments give slots of 10 characters. The lower
    // bound of 1 keeps the draw below valid when there are more fragments than characters; count
    // itself must not be zero.
    const qsizetype step = std::max<qsizetype>(textLength / count, 1);
    for (int i = 0; i < count; ++i) {
        MarkdownEditorFragment fragment;
        // Each start falls in its own slot, for example 30 to 39 for i = 3 and a step of 10, so
        // starts never descend. The cap matters once the slots run past the end of the text, and
        // leaves at least one character for the range.
        const qsizetype location = std::min<qsizetype>(i * step + random.bounded(int(step)), textLength - 1);
        const int kind = random.bounded(10);
        if (kind == 0) {
            fragment.range = {location, std::min<qsizetype>(50 + random.bounded(350), textLength - location)};
            fragment.role = MarkdownEditorFragmentRole::paragraph;
            fragment.priority = 2 + random.bounded(4);
            fragment.attributes
                = TextAttributes{{A::font, bodyFont}, {A::paragraphStyle, paragraph}, {A::foregroundColor, colours[0]}};
        } else if (kind < 6) {
            fragment.range = {location, std::min<qsizetype>(3 + random.bounded(27), textLength - location)};
            fragment.role = random.bounded(2) ? MarkdownEditorFragmentRole::body : MarkdownEditorFragmentRole::link;
            // Priorities 0 to 12 reach both below and above the 2 to 5 of the block styles, so a
            // span can rank on either side of a block it overlaps.
            fragment.priority = random.bounded(13);
            fragment.attributes
                = TextAttributes{{A::font, boldFont}, {A::foregroundColor, colours[1 + random.bounded(2)]}};
        } else {
            fragment = MarkdownEditorFragment::hidden(
                {location, std::min<qsizetype>(1 + random.bounded(3), textLength - location)},
                MarkdownEditorFragmentRole::emphasisMarker, bodyFont, 0.1);
        }
        fragments.push_back(std::move(fragment));
    }
    return fragments;
}

void BM_BuildStore(benchmark::State& state)
{
    const auto fragments = makeFragments(int(state.range(0)), noteText().size());
    for (auto _ : state) {
        // The store goes out of scope at the end of each round, so its destruction is timed as
        // well.
        MarkdownEditorFragmentStore store(fragments);
        benchmark::DoNotOptimize(store.hiddenRanges().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildStore)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_ApplyStore(benchmark::State& state)
{
    const MarkdownEditorFragmentStore store(makeFragments(int(state.range(0)), noteText().size()));
    const TextAttributes base{{A::font, QFont(u"DejaVu Serif"_qs, 15)}, {A::foregroundColor, QColor(Qt::black)}};
    for (auto _ : state) {
        // Each round needs fresh text, or it would start from the attributes an earlier round
        // applied.
        AttributedText text(noteText());
        store.apply(text, base);
        benchmark::DoNotOptimize(text.runCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyStore)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The whole end of a styling pass: build the store, then lay it onto fresh text.
void BM_BuildAndApplyStore(benchmark::State& state)
{
    const auto fragments = makeFragments(int(state.range(0)), noteText().size());
    const TextAttributes base{{A::font, QFont(u"DejaVu Serif"_qs, 15)}, {A::foregroundColor, QColor(Qt::black)}};
    for (auto _ : state) {
        MarkdownEditorFragmentStore store(fragments);
        AttributedText text(noteText());
        store.apply(text, base);
        benchmark::DoNotOptimize(text.runCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndApplyStore)->Arg(20'000)->Unit(benchmark::kMillisecond);

// An opening's idle styling: the fragments of a long note arrive slice by
// slice after the view's, each pass also restyling the caret's line at the
// top, as the coordinator's deferred slices do. Beside it, the same
// fragments made into one store at once (the full pass's end).
void BM_OpeningSlices(benchmark::State& state)
{
    const auto fragments = makeFragments(int(state.range(0)), noteText().size());
    const std::size_t slices = std::size_t(state.range(1));
    // The first fiftieth stands for the visible part: 1,000 of 50,000 fragments.
    const std::size_t view = fragments.size() / 50;
    const auto keep = [](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
        return fragment;
    };
    for (auto _ : state) {
        MarkdownEditorFragmentStore store(std::vector<MarkdownEditorFragment>(fragments.begin(),
                                                                              fragments.begin() + qsizetype(view)));
        // Rounded up, so that no more than the requested number of slices is needed: 49,000
        // remaining fragments in 100 slices make 490 each. The slice count must not be zero.
        const std::size_t step = (fragments.size() - view + slices - 1) / slices;
        for (std::size_t from = view; from < fragments.size(); from += step) {
            const std::size_t to = std::min(fragments.size(), from + step);
            // The bounds run from the first start to just past the last start, which relies on the
            // fragments being in text order. The last fragment's own range may reach further.
            const TextRange slice = TextRange::fromBounds(fragments[from].range.location,
                                                          fragments[to - 1].range.location + 1);
            // Each pass works on the store the previous one returned. The slice is copied because
            // the next round needs the same fragments again.
            store = store.replacing({TextRange{0, 1}, slice}, 0, 0, keep,
                                    std::vector<MarkdownEditorFragment>(fragments.begin() + qsizetype(from),
                                                                        fragments.begin() + qsizetype(to)));
        }
        benchmark::DoNotOptimize(store.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpeningSlices)->Args({50'000, 100})->Unit(benchmark::kMillisecond);

// Peer: the same fragments merged into a QTextDocument as character formats.
void BM_ApplyQTextDocumentPeer(benchmark::State& state)
{
    // Ordering happens before the loop and is not charged to the document. The order matters,
    // since a later merge overrides the properties it shares with earlier ones.
    const auto order
        = MarkdownEditorFragmentStore::applicationOrder(makeFragments(int(state.range(0)), noteText().size()));
    for (auto _ : state) {
        QTextDocument document;
        document.setPlainText(noteText());
        QTextCursor cursor(&document);
        // The document turns line breaks into its own separators: keep positions inside it.
        const int last = document.characterCount() - 1;
        for (const auto& fragment : order) {
            QTextCharFormat format;
            if (const auto font = fragment.attributes.get<QFont>(A::font))
                format.setFont(*font);
            if (const auto colour = fragment.attributes.get<QColor>(A::foregroundColor))
                format.setForeground(*colour);
            format.setProperty(QTextFormat::UserProperty, int(fragment.role));
            // The first call drops the previous selection and the second extends from the new
            // anchor. The character count includes the final paragraph separator, so the last
            // valid position is one less.
            cursor.setPosition(std::min(int(fragment.range.location), last));
            cursor.setPosition(std::min(int(fragment.range.end()), last), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyQTextDocumentPeer)->Arg(20'000)->Unit(benchmark::kMillisecond);

struct HiddenFixture {
    MarkdownEditorFragmentStore store;
    std::vector<qsizetype> queries;
};

// 10,000 hidden ranges with gaps between them, and 10,000 positions to ask about.
const HiddenFixture& hiddenFixture()
{
    static const HiddenFixture fixture = [] {
        QRandomGenerator random(7);
        std::vector<MarkdownEditorFragment> fragments;
        qsizetype position = 0;
        for (int i = 0; i < 10'000; ++i) {
            // A gap of at least 2 keeps the ranges sorted and apart: a range at 5 of length 2 ends
            // at 7, and the next starts at 9 or later.
            position += 2 + random.bounded(40);
            MarkdownEditorFragment fragment;
            fragment.range = {position, 1 + random.bounded(3)};
            fragment.isHidden = true;
            fragment.priority = 31;
            fragments.push_back(fragment);
            position = fragment.range.end();
        }
        // Positions are drawn from zero up to the end of the last range, unsorted. Ranges average
        // 2 characters and gaps 21.5, so roughly one query in twelve is hidden.
        std::vector<qsizetype> queries;
        for (int i = 0; i < 10'000; ++i)
            queries.push_back(random.bounded(int(position)));
        return HiddenFixture{MarkdownEditorFragmentStore(std::move(fragments)), std::move(queries)};
    }();
    return fixture;
}

void BM_HiddenRangeQuery(benchmark::State& state)
{
    const HiddenFixture& fixture = hiddenFixture();
    for (auto _ : state) {
        int hidden = 0;
        for (const qsizetype index : fixture.queries)
            hidden += fixture.store.isHidden(index);
        benchmark::DoNotOptimize(hidden);
    }
    state.SetItemsProcessed(state.iterations() * qsizetype(fixture.queries.size()));
}
BENCHMARK(BM_HiddenRangeQuery)->Unit(benchmark::kMicrosecond);

// Peer: a linear scan from the first range, as a store without an index would answer.
void BM_HiddenRangeQueryLinearPeer(benchmark::State& state)
{
    const HiddenFixture& fixture = hiddenFixture();
    const auto& ranges = fixture.store.hiddenRanges();
    for (auto _ : state) {
        int hidden = 0;
        // A hit stops at its range, while a miss walks all 10,000, so one round can take close to
        // 100 million checks.
        for (const qsizetype index : fixture.queries)
            hidden += std::any_of(ranges.begin(), ranges.end(),
                                  [&](const TextRange& range) { return range.contains(index); });
        benchmark::DoNotOptimize(hidden);
    }
    state.SetItemsProcessed(state.iterations() * qsizetype(fixture.queries.size()));
}
BENCHMARK(BM_HiddenRangeQueryLinearPeer)->Unit(benchmark::kMillisecond);

} // namespace

// QFont needs a QGuiApplication. The fonts are therefore made inside functions; at namespace scope
// they would be constructed before main.
int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QGuiApplication>(argc, argv);
}
