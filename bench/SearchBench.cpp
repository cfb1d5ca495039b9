// The workspace search over about 50 MB of generated notes (13,000 notes by
// gen_workspace.py, in a temporary folder; KELVO_SEARCH_BENCH_WORKSPACE names
// one made beforehand), page cache warm, beside ripgrep on the same queries:
// once on one thread (-j1) and once with its own threads. Three queries, all
// on note texts: a rare literal and a typed expression without a cut, and a
// common term at the sidebar's limit of 400 hits. Without ripgrep or the
// generator the program fails.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Search/WorkspaceSearch.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

namespace {

using namespace Editor;

constexpr int generatedNotes = 13000; // about 50 MB

struct Query {
    const char* label;
    QString text;
    bool regularExpression;
    int limit;
};

const QList<Query>& queries()
{
    static const QList<Query> list = {
        {"RareLiteral", u"mutex"_qs, false, std::numeric_limits<int>::max()},
        {"CommonTerm400", u"the"_qs, false, 400},
        {"TypedExpression", u"[0-9]{4}-[0-9]{2}-[0-9]{2}"_qs, true, std::numeric_limits<int>::max()},
    };
    return list;
}

std::unique_ptr<QTemporaryDir> temporary;

QString workspaceFolder()
{
    static const QString folder = [] {
        const QString given = qEnvironmentVariable("KELVO_SEARCH_BENCH_WORKSPACE");
        if (!given.isEmpty())
            return given;
        temporary = std::make_unique<QTemporaryDir>();
        const QString generator = KelvoBench::corpusFolder() + u"/../gen_workspace.py"_qs;
        const QString made = temporary->path() + u"/workspace"_qs;
        const int exitCode
            = QProcess::execute(u"python3"_qs, {generator, KelvoBench::corpusFolder(), made, u"-n"_qs,
                                                QString::number(generatedNotes), u"--folders"_qs, u"1000"_qs});
        if (exitCode != 0)
            KelvoBench::fail(QStringLiteral("%1 failed (exit %2)").arg(generator).arg(exitCode));
        return made;
    }();
    return folder;
}

const QList<WorkspaceFile>& files()
{
    static const QList<WorkspaceFile> listed = [] {
        const Platform::FileURL root(workspaceFolder());
        QDirIterator it(workspaceFolder(), {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
        QList<WorkspaceFile> result;
        qint64 bytes = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            bytes += it.fileInfo().size();
            result.append(WorkspaceFile::make(Platform::FileURL(path), root));
        }
        fprintf(stderr, "workspace: %lld notes, %.1f MB\n", qlonglong(result.size()), double(bytes) / 1e6);
        return result;
    }();
    return listed;
}

void Search(benchmark::State& state)
{
    const Query& query = queries()[state.range(0)];
    WorkspaceSearchOptions options;
    options.scope = WorkspaceSearchScope::contents;
    options.regularExpression = query.regularExpression;
    WorkspaceSearch::Result result;
    for (auto _ : state)
        result = WorkspaceSearch::search(query.text, files(), {}, {}, options, query.limit, [] { return false; });
    state.SetLabel(query.label);
    state.counters["notes"] = double(result.files.size());
    state.counters["hits"] = result.hitCount;
}

// ripgrep, its output read through a pipe (it stops at the first match when
// writing to /dev/null).
void Ripgrep(benchmark::State& state)
{
    const Query& query = queries()[state.range(0)];
    const bool oneThread = state.range(1) == 1;
    QStringList arguments = {u"-i"_qs, u"-n"_qs};
    if (oneThread)
        arguments << u"-j1"_qs;
    if (!query.regularExpression)
        arguments << u"-F"_qs;
    arguments << u"-e"_qs << query.text << workspaceFolder();
    qsizetype lines = 0;
    for (auto _ : state) {
        QProcess rg;
        rg.start(u"rg"_qs, arguments);
        rg.waitForFinished(-1);
        lines = rg.readAllStandardOutput().count('\n');
    }
    state.SetLabel(std::string(query.label) + (oneThread ? " rg -j1" : " rg threads"));
    state.counters["lines"] = double(lines);
}

void registerAll()
{
    for (int index = 0; index < queries().size(); ++index) {
        benchmark::RegisterBenchmark("Search", Search)->Arg(index)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ripgrep", Ripgrep)->Args({index, 1})->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ripgrep", Ripgrep)->Args({index, 0})->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int status = KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, [] {
        KelvoBench::requireRipgrep();
        (void)files();
        // Warm the page cache before anything is timed.
        QProcess warm;
        warm.start(u"rg"_qs, {u"-c"_qs, u"-F"_qs, u"\u0001"_qs, workspaceFolder()});
        warm.waitForFinished(-1);
        registerAll();
    });
    temporary.reset();
    return status;
}
