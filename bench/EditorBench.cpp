// Opening (scanning) a workspace of 10,000 notes in 1,000 folders, beside
// `find` listing the same notes, and 10,000 hits of the note-text cache.
// The workspace is KelvoBench::generatedWorkspace().
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Model/NoteTextCache.h>
#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

namespace {

QString workspaceFolder() { return KelvoBench::generatedWorkspace(); }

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
