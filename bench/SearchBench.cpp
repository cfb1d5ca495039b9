// The workspace search over about 50 MB of generated notes (13,000 notes by
// gen_workspace.py, in the temporary folder and kept for the next run; KELVO_SEARCH_BENCH_WORKSPACE names
// one made beforehand), page cache warm, beside ripgrep on the same queries:
// once on one thread (-j1) and once with its own threads. Three queries, all
// on note texts and all without a cut, so that both sides read everything:
// a rare literal, a common term and a typed expression. The common term at
// the sidebar's limit of 400 hits is timed too, without a peer (ripgrep has
// no such cut).
//
// The folder's scans (search, backlinks and mentions, the graph, tags) of a
// folder of two notes, each run in a fresh process, with and without a
// sparse 1 GB ".md" beside them: the note over the size bound costs a stat.
// Aim: under 1 s and 100 MB more than the folder without it. The same scans
// over 20,000 generated notes (KELVO_SCANS_BENCH_WORKSPACE names a folder
// made beforehand) show what a large folder costs.
// Without ripgrep or the generator the program fails.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Graph/GraphBuilder.h>
#include <Editor/Links/Backlinks.h>
#include <Editor/Search/WorkspaceSearch.h>
#include <Editor/Tags/TagIndex.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

namespace {

using namespace Editor;

constexpr int generatedNotes = 13000; // about 50 MB
constexpr int largeFolderNotes = 20000;

struct Query {
    const char* label;
    QString text;
    bool regularExpression;
    int limit;
    bool ripgrepPeer; // equal work: both read every note
};

const QList<Query>& queries()
{
    constexpr int everything = std::numeric_limits<int>::max();
    static const QList<Query> list = {
        {"RareLiteral", u"mutex"_qs, false, everything, true},
        {"CommonTerm", u"the"_qs, false, everything, true},
        {"CommonTerm400", u"the"_qs, false, 400, false},
        {"TypedExpression", u"[0-9]{4}-[0-9]{2}-[0-9]{2}"_qs, true, everything, true},
    };
    return list;
}

QString workspaceFolder()
{
    static const QString folder = KelvoBench::generatedWorkspace(generatedNotes, "KELVO_SEARCH_BENCH_WORKSPACE");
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

constexpr char hugeNoteScansArgument[] = "--folder-scans";

// The scans, timed; milliseconds, the peak resident kilobytes, what was found
// and the heap's bytes in use and kept free at the end on standard output
// (memory the heap keeps free in holes between live blocks is resident
// without being used).
int scanFolder(const QList<WorkspaceFile>& notes, const WorkspaceFile& linked)
{
    QElapsedTimer timer;
    timer.start();
    WorkspaceSearchOptions options;
    options.scope = WorkspaceSearchScope::contents;
    const auto found = WorkspaceSearch::search(u"plan"_qs, notes, {}, {}, options, 400, [] { return false; });
    const auto backlinks = WikiLinks::backlinks(linked, notes);
    const auto mentions = WikiLinks::unlinkedMentions(linked, notes, {}, true);
    GraphSources sources;
    sources.files = notes;
    const auto graph = GraphBuilder().data(sources);
    QList<TagIndex::Scan> scans;
    for (const WorkspaceFile& note : notes)
        scans.append(TagIndex::Scan{note, std::nullopt});
    const auto tags = TagIndex::scan(scans, {});
    const qint64 elapsed = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const struct mallinfo2 heap = mallinfo2();
    printf("%lld %ld %lld %lld %lld %zu %zu\n", elapsed, usage.ru_maxrss, qlonglong(found.files.size()),
           qlonglong(backlinks.size() + mentions.size()), qlonglong(graph.edges.size() + tags.entries.size()),
           heap.uordblks + heap.hblkhd, heap.fordblks);
    return 0;
}

// In a fresh process: the folder's scans over two notes and, with `huge`, a
// sparse 1 GB note.
int folderScans(bool huge)
{
    QTemporaryDir folder;
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(bytes);
        return true;
    };
    put(u"Plan.md"_qs, "# Plan\n\nThe plan, see [[Goals]] #plans\n");
    put(u"Goals.md"_qs, "# Goals\n\nWhat the plan is for. #plans\n");
    if (huge) {
        QFile file(folder.filePath(u"huge.md"_qs));
        if (!file.open(QIODevice::WriteOnly) || file.write("# Huge\n\nThe plan [[Goals]] #plans\n") < 0
            || !file.resize(qint64(1) << 30))
            return 1;
    }
    const Platform::FileURL root(folder.path());
    QList<WorkspaceFile> notes;
    for (const QString& name : QDir(folder.path()).entryList({u"*.md"_qs}, QDir::Files, QDir::Name))
        notes.append(WorkspaceFile::make(root.appending(name), root));
    return scanFolder(notes, WorkspaceFile::make(root.appending(u"Goals.md"_qs), root));
}

// Made once, and only when its row runs.
QString largeFolder()
{
    static const QString folder = KelvoBench::generatedWorkspace(largeFolderNotes, "KELVO_SCANS_BENCH_WORKSPACE");
    return folder;
}

// In a fresh process: the folder's scans over every note under `large`;
// backlinks and mentions are those of its first note.
int largeFolderScans(const QString& large)
{
    const Platform::FileURL root(large);
    QList<WorkspaceFile> notes;
    QDirIterator it(large, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        notes.append(WorkspaceFile::make(Platform::FileURL(it.next()), root));
    if (notes.isEmpty())
        return 1;
    std::sort(notes.begin(), notes.end(),
              [](const WorkspaceFile& a, const WorkspaceFile& b) { return a.url.path() < b.url.path(); });
    return scanFolder(notes, notes.first());
}

// 0: two notes; 1: two notes and a 1 GB one; 2: the large folder.
void FolderScans(benchmark::State& state)
{
    const int kind = int(state.range(0));
    QStringList arguments = {QString::fromLatin1(hugeNoteScansArgument), QString::number(kind)};
    if (kind == 2)
        arguments << largeFolder();
    QList<QByteArray> fields;
    double kilobytes = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            KelvoBench::fail(QStringLiteral("the folder scans' process failed"));
        fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 7)
            KelvoBench::fail(QStringLiteral("the folder scans' process said nothing"));
        state.SetIterationTime(fields[0].toDouble() / 1000);
        kilobytes = std::max(kilobytes, fields[1].toDouble());
    }
    static const char* const labels[] = {"two notes", "two notes and a 1 GB note", "20,000 generated notes"};
    state.SetLabel(labels[kind]);
    state.counters["peak resident MB"] = kilobytes / 1024;
    state.counters["search notes"] = fields[2].toDouble();
    state.counters["backlinks and mentions"] = fields[3].toDouble();
    state.counters["edges and tags"] = fields[4].toDouble();
    state.counters["heap used MB"] = fields[5].toDouble() / (1024 * 1024);
    state.counters["heap free MB"] = fields[6].toDouble() / (1024 * 1024);
}

void registerAll()
{
    for (int index = 0; index < queries().size(); ++index) {
        benchmark::RegisterBenchmark("Search", Search)->Arg(index)->Unit(benchmark::kMillisecond);
        if (!queries()[index].ripgrepPeer)
            continue;
        benchmark::RegisterBenchmark("Ripgrep", Ripgrep)->Args({index, 1})->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ripgrep", Ripgrep)->Args({index, 0})->Unit(benchmark::kMillisecond);
    }
    for (const int kind : {0, 1, 2})
        benchmark::RegisterBenchmark("FolderScans", FolderScans)
            ->Arg(kind)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], hugeNoteScansArgument) == 0) {
        QCoreApplication application(argc, argv);
        if (argc == 4 && qstrcmp(argv[2], "2") == 0)
            return largeFolderScans(QString::fromLocal8Bit(argv[3]));
        return folderScans(qstrcmp(argv[2], "1") == 0);
    }
    const int status = KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, [] {
        KelvoBench::requireRipgrep();
        (void)files();
        // Warm the page cache before anything is timed.
        QProcess warm;
        warm.start(u"rg"_qs, {u"-c"_qs, u"-F"_qs, u"\u0001"_qs, workspaceFolder()});
        warm.waitForFinished(-1);
        registerAll();
    });
    return status;
}
