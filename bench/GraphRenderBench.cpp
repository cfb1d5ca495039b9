// Frame time of the graph canvas: one full frame (background, edges, nodes,
// rings, labels) painted into a 1400 × 900 image, side by side with plain
// QPainter batching (a path per edge stroke of at most 250 segments and a
// path per node fill key) on the same frames in the same run.
//
// Laid-out graphs (see laidOut) of 5,000 and 20,000 nodes with about 1.5
// edges per node, notes in
// 24 folders, a tag node every 40 nodes (its edges are tag edges) and a
// missing note every 33. Cameras:
//   0  fitted to the whole graph;
//   1  zoom 1 centred on the hub (the node of highest degree);
//   2  fitted, halfway through the highlight fade after hovering the hub.
// Pixel ratio 1 and 2 (a 2800 × 1800 image).
//
// Rows: BM_PlainFrame/n/camera/ratio and BM_GraphFrame/n/camera/ratio. Each
// reports the median and 95th percentile frame in milliseconds; the graph
// rows also "x_plain", the plain median as a multiple of ours.
// Environment: KELVO_SKIP_PEER=1 leaves the plain rows out.
//
// In the same run, per pointer move over the fitted graph (camera 0, ratio 1)
// at each size: the hit test, the hover card's placement (six spots against
// every node) and the highlight set of the node under the pointer, together
// (BM_PointerMove/n). "x_frame" is that median as a fraction of the graph
// frame's median at the same size: under 0.25 keeps hovering inside a
// 16 ms frame. BM_SyntheticDrag/20000 drags the hub 100 steps, a frame after
// each, and prints the frame trace's report line.

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphModels/GraphCamera.h>
#include <Kelvo/GraphModels/GraphPictureSource.h>
#include <Kelvo/GraphViews/GraphTrace.h>
#include <Kelvo/GraphViews/GraphViewGeometry.h>

#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Themes/KelvoTheme.h>

#include "Support/BenchMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>
#include <QtCore/QHash>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using namespace Kelvo;

namespace {

const QSize frameSize(1400, 900);

struct LaidOut {
    Editor::GraphPositions positions;
    QList<Editor::GraphEdge> edges;
};

// What a settled force layout looks like: nodes spread evenly (the layout's
// golden-angle seed, 20 units apart), edges mostly between near neighbours
// (one per node, a second for every third node), 1 % of nodes hubs with 20
// edges into their surroundings, and one edge in 50 long. About 1.5 edges
// per node; the same graph on every run (SplitMix64 from a fixed seed).
LaidOut laidOut(int nodes)
{
    LaidOut result;
    result.positions = Editor::GraphLayout::seed(nodes, 20.0, 0);
    std::uint64_t state = 0x5eed;
    auto next = [&state]() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    const double cell = 60;
    QHash<qint64, QList<int>> grid;
    auto key = [cell](Editor::GraphPoint p) {
        return (qint64(std::floor(p.x / cell)) << 32) ^ qint64(std::uint32_t(std::floor(p.y / cell)));
    };
    for (int i = 0; i < nodes; ++i)
        grid[key(result.positions[i])].append(i);
    auto near = [&](int i, double radius) {
        QList<int> found;
        const Editor::GraphPoint p = result.positions[i];
        const int reach = int(std::ceil(radius / cell));
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int j : grid.value(key({p.x + dx * cell, p.y + dy * cell})))
                    if (j != i && (result.positions[j] - p).length() <= radius)
                        found << j;
        return found;
    };
    QSet<Editor::GraphEdge> seen;
    auto link = [&](int a, int b) {
        const Editor::GraphEdge edge(a, b);
        if (a != b && !seen.contains(edge)) {
            seen.insert(edge);
            result.edges << edge;
        }
    };
    for (int i = 0; i < nodes; ++i) {
        const QList<int> around = near(i, 45);
        const int own = i % 3 == 0 ? 2 : 1;
        for (int k = 0; k < own && !around.isEmpty(); ++k)
            link(i, around[int(next() % std::uint64_t(around.size()))]);
        if (i % 100 == 0) {
            const QList<int> wide = near(i, 120);
            for (int k = 0; k < 20 && !wide.isEmpty(); ++k)
                link(i, wide[int(next() % std::uint64_t(wide.size()))]);
        }
        if (i % 50 == 0)
            link(i, int(next() % std::uint64_t(nodes)));
    }
    return result;
}

struct Scene {
    Editor::GraphData data;
    std::unique_ptr<GraphFrameBench::Picture> picture;
    QHash<QString, QColor> colours;
    int hub = 0;
};

Scene& scene(int nodes)
{
    static std::map<int, Scene> scenes;
    Scene& made = scenes[nodes];
    if (made.picture)
        return made;
    const LaidOut graph = laidOut(nodes);
    QList<Editor::GraphNode> list;
    QStringList folders;
    for (int f = 0; f < 24; ++f)
        folders << QStringLiteral("Area %1/Folder %2").arg(f / 6).arg(f);
    for (int i = 0; i < nodes; ++i) {
        Editor::GraphNode node;
        node.title = QStringLiteral("Note number %1").arg(i);
        if (i % 40 == 7) {
            node.kind = Editor::GraphNodeKind::tag;
            node.id = QStringLiteral("tag:t%1").arg(i);
        } else if (i % 33 == 5) {
            node.kind = Editor::GraphNodeKind::missing;
            node.id = QStringLiteral("missing:m%1").arg(i);
        } else {
            node.folder = folders[i % folders.size()];
            node.id = node.folder + QStringLiteral("/n%1.md").arg(i);
        }
        list << node;
    }
    QList<Editor::GraphEdge> edges;
    for (const Editor::GraphEdge& edge : graph.edges) {
        const bool tag = list[edge.first].kind == Editor::GraphNodeKind::tag
                         || list[edge.second].kind == Editor::GraphNodeKind::tag;
        edges << Editor::GraphEdge(edge.first, edge.second,
                                   tag ? Editor::GraphEdgeKind::tag : Editor::GraphEdgeKind::link);
        ++list[edge.first].degree;
        ++list[edge.second].degree;
    }
    made.data = Editor::GraphData(list, edges);
    made.picture = std::make_unique<GraphFrameBench::Picture>(made.data, made.data.slice(), graph.positions);
    made.colours = GraphColours::of(made.data.folders, QStringLiteral("Notes"), Editor::KelvoTheme());
    made.hub = int(
        std::max_element(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.degree < b.degree; })
        - list.begin());
    return made;
}

struct Frames {
    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
    std::unique_ptr<GraphCanvas> canvas;
    QImage image;
};

Frames frames(int nodes, int camera, int ratio)
{
    Scene& s = scene(nodes);
    Frames made;
    made.canvas = std::make_unique<GraphCanvas>(s.picture.get(), made.clocks->factory());
    made.canvas->setAnimatesAppearance(false);
    made.canvas->setColours(s.colours);
    made.canvas->setRootName(QStringLiteral("Notes"));
    const GraphCamera fitted = GraphCamera::fitted(Editor::GraphExtent::enclosing(s.picture->positions()),
                                                   QSizeF(frameSize), made.canvas->style());
    if (camera == 1) {
        const Editor::GraphPoint hub = s.picture->positions()[s.hub];
        made.canvas->setCamera({QSizeF(-hub.x, -hub.y), 1});
    } else {
        made.canvas->setCamera(fitted);
    }
    if (camera == 2) {
        made.canvas->setHovered(s.hub);
        made.clocks->fire(std::chrono::milliseconds(90)); // half of the 0.18 s fade
    }
    made.image = QImage(frameSize * ratio, QImage::Format_ARGB32_Premultiplied);
    made.image.setDevicePixelRatio(ratio);
    return made;
}

std::map<std::tuple<int, int, int>, double>& graphMedians()
{
    static std::map<std::tuple<int, int, int>, double> medians;
    return medians;
}

std::map<std::tuple<int, int, int>, double>& plainMedians()
{
    static std::map<std::tuple<int, int, int>, double> medians;
    return medians;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    const size_t index = std::min(n - 1, size_t(std::max(0.0, std::ceil(p * double(n)) - 1)));
    return values[index];
}

void run(benchmark::State& state, GraphCanvas::Rendering rendering)
{
    const int nodes = int(state.range(0)), camera = int(state.range(1)), ratio = int(state.range(2));
    Frames f = frames(nodes, camera, ratio);
    f.canvas->renderFrame(f.image, rendering); // warms the label sizes and node masks
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.canvas->renderFrame(f.image, rendering);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    const double median = percentile(times, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = percentile(times, 0.95);
    const auto key = std::tuple{nodes, camera, ratio};
    if (rendering == GraphCanvas::Rendering::painter) {
        plainMedians()[key] = median;
    } else {
        graphMedians()[key] = median;
        if (const auto plain = plainMedians().find(key); plain != plainMedians().end())
            state.counters["x_plain"] = plain->second / median;
    }
}

// What the graph screen does on one pointer move: the node under the
// pointer, the hover card's spot and the highlighted neighbourhood. The
// pointer visits nodes spread over the slice (a hit each time, so the card
// and the highlight are always worked out).
void pointerMove(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    Scene& s = scene(nodes);
    const Editor::GraphStyle& style = Editor::GraphStyle::standard();
    const QSizeF size(frameSize);
    const GraphCamera camera = GraphCamera::fitted(Editor::GraphExtent::enclosing(s.picture->positions()), size, style);
    std::vector<QPointF> points;
    for (int i = 0; i < 64; ++i)
        points.push_back(camera.toView(s.picture->positions()[(i * 7919 + s.hub) % nodes], size));
    std::vector<double> times;
    size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        const QPointF point = points[next++ % points.size()];
        QElapsedTimer timer;
        timer.start();
        const std::optional<int> hit = GraphViewGeometry::nodeAt(*s.picture, point, size, camera, style);
        if (hit) {
            ++hits;
            const QPointF spot = GraphViewGeometry::cardPosition(
                *s.picture, point, *hit, GraphViewGeometry::cardPlacementHeight(style), size, camera, style);
            const QSet<int> highlight = s.picture->neighbours(*hit);
            benchmark::DoNotOptimize(spot);
            benchmark::DoNotOptimize(highlight.size());
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    const double median = percentile(times, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["hits"] = hits;
    if (const auto frame = graphMedians().find({nodes, 0, 1}); frame != graphMedians().end())
        state.counters["x_frame"] = median / frame->second;
}

// 100 drag steps of the hub, each followed by one frame, as the screen's
// drag does: the trace's line tells frame times and pointer-to-paint.
void syntheticDrag(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    Scene& s = scene(nodes);
    Frames f = frames(nodes, 0, 1);
    f.canvas->renderFrame(f.image);
    const Editor::GraphPositions rest = s.picture->positions();
    for (auto _ : state) {
        GraphTrace::shared().reset();
        Editor::GraphPositions moving = rest;
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; step <= 100; ++step) {
            const Editor::GraphPoint target = rest[s.hub] + Editor::GraphPoint{3.0 * step, 1.5 * step};
            GraphTrace::shared().pointerMoved(GraphTrace::NodeTarget{s.hub, target});
            moving[s.hub] = target;
            s.picture->setPositions(moving);
            f.canvas->renderFrame(f.image);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    s.picture->setPositions(rest);
    const QString line = GraphTrace::shared().report();
    QTextStream(stderr) << "GraphTrace, 100-step drag at " << nodes << " nodes: " << line << Qt::endl;
    state.SetLabel(line.toStdString());
}

void registerBenchmarks()
{
    for (int nodes : {5000, 20000})
        for (int camera : {0, 1, 2})
            for (int ratio : {1, 2}) {
                if (!qEnvironmentVariableIsSet("KELVO_SKIP_PEER"))
                    benchmark::RegisterBenchmark(
                        "BM_PlainFrame", [](benchmark::State& state) { run(state, GraphCanvas::Rendering::painter); })
                        ->Args({nodes, camera, ratio})
                        ->Iterations(nodes > 5000 ? 4 : 8)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(
                    "BM_GraphFrame", [](benchmark::State& state) { run(state, GraphCanvas::Rendering::raster); })
                    ->Args({nodes, camera, ratio})
                    ->Iterations(60)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    for (int nodes : {5000, 20000})
        benchmark::RegisterBenchmark("BM_PointerMove", pointerMove)
            ->Arg(nodes)
            ->Iterations(400)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SyntheticDrag", syntheticDrag)
        ->Arg(20000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, registerBenchmarks);
}
