// Graph frame benchmarks: the canvas drawn again and again into a scale-1
// image on the main thread, reporting order statistics of the frame times.

#include "Automation/GraphFrameReport.h"
#include "Kelvo/Automation/GraphReports.h"
#include "Automation/GraphBenchCommands.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphCanvas.h"
#include "Kelvo/GraphModels/GraphPictureSource.h"
#include "Kelvo/GraphViews/GraphTrace.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Graph/GraphStyle.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>

#include <algorithm>

namespace Kelvo {

namespace GraphFrameBench {

// Keeps the samples in the order they were measured and sorts a copy for the statistics. An empty
// list returns early, since the indices below need at least one element.
Report Report::of(const QList<double>& samples)
{
    Report report;
    report.samples = samples;
    report.frameCount = int(samples.size());
    if (samples.isEmpty())
        return report;
    QList<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    // ⌈0.95 n⌉ in whole numbers: 0.95 has no exact double.
    const qsizetype upper = (95 * n + 99) / 100;
    // For an even count this is the upper of the two middle values: with 30 samples, sorted[15].
    // The 95th percentile is then (2850 + 99) / 100 = 29, so sorted[28].
    report.median = sorted[n / 2];
    report.p95 = sorted[std::min(upper - 1, n - 1)];
    return report;
}

} // namespace GraphFrameBench

namespace {

// Both sizes are also written out in the reply texts, which have to change with them.
const QSizeF rasterSize(1180, 820);
const QSizeF frameSize(1420, 900);
// 24 frames less 4 for warming up leave 20 times. renderBenchmark() relies on that number for its
// fixed indices and its reply text.
constexpr int rasterFrames = 24, rasterWarmUp = 4;
// 33 frames less 3 for warming up leave 30 samples for the pan and drag runs.
constexpr int benchFrames = 33, benchWarmUp = 3;
constexpr double dragZoomLimit = 1.4;

QString statistics(const GraphFrameBench::Report& report)
{
    return QString::asprintf("median %.2f ms, p95 %.2f ms (%d frames)", report.median, report.p95, report.frameCount);
}

// What every benchmark frame is drawn with: the screen's style under the
// current theme, the folder colours and the root's name.
struct Look {
    Editor::GraphStyle style;
    QHash<QString, QColor> colours;
    QString rootName;

    // The root's name is filled in before the colours, which are worked out from it. Without a
    // workspace root it stays empty.
    static Look of(AppState& state)
    {
        const Editor::KelvoTheme theme = state.themes().current();
        Look look{Editor::GraphStyle::standard(), {}, {}};
        look.style.palette = Editor::GraphStyle::paletteFor(theme);
        if (const auto& root = state.workspace().root())
            look.rootName = root->lastPathComponent();
        look.colours = GraphColours::of(state.graph().data().folders, look.rootName, theme);
        return look;
    }
};

// One frame: a new canvas over the source, drawn into a new image of the
// size at scale 1. The canvas gets no display clock: nothing animates.
// Milliseconds of drawing alone; none when the image could not be made.
std::optional<double> drawFrame(GraphPictureSource& source, const Look& look, const GraphCamera& camera, QSizeF size,
                                std::optional<int> hovered = std::nullopt)
{
    GraphCanvas canvas(&source, [] { return std::unique_ptr<Platform::DisplayClock>(); });
    canvas.setStyle(look.style);
    canvas.setColours(look.colours);
    canvas.setRootName(look.rootName);
    canvas.setCamera(camera);
    canvas.setAnimatesAppearance(false);
    canvas.setHovered(hovered);
    canvas.resize(size.toSize());
    // The clock starts once the canvas is set up, so the time covers making the image and
    // rendering into it, but not the canvas's construction or its setters.
    QElapsedTimer timer;
    timer.start();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(1);
    canvas.renderFrame(image);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Benchmark frames are not the screen's: the shared trace keeps only what
// the screen drew.
class TraceKept {
public:
    // Copies the shared trace on entry and writes the copy back on destruction, so early returns
    // restore it too. It must be declared before the first frame is drawn.
    TraceKept()
        : m_saved(GraphTrace::shared())
    {
    }
    ~TraceKept() { GraphTrace::shared() = m_saved; }

private:
    GraphTrace m_saved;
};

} // namespace

// Draws the live layout with one unchanging camera, so every frame shows the same picture. One
// failed frame gives up the whole run, because the fixed indices at the end need all 20 times.
QString GraphBenchCommands::renderBenchmark(AppState& state)
{
    const TraceKept trace;
    const Editor::GraphLayoutModel& graph = state.graph();
    const Look look = Look::of(state);
    const GraphCamera camera
        = GraphCamera::fitted(GraphReports::finiteExtent(graph.positions()), rasterSize, look.style);
    GraphLayoutPicture live(&state.graph());
    std::vector<double> times;
    for (int i = 0; i < rasterFrames; ++i) {
        const std::optional<double> time = drawFrame(live, look, camera, rasterSize);
        if (!time)
            return QStringLiteral("graph raster benchmark unavailable");
        if (i >= rasterWarmUp)
            times.push_back(*time);
    }
    // Follows the same rule as Report::of(): of 20 sorted times, index 10 is the upper middle one
    // and index 18 the nineteenth, as 95% of 20 is 19.
    std::sort(times.begin(), times.end());
    return QString::asprintf("graph raster %d nodes %d edges: median %.2f ms, p95 %.2f ms (20 frames, 1180x820 @1x)",
                             int(graph.slice().count()), int(graph.slice().edges.size()), times[10], times[18]);
}

// The argument is a mode and an optional report path, as in "pan:frames.txt". A mode other than
// "pan" or "drag" runs the raster benchmark instead, which writes no report file.
QString GraphBenchCommands::frameBenchmark(const QString& argument, AppState& state)
{
    const QStringList pieces = argument.split(u':');
    const QString mode = pieces.value(0);
    const QString path = pieces.value(1);
    if (mode != u"pan" && mode != u"drag")
        return renderBenchmark(state);
    const Editor::GraphLayoutModel& graph = state.graph();
    // The drag run also depends on this check: with at least one position, the index it picks
    // cannot be negative.
    if (graph.slice().isEmpty() || graph.positions().isEmpty())
        return QStringLiteral("graphbench ") + mode + QStringLiteral(": nothing is on screen");

    const TraceKept trace;
    const Look look = Look::of(state);
    // The drag run shifts this local variable and passes it to the picture, rather than moving
    // nodes through the graph model.
    Editor::GraphPositions positions = graph.positions();
    GraphFrameBench::Picture picture(graph.data(), graph.slice(), positions);
    GraphCamera camera = GraphCamera::fitted(GraphReports::finiteExtent(positions), frameSize, look.style);
    QList<double> times;
    times.reserve(benchFrames - benchWarmUp);
    if (mode == u"pan") {
        for (int i = 0; i < benchFrames; ++i) {
            // Times the whole step, including the camera move and the canvas setup. The value
            // drawFrame() returns serves only to tell whether the frame was drawn.
            QElapsedTimer timer;
            timer.start();
            // The offset grows with each frame, warm-up included, so no two frames share a view:
            // after 33 frames it has moved by (198, 99).
            camera.offset += QSizeF(6, 3);
            const std::optional<double> drawn = drawFrame(picture, look, camera, frameSize);
            const double time = double(timer.nsecsElapsed()) / 1e6;
            // A failed frame ends the run but keeps the samples taken so far; the frame count in
            // the reply then shows fewer than 30.
            if (!drawn)
                break;
            if (i >= benchWarmUp)
                times << time;
        }
    } else {
        // Fitting a small graph can zoom in far; the cap holds the drag run at 1.4 or below.
        camera.zoom = std::min(camera.zoom, dragZoomLimit);
        // Fewer than 8 nodes drag node 0, otherwise node 7 or the last one that has a position: 20
        // nodes with 4 positions give 3.
        const int dragged = graph.slice().count() < 8 ? 0 : int(std::min<qsizetype>(7, positions.size() - 1));
        // Looked up once before the loop, so the search for neighbours is not part of any frame's
        // time.
        const QSet<int> moving = picture.neighbours(dragged);
        for (int i = 0; i < benchFrames; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (dragged < positions.size())
                positions[dragged] += {2.5, 1.2};
            // Neighbours follow at a sixth of the dragged node's step, about (0.42, 0.2) a frame.
            // The dragged node is skipped so that it does not move twice, and indices without a
            // position are passed over.
            for (int position : moving)
                if (position != dragged && position >= 0 && position < positions.size())
                    positions[position] += {2.5 / 6, 1.2 / 6};
            // Handing over the moved positions belongs to the cost of a drag frame, so it happens
            // while the clock runs.
            picture.setPositions(positions);
            const std::optional<double> drawn = drawFrame(picture, look, camera, frameSize, dragged);
            const double time = double(timer.nsecsElapsed()) / 1e6;
            if (!drawn)
                break;
            if (i >= benchWarmUp)
                times << time;
        }
    }

    const GraphFrameBench::Report report = GraphFrameBench::Report::of(times);
    if (!path.isEmpty())
        write(report, mode, path);
    return QStringLiteral("graph ") + mode
           + QStringLiteral(" frame %1 nodes %2 edges: ").arg(graph.slice().count()).arg(graph.slice().edges.size())
           + statistics(report) + QStringLiteral(" (1420x900 @1x)");
}

void GraphBenchCommands::write(const GraphFrameBench::Report& report, const QString& mode, const QString& path)
{
    // The header carries the same statistics as the reply. The times follow in measured order, not
    // sorted, so a drift over the run stays visible.
    QString text = QStringLiteral("# ") + mode + QStringLiteral(" frame samples in ms, ") + statistics(report) + u'\n';
    QStringList lines;
    for (double sample : report.samples)
        lines << QString::asprintf("%.3f", sample);
    // Joining leaves the last line without an ending, so one is added.
    text += lines.join(u'\n') + u'\n';
    // Fails silently: the reply stays the same.
    (void)Platform::FileSystem::writeAtomically(Platform::FileURL(path), text.toUtf8());
}

} // namespace Kelvo
