// Opening (scanning) a workspace of 10,000 notes in 1,000 folders, beside
// `find` listing the same notes, and 10,000 hits of the note-text cache.
// The workspace is made by gen_workspace.py beside the corpus folder; set
// KELVO_BENCH_WORKSPACE to use one made beforehand. A workspace that cannot be
// made, or holds another number of notes, fails the program.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Model/NoteTextCache.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int workspaceNotes = 10000;

qsizetype countNotes(const QString& folder)
{
    qsizetype notes = 0;
    QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++notes;
    }
    return notes;
}

QString workspaceFolder()
{
    static const QString folder = [] {
        const QString given = qEnvironmentVariable("KELVO_BENCH_WORKSPACE");
        if (!given.isEmpty()) {
            if (countNotes(given) == 0)
                KelvoBench::fail(QStringLiteral("no notes in KELVO_BENCH_WORKSPACE (%1)").arg(given));
            return given;
        }
        const QString made = QDir::tempPath() + QStringLiteral("/kelvo-bench-workspace-10000");
        if (QFileInfo::exists(made) && countNotes(made) == workspaceNotes)
            return made;
        // Made beside its final place and moved there whole, so that an
        // interrupted run never leaves a partial workspace to be measured.
        const QString generator = KelvoBench::corpusFolder() + QStringLiteral("/../gen_workspace.py");
        if (!QFileInfo::exists(generator))
            KelvoBench::fail(QStringLiteral("the workspace generator %1 is missing").arg(generator));
        const QString partial = made + QStringLiteral(".partial");
        QDir(partial).removeRecursively();
        QDir(made).removeRecursively();
        const int exitCode = QProcess::execute(QStringLiteral("python3"),
                                               {generator, KelvoBench::corpusFolder(), partial, "-n",
                                                QString::number(workspaceNotes), "--folders", "1000"});
        if (exitCode != 0)
            KelvoBench::fail(QStringLiteral("%1 failed (exit %2)").arg(generator).arg(exitCode));
        if (const qsizetype notes = countNotes(partial); notes != workspaceNotes)
            KelvoBench::fail(QStringLiteral("the generator made %1 notes, not %2").arg(notes).arg(workspaceNotes));
        if (!QDir().rename(partial, made))
            KelvoBench::fail(QStringLiteral("cannot move %1 to %2").arg(partial, made));
        return made;
    }();
    return folder;
}

Editor::WorkspaceNode scan()
{
    QSet<QString> visited;
    return Editor::WorkspaceTree::node(Platform::FileURL(workspaceFolder()), 0, Editor::WorkspaceTree::defaultMaxDepth, visited,
                                       {}, QString());
}

void ScanWorkspace(benchmark::State& state)
{
    qsizetype notes = 0;
    for (auto _ : state) {
        const auto tree = scan();
        notes = Editor::WorkspaceTree::files(tree).size();
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = double(notes);
}
BENCHMARK(ScanWorkspace)->Unit(benchmark::kMillisecond);

void FindListing(benchmark::State& state)
{
    qsizetype notes = 0;
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {workspaceFolder(), "-name", ".*", "-prune", "-o", "-name", "*.md", "-print"});
        find.waitForFinished(-1);
        notes = find.readAllStandardOutput().count('\n');
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = double(notes);
}
BENCHMARK(FindListing)->Unit(benchmark::kMillisecond);

void NoteTextCacheHits(benchmark::State& state)
{
    QList<Platform::FileURL> urls;
    for (const auto& file : Editor::WorkspaceTree::files(scan()))
        urls.append(file.url);
    Editor::NoteTextCache cache;
    for (const auto& url : urls)
        cache.text(url);
    qsizetype characters = 0;
    for (auto _ : state) {
        for (const auto& url : urls)
            characters += cache.text(url)->size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["hits"] = benchmark::Counter(double(urls.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["notes"] = double(urls.size());
}
BENCHMARK(NoteTextCacheHits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv);
}
