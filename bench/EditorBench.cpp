// Opening (scanning) a workspace of 10,000 notes in 1,000 folders, beside
// `find` listing the same notes, and 10,000 hits of the note-text cache.
// The sidebar's tree build with a manual order for every folder and its
// filter on each keystroke, beside `find` pruning the same names.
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

QString workspaceFolder()
{
    return KelvoBench::generatedWorkspace();
}

Editor::WorkspaceNode scan()
{
    return Editor::WorkspaceTree::build(Platform::FileURL(workspaceFolder()));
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

// find's arguments that prune what the scan never shows: dot names and
// the ignored folder names.
QStringList prunedFind(const QStringList& match)
{
    QStringList arguments{workspaceFolder(), "(", "-name", ".*"};
    for (const QString& name : Editor::WorkspaceTree::ignoredNames())
        arguments << "-o"
                  << "-name" << name;
    arguments << ")"
              << "-prune"
              << "-o";
    return arguments + match + QStringList{"-print"};
}

qsizetype runFind(const QStringList& arguments)
{
    QProcess find;
    find.start(QStringLiteral("find"), arguments);
    find.waitForFinished(-1);
    return find.readAllStandardOutput().count('\n');
}

const QStringList noteMatch{"(", "-type", "d", "-o", "-iname", "*.md", ")"};

void FindListing(benchmark::State& state)
{
    qsizetype notes = 0;
    for (auto _ : state) {
        notes = runFind(prunedFind(noteMatch));
        benchmark::DoNotOptimize(notes);
    }
    state.counters["items"] = double(notes);
}
BENCHMARK(FindListing)->Unit(benchmark::kMillisecond);

// Every folder gets a manual list: its children in reverse order.
void reverseEveryFolder(const Editor::WorkspaceNode& node, const QString& key, Editor::WorkspaceOrder& order)
{
    QStringList names;
    for (const auto& child : node.children) {
        names.prepend(child.name());
        if (child.isDirectory)
            reverseEveryFolder(child, key.isEmpty() ? child.name() : key + u'/' + child.name(), order);
    }
    if (!names.isEmpty())
        order.folders.insert(key, names);
}

void TreeBuildManualOrder(benchmark::State& state)
{
    Editor::WorkspaceOrder order;
    reverseEveryFolder(scan(), QString(), order);
    qsizetype notes = 0;
    for (auto _ : state) {
        const auto tree = Editor::WorkspaceTree::build(Platform::FileURL(workspaceFolder()), 16, order);
        notes = tree.fileCount();
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = double(notes);
    state.counters["ordered folders"] = double(order.folders.size());
}
BENCHMARK(TreeBuildManualOrder)->Unit(benchmark::kMillisecond);

// Typing "react" into the sidebar's filter: one filter per keystroke.
const QStringList keystrokes{"r", "re", "rea", "reac", "react"};

void FilterPerKeystroke(benchmark::State& state)
{
    const auto tree = scan();
    qsizetype kept = 0;
    for (auto _ : state) {
        for (const QString& query : keystrokes) {
            const auto filtered = Editor::WorkspaceTree::filtered(tree, query);
            kept = filtered ? filtered->fileCount() : 0;
            benchmark::DoNotOptimize(kept);
        }
    }
    state.counters["notes kept"] = double(kept);
}
BENCHMARK(FilterPerKeystroke)->Unit(benchmark::kMillisecond);

void FindPerKeystroke(benchmark::State& state)
{
    qsizetype kept = 0;
    for (auto _ : state) {
        for (const QString& query : keystrokes) {
            kept = runFind(prunedFind({"-iname", u'*' + query + u'*'}));
            benchmark::DoNotOptimize(kept);
        }
    }
    state.counters["items kept"] = double(kept);
}
BENCHMARK(FindPerKeystroke)->Unit(benchmark::kMillisecond);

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
    state.counters["hits"]
        = benchmark::Counter(double(urls.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["notes"] = double(urls.size());
}
BENCHMARK(NoteTextCacheHits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The workspace is made (once per machine) before anything is timed, so a
    // first run does not count the generator in its first iteration.
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, [] { (void)workspaceFolder(); });
}
