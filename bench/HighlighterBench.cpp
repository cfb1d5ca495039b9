// Colouring about 1 MB of real code per dialect family, side by side with
// highlight.js 11 under node on the same files.
//
// The program gathers its samples from source files on this machine (C++
// headers, the Python library, JavaScript, shell scripts, JSON, HTML, CSS,
// patches, TeX), writes them to a temporary folder, runs
// bench/highlightjs_peer.js over that folder, then measures our highlighter.
// Two ways per family, on both sides: BM_Colour colours each file in a call of
// its own, as the editor colours one fenced block at a time; BM_ColourWhole
// colours the whole megabyte in one call. Each row carries the peer's MB/s
// and our speed as a multiple of it ("x_peer"). MB are 10^6 bytes of the
// sample (UTF-8) on both sides. BM_Scan is the scanner alone, for reference.
//
// Environment: KELVO_SOURCE_DIR (the source tree, when not where CMake
// configured it), KELVO_HIGHLIGHTJS_DIR (folder with highlight.min.js and
// languages/), KELVO_HIGHLIGHTER_SAMPLES (where samples are written),
// KELVO_SKIP_PEER=1 (measure ours only).

#include <Highlighter/DialectLoops.h>
#include <Highlighter/SyntaxHighlighter.h>
#include <Highlighter/SyntaxLanguageCatalog.h>

#include "Support/BenchCorpus.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

using KelvoBench::sourceFolder;

namespace {

constexpr qsizetype sampleBytes = 1'000'000;

struct Family {
    const char* name;
    const char* label;        // our fence label
    const char* peerLanguage; // highlight.js language
    QStringList roots;
    QStringList patterns;
};

struct Sample {
    QString name;
    QString label;
    QString peerLanguage;
    QString path;
    QString text;
    QStringList pieces; // one per file
    qsizetype bytes = 0;
    int files = 0;
    int repeats = 1;
};

const QList<Family>& families()
{
    static const QList<Family> list = {
        {"cpp", "cpp", "cpp", {"/usr/include/c++/12/bits"}, {"*.h", "*.tcc"}},
        {"python", "python", "python", {"/usr/lib/python3.11"}, {"*.py"}},
        {"javascript", "javascript", "javascript", {"/usr/share/javascript", "/usr/share/nodejs"}, {"*.js"}},
        {"shell", "shell", "bash", {"/usr/share", "/usr/lib/git-core"}, {"*.sh"}},
        {"json", "json", "json", {"/usr/share"}, {"*.json"}},
        {"html", "html", "xml", {"/usr/share/doc"}, {"*.html"}},
        {"css", "css", "css", {"/usr/share"}, {"*.css"}},
        {"diff",
         "diff",
         "diff",
         {"/usr/share", "/usr/lib/google-cloud-sdk", "/root/.pyenv/plugins"},
         {"*.diff", "*.patch"}},
        {"latex",
         "latex",
         "latex",
         {"/usr/share/texmf", "/usr/lib/google-cloud-sdk", "/root/.pyenv/versions"},
         {"*.tex", "*.sty"}},
    };
    return list;
}

QString samplesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_HIGHLIGHTER_SAMPLES");
    return fromEnvironment.isEmpty() ? QDir::tempPath() + QStringLiteral("/kelvo-highlighter-samples")
                                     : fromEnvironment;
}

// Whole files, sorted by path, until about sampleBytes; a family with less
// real code on this machine is repeated up to the size.
std::optional<Sample> gather(const Family& family)
{
    QStringList paths;
    for (const QString& root : family.roots) {
        QDirIterator it(root, family.patterns, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QStringLiteral(".min.")))
                paths.append(path);
        }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    QList<QByteArray> contents;
    qsizetype total = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.size() > sampleBytes || !file.open(QIODevice::ReadOnly))
            continue;
        QByteArray content = file.readAll();
        if (content.isEmpty() || content.contains('\0'))
            continue;
        if (!content.endsWith('\n'))
            content += '\n';
        total += content.size();
        contents.append(content);
        if (total >= sampleBytes)
            break;
    }
    if (contents.isEmpty())
        return std::nullopt;
    const int files = int(contents.size());
    int repeats = 1;
    while (total * repeats < sampleBytes)
        ++repeats;

    // The pieces' byte lengths, one a line, so that the peer cuts the same pieces.
    QByteArray bytes;
    QByteArray lengths;
    Sample sample;
    for (int round = 0; round < repeats; ++round) {
        for (const QByteArray& content : contents) {
            bytes += content;
            lengths += QByteArray::number(content.size()) + '\n';
            sample.pieces.append(QString::fromUtf8(content));
        }
    }

    sample.name = QString::fromLatin1(family.name);
    sample.label = QString::fromLatin1(family.label);
    sample.peerLanguage = QString::fromLatin1(family.peerLanguage);
    sample.path = samplesFolder() + QLatin1Char('/') + sample.name + QStringLiteral(".txt");
    sample.text = QString::fromUtf8(bytes);
    sample.bytes = bytes.size();
    sample.files = files;
    sample.repeats = repeats;
    QFile out(sample.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    out.write(bytes);
    QFile lengthsFile(samplesFolder() + QLatin1Char('/') + sample.name + QStringLiteral(".lengths"));
    if (!lengthsFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    lengthsFile.write(lengths);
    return sample;
}

struct PeerRates {
    double pieces = 0; // MB/s colouring file by file
    double whole = 0;  // MB/s colouring the sample in one call
};

// Runs the node peer over the written samples.
std::map<QString, PeerRates> runPeer(const std::vector<Sample>& samples)
{
    std::map<QString, PeerRates> rates;
    if (qEnvironmentVariableIntValue("KELVO_SKIP_PEER"))
        return rates;
    const QString script = sourceFolder() + QStringLiteral("/bench/highlightjs_peer.js");
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(script))
        KelvoBench::fail(QStringLiteral("node or %1 not found (KELVO_SKIP_PEER=1 measures ours alone)").arg(script));
    QString manifest;
    for (const Sample& sample : samples)
        manifest += sample.name + QLatin1Char('\t') + sample.peerLanguage + QLatin1Char('\t') + sample.path
                    + QLatin1Char('\n');
    const QString manifestPath = samplesFolder() + QStringLiteral("/manifest.tsv");
    QFile file(manifestPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return rates;
    file.write(manifest.toUtf8());
    file.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(node, {script, manifestPath});
    if (!process.waitForFinished(15 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        KelvoBench::fail(QStringLiteral("the highlight.js peer failed"));
    // Lines of "family<TAB>MB/s file by file<TAB>MB/s in one call".
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() == 3) {
            const PeerRates peerRates{fields[1].toDouble(), fields[2].toDouble()};
            std::fprintf(stderr, "highlight.js %-11s %8.2f MB/s file by file, %8.2f MB/s in one call\n",
                         fields[0].constData(), peerRates.pieces, peerRates.whole);
            rates[QString::fromUtf8(fields[0])] = peerRates;
        }
    }
    return rates;
}

void setRates(benchmark::State& state, const Sample& sample, std::optional<double> peerRate)
{
    const double megabytes = double(sample.bytes) * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsRate);
    if (peerRate && *peerRate > 0) {
        state.counters["peer_MB/s"] = *peerRate;
        // Our rate over the peer's: (MB / peer rate) / our elapsed seconds.
        state.counters["x_peer"] = benchmark::Counter(megabytes / *peerRate, benchmark::Counter::kIsRate);
    }
}

Highlighter::SyntaxHighlighter makeHighlighter()
{
    return Highlighter::SyntaxHighlighter(Highlighter::SyntaxPalette::light(),
                                          QFont(QStringLiteral("DejaVu Sans Mono"), 12), 4);
}

void colourPieces(benchmark::State& state, const Sample& sample, std::optional<double> peerRate)
{
    const Highlighter::SyntaxHighlighter highlighter = makeHighlighter();
    const std::optional<QString> label = sample.label;
    for (auto _ : state) {
        for (const QString& piece : sample.pieces) {
            auto result = highlighter.attributedCode(piece, label);
            benchmark::DoNotOptimize(result);
        }
    }
    setRates(state, sample, peerRate);
}

void colourWhole(benchmark::State& state, const Sample& sample, std::optional<double> peerRate)
{
    const Highlighter::SyntaxHighlighter highlighter = makeHighlighter();
    const std::optional<QString> label = sample.label;
    for (auto _ : state) {
        auto result = highlighter.attributedCode(sample.text, label);
        benchmark::DoNotOptimize(result);
    }
    setRates(state, sample, peerRate);
}

// The scanner alone, without building the attributed result.
void scanSample(benchmark::State& state, const Sample& sample)
{
    const Highlighter::SyntaxLanguage& language = Highlighter::SyntaxLanguageCatalog::language(sample.label);
    for (auto _ : state) {
        auto tokens = Highlighter::scanTokens(sample.text, language);
        benchmark::DoNotOptimize(tokens);
    }
    setRates(state, sample, std::nullopt);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QFont wants a GUI application
    benchmark::Initialize(&argc, argv);

    QDir().mkpath(samplesFolder());
    static std::vector<Sample> samples;
    for (const Family& family : families()) {
        if (std::optional<Sample> sample = gather(family)) {
            std::fprintf(stderr, "sample %-11s %8lld bytes from %d files%s\n", family.name,
                         static_cast<long long>(sample->bytes), sample->files,
                         sample->repeats > 1 ? qPrintable(QStringLiteral(", repeated %1 times").arg(sample->repeats))
                                             : "");
            samples.push_back(std::move(*sample));
        } else {
            std::fprintf(stderr, "sample %-11s not found on this machine\n", family.name);
        }
    }
    static std::map<QString, PeerRates> peer = runPeer(samples);

    for (const Sample& sample : samples) {
        std::optional<double> peerPieces;
        std::optional<double> peerWhole;
        if (const auto found = peer.find(sample.name); found != peer.end()) {
            peerPieces = found->second.pieces;
            peerWhole = found->second.whole;
        }
        const std::string name = sample.name.toStdString();
        benchmark::RegisterBenchmark(("BM_Colour/" + name).c_str(), [&sample, peerPieces](benchmark::State& state) {
            colourPieces(state, sample, peerPieces);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ColourWhole/" + name).c_str(), [&sample, peerWhole](benchmark::State& state) {
            colourWhole(state, sample, peerWhole);
        })->Unit(benchmark::kMillisecond);
    }
    for (const Sample& sample : samples) {
        benchmark::RegisterBenchmark(("BM_Scan/" + sample.name.toStdString()).c_str(), [&sample](
                                                                                           benchmark::State& state) {
            scanSample(state, sample);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
