// Backlinks and unlinked mentions of the busiest hub note of a 10,000-note
// workspace, and link-maintenance preparation for renaming it (a first pass
// that reads every note, and a second that reads nothing), beside ripgrep
// counting "[[<hub>" in the same files. Texts are warm in the note-text
// cache, as in the running application. The workspace is
// KelvoBench::generatedWorkspace(); without ripgrep the program fails. And
// the rewrite of one long note dense with links to a renamed note.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Links/Backlinks.h>
#include <Editor/Links/LinkMaintenanceWorker.h>
#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace Editor;

QString workspaceFolder()
{
    return KelvoBench::generatedWorkspace();
}

struct Workspace {
    QList<WorkspaceFile> files;
    WorkspaceFile hub;
    int linkingNotes = 0;
};

const Workspace& workspace()
{
    static const Workspace made = [] {
        Workspace result;
        const Platform::FileURL root(workspaceFolder());
        QDirIterator it(workspaceFolder(), {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        QHash<QString, int> linkedBy; // name key -> notes linking to it
        for (const QString& path : paths) {
            result.files.append(WorkspaceFile::make(Platform::FileURL(path), root));
            const auto text = NoteTextCache::shared().text(Platform::FileURL(path)); // warms the cache
            if (!text)
                continue;
            QSet<QString> keys;
            for (const QString& name : WikiLinks::names(*text))
                keys.insert(WikiLinks::comparisonKey(name));
            for (const QString& key : keys)
                ++linkedBy[key];
        }
        const WikiLinks::Resolver resolver(result.files);
        for (auto entry = linkedBy.cbegin(); entry != linkedBy.cend(); ++entry) {
            if (entry.value() <= result.linkingNotes)
                continue;
            if (const auto file = resolver.resolve(entry.key())) {
                result.hub = *file;
                result.linkingNotes = entry.value();
            }
        }
        if (result.linkingNotes == 0)
            KelvoBench::fail(QStringLiteral("no note of %1 is linked to").arg(workspaceFolder()));
        return result;
    }();
    return made;
}

void Backlinks(benchmark::State& state)
{
    const Workspace& w = workspace();
    qsizetype hits = 0, notes = 0;
    for (auto _ : state) {
        const auto results = WikiLinks::backlinks(w.hub, w.files);
        notes = results.size();
        hits = 0;
        for (const auto& result : results)
            hits += result.hits.size();
    }
    state.counters["notes"] = double(notes);
    state.counters["hits"] = double(hits);
}
BENCHMARK(Backlinks)->Unit(benchmark::kMillisecond);

void UnlinkedMentions(benchmark::State& state)
{
    const Workspace& w = workspace();
    qsizetype hits = 0, notes = 0;
    for (auto _ : state) {
        const auto results = WikiLinks::unlinkedMentions(w.hub, w.files, {}, true);
        notes = results.size();
        hits = 0;
        for (const auto& result : results)
            hits += result.hits.size();
    }
    state.counters["notes"] = double(notes);
    state.counters["hits"] = double(hits);
}
BENCHMARK(UnlinkedMentions)->Unit(benchmark::kMillisecond);

// The peer: ripgrep counting the fixed text "[[<hub>" per file.
void RipgrepCount(benchmark::State& state)
{
    const Workspace& w = workspace();
    qsizetype files = 0;
    for (auto _ : state) {
        QProcess rg;
        rg.start(QStringLiteral("rg"),
                 {QStringLiteral("-F"), QStringLiteral("-c"), u"[["_qs + w.hub.name, workspaceFolder()});
        rg.waitForFinished(-1);
        files = rg.readAllStandardOutput().count('\n');
    }
    state.counters["notes"] = double(files);
}
BENCHMARK(RipgrepCount)->Unit(benchmark::kMillisecond);

LinkMaintenanceWorker::Request renameHub()
{
    const Workspace& w = workspace();
    const Platform::FileURL root(workspaceFolder());
    const auto relocation = WorkspaceLinks::Relocation::make(
        w.hub.url, w.hub.url.deletingLastPathComponent().appending(w.hub.name + u" renamed.md"_qs));
    LinkMaintenanceWorker::Request request;
    request.operations = {PendingLinkRelocation::make(root, relocation, w.files, w.hub.url, true)};
    request.files = w.files;
    return request;
}

void PrepareFirstPass(benchmark::State& state)
{
    const auto request = renameHub();
    LinkMaintenanceWorker::Batch batch;
    for (auto _ : state) {
        LinkMaintenanceWorker worker;
        batch = worker.prepare(request);
    }
    const auto changed = std::count_if(batch.prepared.begin(), batch.prepared.end(),
                                       [](const auto& p) { return p.savedAfter != p.savedBefore; });
    state.counters["reads"] = batch.readCount;
    state.counters["changed"] = double(changed);
}
BENCHMARK(PrepareFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrepareSecondPass(benchmark::State& state)
{
    const auto request = renameHub();
    LinkMaintenanceWorker worker;
    (void)worker.prepare(request);
    LinkMaintenanceWorker::Batch batch;
    for (auto _ : state)
        batch = worker.prepare(request);
    state.counters["reads"] = batch.readCount;
    state.counters["cacheHits"] = batch.cacheHits;
}
BENCHMARK(PrepareSecondPass)->Unit(benchmark::kMillisecond);

// The rewrite of one long note dense with links to the renamed note: `unit`
// (two links) written state.range(0) times. The cost must grow with the
// note, not with the note times its links.
void rewriteDense(benchmark::State& state, const QString& unit)
{
    const Platform::FileURL root(u"/notes"_qs);
    const WorkspaceFile hub = WorkspaceFile::make(root.appending(u"Hub.md"_qs), root);
    const WorkspaceFile note = WorkspaceFile::make(root.appending(u"Dense.md"_qs), root);
    QString text;
    text.reserve(unit.size() * state.range(0));
    for (int64_t line = 0; line < state.range(0); ++line)
        text += unit;
    const WorkspaceLinks::RewriteContext context(
        {hub, note}, root, WorkspaceLinks::Relocation::make(hub.url, root.appending(u"Hub renamed.md"_qs)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkspaceLinks::rewriting(text, note, context, std::nullopt));
    state.counters["links"] = double(2 * state.range(0));
}

// A link on every line.
void RewriteDenseNote(benchmark::State& state)
{
    rewriteDense(state, u"See [[Hub]] and [[Hub|the hub]] today.\n"_qs);
}
BENCHMARK(RewriteDenseNote)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One paragraph of 2.2 MB holding 50,000 links: all its spans are one
// block's.
void RewriteDenseParagraph(benchmark::State& state)
{
    rewriteDense(state, u"See [[Hub]] and [[Hub|the hub]] today, as the notes of this long paragraph keep saying. "_qs);
}
BENCHMARK(RewriteDenseParagraph)->Arg(2500)->Arg(25000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, [] {
        KelvoBench::requireRipgrep();
        const Workspace& w = workspace();
        fprintf(stderr, "workspace: %lld notes; hub \"%s\" linked from %d notes\n", qlonglong(w.files.size()),
                qPrintable(w.hub.relativePath), w.linkingNotes);
    });
}
