// highlight.js in the application's JavaScript engines against node: µs per
// HighlightJSEngine::html call on 2 KB and 50 KB samples, the application's
// engine (SpiderMonkey) side by side with node in one run. Before timing, each engine's markup is compared with node's
// for a sample of every registered language (the engine tests' fixtures), and the count of exact matches is printed.
//
// KELVO_SKIP_PEER=1 measures our engines alone.

#include "Support/BenchMain.h"

#include <Editor/Rendering/HighlightJSEngine.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <map>

namespace {

using Engine = Platform::JSContext::Engine;

QString samplesFolder()
{
    return QStringLiteral(KELVO_SOURCE_DIR "/Tests/Editor/Rendering/Fixtures/HighlightSamples");
}

// A file that can't be opened reads as an empty string, the same as an empty file, so callers get
// no separate failure.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One timed input, held twice: text goes to our engine in memory, while path names the copy on
// disk that node reads. The file name of path is also the key under which node's timing is looked
// up.
struct Sample {
    QString name;
    QString language;
    QString text;
    QString path;
};

// A fixture repeated line by line up to the size.
Sample makeSample(const QString& language, qsizetype bytes, const QString& folder)
{
    // The split gives at least one element even for empty text, so the modulo below never divides
    // by zero.
    const QStringList lines = readText(samplesFolder() + u'/' + language + u".txt"_qs).split(u'\n');
    QString text;
    // The size is measured in UTF-8 bytes, not UTF-16 units, and is checked before each whole
    // line. The text therefore ends on a line break and passes the target by less than one line.
    for (qsizetype index = 0; text.toUtf8().size() < bytes; ++index)
        text += lines[index % lines.size()] + u'\n';
    // The two names differ: for cpp at 2000 bytes the name is "cpp-2KB" and the file is
    // "cpp-2000.txt".
    Sample sample{language + u'-' + QString::number(bytes / 1000) + u"KB"_qs, language, text,
                  folder + u'/' + language + u'-' + QString::number(bytes) + u".txt"_qs};
    QFile out(sample.path);
    if (out.open(QIODevice::WriteOnly))
        out.write(text.toUtf8());
    return sample;
}

Editor::HighlightJSEngine& engine(Engine)
{
    // SpiderMonkey allows one context per thread: the shared instance.
    return Editor::HighlightJSEngine::shared();
}

void compareWithNode(Engine kind)
{
    Editor::HighlightJSEngine& candidate = engine(kind);
    const QString name = Platform::JSContext::name(kind);
    if (!candidate.isAvailable()) {
        std::fprintf(stderr, "%-12s does not load the unpatched script\n", qPrintable(name));
        return;
    }
    int matches = 0;
    QStringList differing;
    const QStringList samples = QDir(samplesFolder()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& file : samples) {
        // Dropping ".txt" leaves the language name, which also finds the expected markup beside
        // it: "cpp.txt" pairs with "cpp.html". Samples starting with "auto-" pass no language, so
        // the engine has to guess it.
        const QString sample = file.chopped(4);
        const std::optional<QString> language
            = sample.startsWith(u"auto-") ? std::nullopt : std::optional<QString>(sample);
        if (candidate.html(readText(samplesFolder() + u'/' + file), language).value_or(QString())
            == readText(samplesFolder() + u'/' + sample + u".html"_qs))
            ++matches;
        else
            differing << sample;
    }
    std::fprintf(stderr, "%-12s markup equal to node's: %d of %lld samples%s%s\n", qPrintable(name), matches,
                 qlonglong(samples.size()), differing.isEmpty() ? "" : "; differs: ", qPrintable(differing.join(u' ')));
}

// Answers node's microseconds per call by sample file name. The map is empty when the peer is
// skipped; a missing node or a failed run ends the whole program instead.
std::map<QString, double> runPeer(const std::vector<Sample>& samples)
{
    std::map<QString, double> microseconds;
    if (qEnvironmentVariableIntValue("KELVO_SKIP_PEER"))
        return microseconds;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::fprintf(stderr, "node not found; KELVO_SKIP_PEER=1 measures ours alone\n");
        std::exit(1);
    }
    QStringList arguments{QStringLiteral(KELVO_SOURCE_DIR "/bench/highlightjs_timing.js")};
    // Node receives the script followed by language and path pairs, two arguments for each sample.
    for (const Sample& sample : samples)
        arguments << sample.language << sample.path;
    QProcess process;
    // Node's error output goes straight to ours, leaving only the result lines on standard output
    // to be parsed.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(node, arguments);
    if (!process.waitForFinished(10 * 60 * 1000) || process.exitCode() != 0) {
        std::fprintf(stderr, "the node peer failed\n");
        std::exit(1);
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // A result line is a name, a tab and a number. Anything else, such as the empty piece
        // after the last line break, is passed over.
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() == 2)
            microseconds[QString::fromUtf8(fields[0])] = fields[1].toDouble();
    }
    return microseconds;
}

void highlight(benchmark::State& state, Engine kind, const Sample& sample, double peerMicroseconds)
{
    Editor::HighlightJSEngine& candidate = engine(kind);
    if (!candidate.isAvailable()) {
        state.SkipWithError("the engine does not load the unpatched script");
        return;
    }
    // Twenty untimed calls come first, so that one-time work on this language stays out of the
    // measured loop.
    for (int warm = 0; warm < 20; ++warm)
        benchmark::DoNotOptimize(candidate.html(sample.text, sample.language));
    for (auto _ : state) {
        auto markup = candidate.html(sample.text, sample.language);
        benchmark::DoNotOptimize(markup);
    }
    // Zero means node gave no timing, and both counters are left out. Otherwise the rate divides
    // node's total time by ours and the inversion turns it over: 1000 iterations at 500 µs are 0.5
    // s for node, so 0.8 s of ours shows as 1.6.
    if (peerMicroseconds > 0) {
        state.counters["node_us"] = peerMicroseconds;
        // Our time over node's: below 2 is the aim.
        state.counters["x_node"] = benchmark::Counter(double(state.iterations()) * peerMicroseconds / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

} // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir folder;
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] {
        // Static because the registered benchmarks keep references to its elements after this
        // function returns. The vector must be filled before the registration loop, since growing
        // it later could move them.
        static std::vector<Sample> samples;
        for (const char* language : {"cpp", "html"})
            for (qsizetype bytes : {2000, 50000})
                samples.push_back(makeSample(QString::fromLatin1(language), bytes, folder.path()));
        for (Engine kind : {Engine::spiderMonkey})
            compareWithNode(kind);
        // Node runs to its end here, before our benchmarks are registered, so the two never
        // compete for the processor while timing.
        static std::map<QString, double> peer = runPeer(samples);
        for (const Sample& sample : samples) {
            const double node
                = peer.count(QFileInfo(sample.path).fileName()) ? peer[QFileInfo(sample.path).fileName()] : 0;
            if (node > 0)
                std::fprintf(stderr, "node         %-10s %10.1f us per call\n", qPrintable(sample.name), node);
            for (Engine kind : {Engine::spiderMonkey})
                benchmark::RegisterBenchmark(
                    qPrintable(u"HighlightJS/"_qs + Platform::JSContext::name(kind) + u'/' + sample.name),
                    [kind, &sample, node](benchmark::State& state) { highlight(state, kind, sample, node); })
                    ->Unit(benchmark::kMicrosecond);
        }
    });
}
