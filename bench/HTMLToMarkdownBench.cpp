// Turning a 1 MB HTML page into Markdown, side by side with turndown under
// node on the same page.
//
// The page is made from the public corpus: the first megabyte of its Markdown
// (cut at a blank line) rendered to HTML by cmark-gfm with the table,
// strikethrough, autolink and tasklist extensions and raw HTML kept. The
// program writes the page to a temporary folder, runs bench/turndown/convert.mjs
// on it, then measures our converter. Rows:
//   BM_HTMLToMarkdown   our whole conversion (read, render, tidy); "peer_ms" is
//                       turndown's mean time and "x_peer" our speed as a
//                       multiple of turndown's.
//   BM_Turndown         turndown's mean time per conversion, as reported by node.
//   BM_HTMLRead         our reader alone, for reference.
//   BM_HTMLReadAdversarial/<kind>/<KB>
//                       the reader on hostile markup at 50 and 400 KB
//                       ("ns_per_byte" stays flat when reading is linear):
//                       0 "x<y " with no ">", 1 unclosed quotes, 2 unclosed
//                       blocks, items and cells, 3 nesting far past the
//                       limit, 4 attributes cut by "<" with one ">" at the end.
//   BM_HTMLToMarkdownBracketLabels/<shape>/<KB>
//                       a link label of brackets at 400 and 1,600 KB, the
//                       whole conversion ("ns_per_byte" stays flat when it is
//                       linear): 0 "[", 1 "]", 2 "[x](", 3 "[[a]] ", 4 "![`]`".
//
// HTMLToMarkdownBench --convert <list> converts each page of the list (lines
// "<page.html><TAB><output.md>"), prints the milliseconds the conversions
// took (reading and writing files left out; a first pass over the list warms
// the caches and is not counted) and exits;
// HTMLToMarkdownBench --read-back <list> parses each Markdown file of the list
// (one path a line) with Kelvo's own parser and prints one line per file:
// "headings list_items table_cells links code_blocks formulas highlights
// strikes", tab-separated. scripts/html-round-trip.py measures what
// conversion keeps of real pages with both.
//
// Environment: KELVO_SOURCE_DIR (the source tree, when not where CMake
// configured it), KELVO_SKIP_PEER=1 (measure ours only),
// KELVO_TURNDOWN_SECONDS (how long the peer measures, 2 by default).

#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Pasteboard/HTMLReader.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>

#include "Support/BenchCorpus.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

using KelvoBench::sourceFolder;

namespace {

constexpr qsizetype markdownLength = 1'000'000;

// At least a megabyte of corpus Markdown, ending at a paragraph break.
QString pageMarkdown()
{
    QString text = KelvoBench::corpusText(markdownLength);
    const qsizetype cut = text.indexOf(QLatin1String("\n\n"), markdownLength);
    if (cut >= 0)
        text.truncate(cut + 1);
    return text;
}

// The Markdown rendered by cmark-gfm; empty when it cannot run.
QString renderedPage(const QString& markdown)
{
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    if (cmark.isEmpty()) {
        std::fprintf(stderr, "cmark-gfm not found: install the Debian package cmark-gfm (scripts/setup.sh)\n");
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(cmark, {QStringLiteral("--unsafe"), QStringLiteral("-e"), QStringLiteral("table"),
                          QStringLiteral("-e"), QStringLiteral("strikethrough"), QStringLiteral("-e"),
                          QStringLiteral("autolink"), QStringLiteral("-e"), QStringLiteral("tasklist")});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cmark-gfm did not start\n");
        return {};
    }
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    // QProcess feeds the input and drains the output while it waits.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "cmark-gfm failed\n");
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Turndown's mean milliseconds per conversion of the page, or none.
std::optional<double> runPeer(const QString& pagePath)
{
    if (qEnvironmentVariableIntValue("KELVO_SKIP_PEER") == 1) {
        std::fprintf(stderr, "peer skipped: KELVO_SKIP_PEER=1\n");
        return std::nullopt;
    }
    const QString script = sourceFolder() + QStringLiteral("/bench/turndown/convert.mjs");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(script))
        KelvoBench::fail(QStringLiteral("node or %1 not found (KELVO_SKIP_PEER=1 measures ours alone)").arg(script));
    if (!QFileInfo::exists(sourceFolder() + QStringLiteral("/node_modules/turndown/package.json")))
        KelvoBench::fail(
            QStringLiteral("turndown is not in %1/node_modules (run scripts/setup.sh)").arg(sourceFolder()));
    QString seconds = qEnvironmentVariable("KELVO_TURNDOWN_SECONDS");
    if (seconds.isEmpty())
        seconds = QStringLiteral("2");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(node, {script, pagePath, seconds});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        KelvoBench::fail(QStringLiteral("the turndown peer failed"));
    // "<mean ms><TAB><conversions><TAB><Markdown length>"
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\t');
    bool ok = false;
    const double milliseconds = fields.value(0).toDouble(&ok);
    if (!ok || milliseconds <= 0)
        KelvoBench::fail(QStringLiteral("the turndown peer gave no time"));
    std::fprintf(stderr, "turndown: %.1f ms per conversion (%s runs, %s characters of Markdown)\n", milliseconds,
                 fields.value(1).constData(), fields.value(2).constData());
    return milliseconds;
}

struct Page {
    QString html;
    double megabytes = 0; // 10^6 bytes of UTF-8
    std::optional<double> peerMilliseconds;
};

const Page& page()
{
    static const Page built = [] {
        Page result;
        result.html = renderedPage(pageMarkdown());
        if (result.html.isEmpty())
            KelvoBench::fail(QStringLiteral("no page to convert: cmark-gfm is missing or failed"));
        const QByteArray bytes = result.html.toUtf8();
        result.megabytes = double(bytes.size()) / 1e6;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("page.html"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
            file.close();
            result.peerMilliseconds = runPeer(path);
        }
        return result;
    }();
    return built;
}

void setPageCounters(benchmark::State& state, const Page& source)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.megabytes * 1e6));
    state.counters["page_MB"] = source.megabytes;
}

void BM_HTMLToMarkdown(benchmark::State& state)
{
    const Page& source = page();
    if (source.html.isEmpty()) {
        state.SkipWithError("no page: cmark-gfm is missing or failed");
        return;
    }
    qsizetype length = 0;
    // Wall time of the conversions alone, for the ratio to turndown's mean.
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString markdown = MarkdownEngine::HTMLToMarkdownConverter::markdown(source.html);
        spent += std::chrono::steady_clock::now() - start;
        length = markdown.size();
        benchmark::DoNotOptimize(length);
    }
    setPageCounters(state, source);
    state.counters["markdown_chars"] = double(length);
    const double ourMilliseconds
        = std::chrono::duration<double, std::milli>(spent).count() / double(std::max<int64_t>(state.iterations(), 1));
    if (source.peerMilliseconds && ourMilliseconds > 0) {
        state.counters["peer_ms"] = *source.peerMilliseconds;
        state.counters["x_peer"] = *source.peerMilliseconds / ourMilliseconds; // how many times faster
    }
}
BENCHMARK(BM_HTMLToMarkdown)->Unit(benchmark::kMillisecond);

void BM_Turndown(benchmark::State& state)
{
    const Page& source = page();
    if (!source.peerMilliseconds) {
        state.SkipWithError("turndown not measured: node, the script or the package is missing");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*source.peerMilliseconds / 1000);
    setPageCounters(state, source);
}
BENCHMARK(BM_Turndown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HTMLRead(benchmark::State& state)
{
    const Page& source = page();
    if (source.html.isEmpty()) {
        state.SkipWithError("no page: cmark-gfm is missing or failed");
        return;
    }
    for (auto _ : state) {
        auto root = MarkdownEngine::HTMLReader::parse(source.html);
        benchmark::DoNotOptimize(root.get());
    }
    setPageCounters(state, source);
}
BENCHMARK(BM_HTMLRead)->Unit(benchmark::kMillisecond);

QString adversarialPage(int kind, qsizetype length)
{
    static const QString units[] = {
        QStringLiteral("x<y "),   QStringLiteral("<a x=\"v "), QStringLiteral("<div><p>a<li>b<dd>c<td>d<tr>"),
        QStringLiteral("<b><i>"), QStringLiteral("<a b "),
    };
    QString page;
    page.reserve(length + 16);
    while (page.size() < length)
        page += units[kind];
    if (kind == 4)
        page += QLatin1Char('>');
    return page;
}

void BM_HTMLReadAdversarial(benchmark::State& state)
{
    const QString page = adversarialPage(int(state.range(0)), state.range(1) * 1000);
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto root = MarkdownEngine::HTMLReader::parse(page);
        spent += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(root.get());
    }
    state.counters["ns_per_byte"] = std::chrono::duration<double, std::nano>(spent).count()
                                    / double(std::max<int64_t>(state.iterations(), 1)) / double(page.size());
}
BENCHMARK(BM_HTMLReadAdversarial)->ArgsProduct({{0, 1, 2, 3, 4}, {50, 400}})->Unit(benchmark::kMicrosecond);

// A link whose label is one long run of brackets, as in the paste that once
// took 9 s a megabyte; the whole conversion, so the label's escaping counts.
void BM_HTMLToMarkdownBracketLabels(benchmark::State& state)
{
    static const QString shapes[] = {QStringLiteral("["), QStringLiteral("]"), QStringLiteral("[x]("),
                                     QStringLiteral("[[a]] "), QStringLiteral("![`]`")};
    const QString& shape = shapes[state.range(0)];
    const QString page = QStringLiteral("<p>[<a href=\"u\"><b>") + shape.repeated(state.range(1) * 1000 / shape.size())
                         + QStringLiteral("</b></a> x <code>]</code></p>");
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MarkdownEngine::HTMLToMarkdownConverter::markdown(page).size());
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["ns_per_byte"] = std::chrono::duration<double, std::nano>(spent).count()
                                    / double(std::max<int64_t>(state.iterations(), 1)) / double(page.size());
}
BENCHMARK(BM_HTMLToMarkdownBracketLabels)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {400, 1600}})
    ->Unit(benchmark::kMillisecond);

// Pasted HTML arrives as UTF-8 or Latin-1; pages on disk do too.
QString readPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

std::optional<QList<QByteArray>> listLines(const char* listPath)
{
    QFile list(QString::fromLocal8Bit(listPath));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", listPath);
        return std::nullopt;
    }
    QList<QByteArray> lines = list.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

int convertPages(const char* listPath)
{
    const auto lines = listLines(listPath);
    if (!lines)
        return 1;
    QList<std::pair<QString, QString>> pages; // HTML, output path
    for (const QByteArray& line : *lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2)
            pages.append({readPage(QString::fromUtf8(fields[0])), QString::fromUtf8(fields[1])});
    }
    for (const auto& [html, path] : pages)
        benchmark::DoNotOptimize(MarkdownEngine::HTMLToMarkdownConverter::markdown(html).size());
    std::chrono::steady_clock::duration spent{};
    for (const auto& [html, path] : pages) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = MarkdownEngine::HTMLToMarkdownConverter::markdown(html);
        spent += std::chrono::steady_clock::now() - start;
        const QByteArray markdown = text.toUtf8();
        QFile output(path);
        if (!output.open(QIODevice::WriteOnly) || output.write(markdown) != markdown.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(spent).count());
    return 0;
}

// What Kelvo's own parser reads in a converted page.
int readBack(const char* listPath)
{
    using namespace MarkdownEngine;
    const auto lines = listLines(listPath);
    if (!lines)
        return 1;
    for (const QByteArray& line : *lines) {
        QFile file(QString::fromUtf8(line));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", line.constData());
            return 1;
        }
        const MarkdownDocument document = MarkdownDocument::parse(QString::fromUtf8(file.readAll()));
        long long headings = 0, items = 0, cells = 0, links = 0, code = 0, formulas = 0, highlights = 0, strikes = 0;
        document.forEachBlock([&](const MarkdownBlock& block) {
            const MarkdownBlockKind& kind = block.kind();
            headings += kind.isHeading();
            items += kind.is<MarkdownBlockKinds::ListItem>();
            code += kind.isFence();
            formulas += kind.is<MarkdownBlockKinds::LatexBlock>();
            if (const auto* table = kind.as<MarkdownBlockKinds::Table>())
                for (const auto& row : table->table.rows)
                    cells += row.size();
        });
        for (const MarkdownInline& span : document.inlines()) {
            links += span.kind.is<MarkdownInlineKinds::Link>();
            formulas += span.kind.is<MarkdownInlineKinds::Latex>();
            highlights += span.kind.is<MarkdownInlineKinds::Highlight>();
            strikes += span.kind.is<MarkdownInlineKinds::Strikethrough>();
        }
        std::printf("%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\n", headings, items, cells, links, code, formulas,
                    highlights, strikes);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--convert") == 0)
        return convertPages(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read-back") == 0)
        return readBack(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
