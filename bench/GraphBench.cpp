// One step of the graph's force layout, side by side with d3-force under
// node on the same synthetic graph (n nodes, 2n links; see
// KelvoBench::GraphBench::synthetic).
//
// For each size the program writes the graph to a temporary file, runs
// bench/d3force_peer.mjs on it (median of 31 single ticks after one warm-up),
// then measures ours the same way. Rows:
//   BM_GraphStep/n      our median step; "peer_ms" is d3-force's median tick
//                       and "x_peer" our speed as a multiple of it.
//   BM_D3ForceTick/n    d3-force's median tick, as reported by node.
//   BM_BruteForce/n     an exact all-pairs repulsion pass, estimated from 200
//                       sample bodies, for comparison with the tree.
//   BM_GraphSettle/n    a new layout of the synthetic graph from the spiral
//                       to rest; "steps" is how many the cooling took.
//   BM_RebuildOneNote   the graph builder on the generated workspace of 10,000
//                       notes after one note changed (its cache warm);
//   BM_BuildCold        the same workspace built by a new builder.
//
// A missing node, script or package ends the program with 1.
// Environment: KELVO_SKIP_PEER=1 (ours only), KELVO_SOURCE_DIR (the source
// tree, when not where CMake configured it).

#include <Editor/Graph/BarnesHutTree.h>
#include <Editor/Graph/GraphBuilder.h>
#include <Editor/Graph/GraphForces.h>
#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Graph/GraphSimulation.h>

#include "Support/BenchCorpus.h"
#include "Support/GraphBench.h"
#include "Support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>

using namespace Editor;
using namespace KelvoBench;

namespace {

constexpr int timedSteps = 31;
const int sizes[] = {1000, 5000, 20000};

QHash<int, double>& peerMilliseconds()
{
    static QHash<int, double> measured;
    return measured;
}

// d3-force's median milliseconds per tick; a missing or failing peer ends
// the program.
double runPeer(int nodes)
{
    const QString script = KelvoBench::sourceFolder() + QStringLiteral("/bench/d3force_peer.mjs");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(script))
        KelvoBench::fail(QStringLiteral("node or %1 not found").arg(script));
    if (!QFileInfo::exists(KelvoBench::sourceFolder() + QStringLiteral("/node_modules/d3-force/package.json")))
        KelvoBench::fail(QStringLiteral("d3-force is not in node_modules (run scripts/setup.sh)"));
    const GraphBench::Graph graph = GraphBench::synthetic(nodes, 2 * nodes);
    QJsonArray positions;
    for (const GraphPoint& point : graph.positions)
        positions.append(QJsonArray{point.x, point.y});
    QJsonArray edges;
    for (const GraphEdge& edge : graph.edges)
        edges.append(QJsonArray{edge.first, edge.second});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("graph.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        KelvoBench::fail(QStringLiteral("cannot write %1").arg(path));
    file.write(QJsonDocument(QJsonObject{{"positions", positions}, {"edges", edges}}).toJson(QJsonDocument::Compact));
    file.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setWorkingDirectory(KelvoBench::sourceFolder());
    process.start(node, {script, path, QString::number(timedSteps)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        KelvoBench::fail(QStringLiteral("d3-force peer failed"));
    // "<median ms><TAB><ticks><TAB><nodes><TAB><links>"
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\t');
    bool ok = false;
    const double milliseconds = fields.value(0).toDouble(&ok);
    if (!ok || milliseconds <= 0)
        KelvoBench::fail(QStringLiteral("d3-force peer gave no time"));
    std::fprintf(stderr, "d3-force: %.2f ms per tick (%s nodes, %s links)\n", milliseconds, fields.value(2).constData(),
                 fields.value(3).constData());
    return milliseconds;
}

void measurePeers()
{
    // The 10,000-note folder is made (once per machine) before anything is
    // timed, so a first run does not count the generator.
    (void)KelvoBench::generatedWorkspace();
    if (qEnvironmentVariableIntValue("KELVO_SKIP_PEER") == 1) {
        std::fprintf(stderr, "peer skipped: KELVO_SKIP_PEER=1\n");
        return;
    }
    for (int nodes : sizes)
        peerMilliseconds().insert(nodes, runPeer(nodes));
}

void BM_GraphStep(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    double median = 0;
    for (auto _ : state) {
        median = GraphBench::stepMilliseconds(nodes, 2 * nodes, timedSteps);
        state.SetIterationTime(median / 1000);
    }
    state.counters["median_ms"] = median;
    if (const auto peer = peerMilliseconds().constFind(nodes); peer != peerMilliseconds().cend() && median > 0) {
        state.counters["peer_ms"] = *peer;
        state.counters["x_peer"] = *peer / median; // how many times faster
    }
}
BENCHMARK(BM_GraphStep)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_D3ForceTick(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    const auto peer = peerMilliseconds().constFind(nodes);
    if (peer == peerMilliseconds().cend()) {
        state.SkipWithError("d3-force not measured (KELVO_SKIP_PEER=1)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*peer / 1000);
}
BENCHMARK(BM_D3ForceTick)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BruteForce(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    double estimate = 0;
    for (auto _ : state) {
        estimate = GraphBench::bruteForceMilliseconds(nodes, 2 * nodes, 200);
        state.SetIterationTime(estimate / 1000);
    }
    state.counters["estimate_ms"] = estimate;
}
BENCHMARK(BM_BruteForce)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A new layout from the spiral to rest: the steps the cooling takes and the
// CPU they cost (the display pacing aside).
void BM_GraphSettle(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    const GraphBench::Graph graph = GraphBench::synthetic(nodes, 2 * nodes);
    const GraphPositions seeds = GraphLayout::seed(nodes, std::nullopt, 300);
    int steps = 0;
    for (auto _ : state) {
        GraphSimulation simulation(seeds, graph.edges, GraphForces::standard(), 1.0);
        while (!simulation.isSettled())
            simulation.step(4);
        steps = simulation.iterations();
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_GraphSettle)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The two halves of the repulsion at 5,000 nodes, for finding where a step goes.
void BM_BarnesHutRebuild(benchmark::State& state)
{
    const GraphBench::Graph graph = GraphBench::synthetic(int(state.range(0)), 0);
    const std::vector<GraphPoint> positions(graph.positions.begin(), graph.positions.end());
    BarnesHutTree tree;
    for (auto _ : state) {
        tree.rebuild(positions);
        benchmark::DoNotOptimize(tree.cellCount());
    }
}
BENCHMARK(BM_BarnesHutRebuild)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_BarnesHutQueries(benchmark::State& state)
{
    const GraphBench::Graph graph = GraphBench::synthetic(int(state.range(0)), 0);
    const std::vector<GraphPoint> positions(graph.positions.begin(), graph.positions.end());
    const GraphForces forces;
    BarnesHutTree tree(positions);
    for (auto _ : state) {
        GraphPoint total;
        for (int body : tree.bodyOrder())
            total += tree.repulsion(body, forces.repulsion, forces.softening, forces.theta);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BarnesHutQueries)->Arg(5000)->Unit(benchmark::kMillisecond);

GraphSources workspaceSources()
{
    const QString root = KelvoBench::generatedWorkspace();
    GraphSources sources;
    sources.rootName = Platform::FileURL(root).lastPathComponent();
    QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const Platform::FileURL url(it.next());
        sources.files.append(WorkspaceFile(url, WorkspaceFile::relativePathOf(url, Platform::FileURL(root))));
    }
    return sources;
}

void BM_RebuildOneNote(benchmark::State& state)
{
    const GraphSources sources = workspaceSources();
    GraphBuilder builder;
    builder.data(sources);
    // The note is given as unsaved text, so the workspace on disk is never
    // changed; each round's text differs, so it is parsed again.
    const QString path = sources.files.first().url.standardized().path();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        KelvoBench::fail(QStringLiteral("cannot read %1").arg(path));
    const QString text = QString::fromUtf8(file.readAll());
    GraphSources edited = sources;
    qint64 round = 0;
    for (auto _ : state) {
        edited.openDocuments.insert(path, text + QString::number(++round));
        benchmark::DoNotOptimize(builder.data(edited).edges.size());
    }
    state.counters["notes"] = double(sources.files.size());
    state.counters["reads"] = builder.lastReadCount();
    state.counters["hits"] = builder.lastCacheHits();
}
BENCHMARK(BM_RebuildOneNote)->Unit(benchmark::kMillisecond);

void BM_BuildCold(benchmark::State& state)
{
    const GraphSources sources = workspaceSources();
    qsizetype edges = 0;
    for (auto _ : state) {
        GraphBuilder builder;
        edges = builder.data(sources).edges.size();
    }
    state.counters["edges"] = double(edges);
}
BENCHMARK(BM_BuildCold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QCoreApplication>(argc, argv, measurePeers);
}
