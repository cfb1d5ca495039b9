// Typesetting about 200 formulas of everyday notes (fractions, sums, matrices, Greek, roots,
// aligned environments), side by side with KaTeX's renderToString under node on the same
// formulas.
//
// Each formula is timed on its own (the median of repeated calls), for layout alone
// (`LaTeXTypesetter::render`, which parses, measures and lays out but draws nothing) and for
// layout plus drawing the picture at device pixel ratio 2. The rows report the median, the
// 95th percentile and the slowest formula in microseconds, and how many formulas each side
// accepts (ours: a picture without unknown commands; KaTeX: no error with throwOnError).
// KaTeX only makes an HTML string that a browser must still lay out.
//
// KaTeX is the katex package in the source tree's node_modules. Without it (or
// without node) the program fails rather than report ours alone.
//
// Environment: KELVO_KATEX_DIR (the katex package folder), KELVO_SKIP_PEER=1 (ours only).

#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <KelvoMath/LaTeXTypesetter.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using KelvoMath::LaTeXTypesetter;

// One input for both sides: the LaTeX source and whether it is set as a display formula or inline.
// The mode travels with the text, so each formula is measured in the same mode here and in KaTeX.
struct Formula {
    QString latex;
    bool display;
};

// "@" is a variable and "#" a number; each template gives four formulas.
const char* const templates[] = {
    "\\frac{@}{#}",
    "\\frac{@^2 + 1}{@ - #}",
    "\\dfrac{d@}{dt} = -k@",
    "\\frac{1}{1 + e^{-@}}",
    "@ = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}",
    "\\sum_{i=1}^{n} @_i",
    "\\sum_{k=0}^{\\infty} \\frac{@^k}{k!} = e^@",
    "\\prod_{j=1}^{#} (1 + @_j)",
    "\\int_0^{#} @^2 \\, d@",
    "\\int_{-\\infty}^{\\infty} e^{-@^2} d@ = \\sqrt{\\pi}",
    "\\oint_C \\vec{F} \\cdot d\\vec{r}",
    "\\lim_{@ \\to 0} \\frac{\\sin @}{@} = 1",
    "\\lim_{n \\to \\infty} \\left(1 + \\frac{@}{n}\\right)^n",
    "\\sqrt{@^2 + #}",
    "\\sqrt[3]{@ + #}",
    "\\alpha + \\beta = \\gamma_@",
    "\\Delta @ = @_{#} - @_0",
    "\\theta = \\arctan\\frac{@}{#}",
    "\\sigma^2 = \\frac{1}{n}\\sum_{i=1}^n (@_i - \\mu)^2",
    "\\lambda_{max} \\ge \\|A@\\|",
    "\\begin{pmatrix} @ & # \\\\ 0 & 1 \\end{pmatrix}",
    "\\begin{bmatrix} 1 & 0 & @ \\\\ 0 & 1 & # \\\\ 0 & 0 & 1 \\end{bmatrix}",
    "\\det \\begin{vmatrix} a & b \\\\ c & @ \\end{vmatrix} = a@ - bc",
    "f(@) = \\begin{cases} @^2 & @ \\ge 0 \\\\ -@ & @ < 0 \\end{cases}",
    "\\begin{aligned} (@ + 1)^2 &= @^2 + 2@ + 1 \\\\ &\\ge 0 \\end{aligned}",
    "\\begin{aligned} a &= b + @ \\\\ c &= d - # \\\\ e &= f \\end{aligned}",
    "e^{i\\pi} + 1 = 0",
    "E = mc^2 + @",
    "a^2 + b^2 = @^2",
    "@_{n+1} = @_n + h f(t_n, @_n)",
    "\\nabla \\cdot \\mathbf{E} = \\frac{\\rho}{\\varepsilon_0}",
    "\\mathbb{R}^{#} \\to \\mathbb{R}",
    "\\forall @ \\in \\mathbb{N}, \\exists y > @",
    "P(A \\mid B) = \\frac{P(B \\mid A) P(A)}{P(B)}",
    "\\binom{n}{#} = \\frac{n!}{#!(n-#)!}",
    "\\hat{@} = \\bar{@} + \\tilde{\\epsilon}",
    "\\overline{@ + #} = \\overline{@} + #",
    "\\log_2 # + \\ln @",
    "\\cos^2 @ + \\sin^2 @ = 1",
    "O(n \\log n)",
    "\\left[ \\frac{\\partial f}{\\partial @} \\right]_{@=#}",
    "\\left\\{ @ \\mid @ > # \\right\\}",
    "@ \\equiv # \\pmod{7}",
    "\\|@\\|_2 = \\sqrt{\\sum_i @_i^2}",
    "\\max_{@} \\min_{y} f(@, y)",
    "\\text{if } @ > # \\text{ then } y = 1",
    "\\underbrace{1 + 1 + \\cdots + 1}_{#}",
    "\\mathrm{Var}(@) = \\mathbb{E}[@^2] - \\mathbb{E}[@]^2",
    "A^{-1} A = I_{#}",
    "\\vec{v} = (@, #, 0)^T",
};

// Expands the templates by pairing the variable and the number of the same position, not by
// crossing them: "\\frac{@}{#}" gives x/2, y/3, t/5 and z/10. The 50 templates make 200 formulas.
// A template without a placeholder gives the same text four times, and these repeats stay in the
// list. The result is the same on every call, so callers may ask again instead of sharing one
// list.
std::vector<Formula> formulas()
{
    const char* variables[] = {"x", "y", "t", "z"};
    const char* numbers[] = {"2", "3", "5", "10"};
    std::vector<Formula> list;
    int index = 0;
    for (const char* pattern : templates) {
        for (int v = 0; v < 4; ++v) {
            QString latex = QString::fromUtf8(pattern);
            latex.replace(QLatin1Char('@'), QLatin1String(variables[v]));
            latex.replace(QLatin1Char('#'), QLatin1String(numbers[v]));
            // The index runs on across templates. As 3 does not divide 4, the inline formula falls
            // on another variable from one template to the next: indices 0 and 3 of the first, 6
            // (t) of the second, 9 (y) of the third.
            list.push_back({latex, (index++ % 3) != 0}); // two in three are display formulas
        }
    }
    return list;
}

// Times are in microseconds and taken over formulas: each sample behind them is already one
// formula's median.
struct Summary {
    double median = 0, p95 = 0, slowest = 0;
    int accepted = 0;
    // Tells a side that was not measured from one whose figures are zero; `report` leaves out the
    // KaTeX counters while it is false.
    bool valid = false;
};

// Takes the times by value because it sorts them; callers move theirs in. The times of formulas a
// side did not accept are among them too, so `accepted` may be smaller than the number of samples.
Summary summarise(std::vector<double> microseconds, int accepted)
{
    Summary summary;
    if (microseconds.empty())
        return summary;
    std::sort(microseconds.begin(), microseconds.end());
    // Nearest rank, without interpolation. For 200 samples the median is index 0.5 * 199 + 0.5 =
    // 100, and the 95th percentile is 0.95 * 199 + 0.5 = 189.55, cut to index 189. The `min` keeps
    // the index inside the list.
    const auto at = [&](double q) {
        return microseconds[std::min(microseconds.size() - 1, size_t(q * (microseconds.size() - 1) + 0.5))];
    };
    summary.median = at(0.5);
    summary.p95 = at(0.95);
    summary.slowest = microseconds.back();
    summary.accepted = accepted;
    summary.valid = true;
    return summary;
}

// The median of repeated calls, in microseconds.
template <typename Work> double timeOne(Work&& work, int repeats)
{
    std::vector<double> samples;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in its sorted place. With an odd `repeats` (9 and 21 here)
    // that is the true median; `repeats` must be at least 1, or there is no element to return.
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Shared by the measurements and both benchmarks, so all rows use the same settings. It is
// initialised before `main` creates the QGuiApplication.
const LaTeXTypesetter typesetter{15, Qt::black, Qt::red, 1.5};

Summary measureOurs(bool draw)
{
    std::vector<double> times;
    int accepted = 0;
    for (const auto& formula : formulas()) {
        // This untimed call decides acceptance and also takes any one-time cost of the formula's
        // first rendering out of the samples.
        const auto rendered = typesetter.render(formula.latex, formula.display);
        accepted += rendered && !rendered->isError ? 1 : 0;
        times.push_back(timeOne(
            [&] {
                const auto result = typesetter.render(formula.latex, formula.display);
                // Drawing is inside the timed call, so with `draw` a sample covers layout and
                // picture together. A formula that gives no result is timed for its layout attempt
                // alone.
                if (draw && result)
                    benchmark::DoNotOptimize(result->image(2));
                benchmark::DoNotOptimize(result);
            },
            draw ? 9 : 21));
    }
    return summarise(std::move(times), accepted);
}

// Run as `node script katexFolder formulas.json`, hence argv[2] and argv[3]. Acceptance is tested
// once with throwOnError on; the timed calls turn it off, so a formula with a parse error is still
// timed. Five unmeasured calls come before the samples. Nanoseconds are divided by 1000 to match
// our microseconds, and the only output is one JSON object, which `measurePeer` parses.
constexpr const char* peerScript = R"JS(
'use strict';
const fs = require('fs');
const katex = require(process.argv[2]);
const items = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const repeats = 21;
let accepted = 0;
const times = [];
for (const item of items) {
    try {
        katex.renderToString(item.latex, { displayMode: item.display, throwOnError: true });
        ++accepted;
    } catch (error) {
    }
    const options = { displayMode: item.display, throwOnError: false };
    for (let i = 0; i < 5; ++i)
        katex.renderToString(item.latex, options);
    const samples = [];
    for (let i = 0; i < repeats; ++i) {
        const start = process.hrtime.bigint();
        katex.renderToString(item.latex, options);
        samples.push(Number(process.hrtime.bigint() - start) / 1000);
    }
    samples.sort((a, b) => a - b);
    times.push(samples[Math.floor(repeats / 2)]);
}
process.stdout.write(JSON.stringify({ accepted, times }));
)JS";

QString katexFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_KATEX_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return KelvoBench::sourceFolder() + QStringLiteral("/node_modules/katex");
}

Summary measurePeer()
{
    // Only the exact value "1" skips the peer. The empty Summary returned has `valid` false.
    if (qEnvironmentVariable("KELVO_SKIP_PEER") == u"1")
        return {};
    const QString folder = QDir::cleanPath(katexFolder());
    if (!QFileInfo::exists(folder + QStringLiteral("/package.json")))
        KelvoBench::fail(
            QStringLiteral("KaTeX not found at %1 (run scripts/setup.sh, or set KELVO_KATEX_DIR)").arg(folder));
    // Deletes the script and the input when it goes out of scope, so it has to outlive the node
    // process.
    QTemporaryDir temporary;
    QJsonArray items;
    for (const auto& formula : formulas())
        items.append(
            QJsonObject{{QStringLiteral("latex"), formula.latex}, {QStringLiteral("display"), formula.display}});
    QFile script(temporary.filePath(QStringLiteral("katex_peer.js")));
    QFile input(temporary.filePath(QStringLiteral("formulas.json")));
    if (!script.open(QIODevice::WriteOnly) || !input.open(QIODevice::WriteOnly))
        KelvoBench::fail(QStringLiteral("cannot write the KaTeX peer's files in %1").arg(temporary.path()));
    script.write(peerScript);
    // Closing flushes the buffered text; node must find both files complete when it starts.
    script.close();
    input.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    input.close();
    QProcess node;
    node.start(QStringLiteral("node"), {script.fileName(), folder, input.fileName()});
    // The limit is ten minutes. The wait also returns false when node could not be started, and a
    // crash is told apart from a non-zero exit code.
    if (!node.waitForFinished(600'000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        KelvoBench::fail(QStringLiteral("the KaTeX peer under node failed: %1")
                             .arg(QString::fromLocal8Bit(node.readAllStandardError())));
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    std::vector<double> times;
    for (const auto& value : result.value(QStringLiteral("times")).toArray())
        times.push_back(value.toDouble());
    // Output that is not the expected JSON parses to an empty object, so it ends up here as well.
    if (times.empty())
        KelvoBench::fail(QStringLiteral("the KaTeX peer gave no times"));
    return summarise(std::move(times), result.value(QStringLiteral("accepted")).toInt());
}

// Filled by the callback in `main` and read by `report`, so the callback has to run before the
// benchmarks do.
Summary ourLayout, ourLayoutAndDraw, peer;

// The counters come from the stored summaries, not from the benchmark's own loop, whose time
// covers the whole list.
void report(benchmark::State& state, const Summary& ours)
{
    state.counters["formulas"] = double(formulas().size());
    state.counters["median_us"] = ours.median;
    state.counters["p95_us"] = ours.p95;
    state.counters["slowest_us"] = ours.slowest;
    state.counters["accepted"] = ours.accepted;
    if (peer.valid) {
        state.counters["katex_median_us"] = peer.median;
        state.counters["katex_p95_us"] = peer.p95;
        state.counters["katex_slowest_us"] = peer.slowest;
        state.counters["katex_accepted"] = peer.accepted;
        // With KaTeX at 60 µs and ours at 20 µs this gives 3. Both rows divide the same KaTeX
        // median, so the drawing row sets our picture against its HTML string.
        state.counters["x_katex_median"] = peer.median / ours.median; // above 1: we are faster
    }
}

// One iteration typesets every formula once; the counters are per formula.
void BM_Layout(benchmark::State& state)
{
    // Built before the loop, so that expanding the templates is not timed. An iteration of 4 ms
    // over 200 formulas means 20 µs each on average.
    const auto list = formulas();
    for (auto _ : state)
        for (const auto& formula : list)
            benchmark::DoNotOptimize(typesetter.render(formula.latex, formula.display));
    report(state, ourLayout);
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_LayoutAndDraw(benchmark::State& state)
{
    const auto list = formulas();
    for (auto _ : state)
        for (const auto& formula : list)
            if (const auto rendered = typesetter.render(formula.latex, formula.display))
                benchmark::DoNotOptimize(rendered->image(2));
    report(state, ourLayoutAndDraw);
}
BENCHMARK(BM_LayoutAndDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QGuiApplication>(argc, argv, [] {
        // The peer goes first, so a missing KaTeX or node shows before our own formulas are
        // measured.
        peer = measurePeer();
        ourLayout = measureOurs(false);
        ourLayoutAndDraw = measureOurs(true);
    });
}
