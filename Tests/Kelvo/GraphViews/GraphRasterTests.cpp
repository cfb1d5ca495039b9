#include "GraphFixtures.h"

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphRasterBackend.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelvo;
using namespace GraphFixtures;

namespace {

// Thirty notes in three folders, two tags and a missing note, laid out on a
// loose spiral, with links along the spiral, a few cross links and tag edges.
std::unique_ptr<GraphFrameBench::Picture> smallPicture()
{
    QList<Editor::GraphNode> nodes;
    QList<Editor::GraphEdge> edges;
    const QString folders[] = {QStringLiteral("Work"), QStringLiteral("Home"), QString()};
    for (int i = 0; i < 30; ++i)
        nodes << note(QStringLiteral("Note %1").arg(i), folders[i % 3], 1 + i % 7);
    nodes << tag(QStringLiteral("idea"), 6) << tag(QStringLiteral("todo"), 3) << missing(QStringLiteral("Later"), 2);
    for (int i = 1; i < 30; ++i)
        edges << Editor::GraphEdge(i - 1, i);
    for (int i = 0; i < 30; i += 4)
        edges << Editor::GraphEdge(i, (i * 7 + 5) % 30);
    for (int i = 0; i < 30; i += 5)
        edges << Editor::GraphEdge(i, 30, Editor::GraphEdgeKind::tag)
              << Editor::GraphEdge(i + 2, 31, Editor::GraphEdgeKind::tag);
    edges << Editor::GraphEdge(3, 32) << Editor::GraphEdge(17, 32);
    const Editor::GraphData data(nodes, edges);
    Editor::GraphPositions positions;
    for (int i = 0; i < data.nodes.size(); ++i) {
        const double angle = i * 2.399963229728653;
        const double distance = 26 * std::sqrt(i + 0.5);
        positions << Editor::GraphPoint{distance * std::cos(angle), distance * std::sin(angle)};
    }
    return std::make_unique<GraphFrameBench::Picture>(data, data.slice(), positions);
}

struct Difference {
    double meanChannel = 0; // mean absolute difference per channel, 0–255
    double strongShare = 0; // share of pixels with a channel more than 48 apart
};

// Also gives the difference as a picture, four times amplified, for a reader.
Difference compare(const QImage& a, const QImage& b, QImage* picture = nullptr)
{
    Difference result;
    if (picture)
        *picture = QImage(a.size(), QImage::Format_RGB32);
    qint64 total = 0, strong = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(left[x]) - qRed(right[x]));
            const int dg = std::abs(qGreen(left[x]) - qGreen(right[x]));
            const int db = std::abs(qBlue(left[x]) - qBlue(right[x]));
            total += dr + dg + db;
            if (picture)
                picture->setPixel(
                    x, y, qRgb(255 - std::min(255, 4 * dr), 255 - std::min(255, 4 * dg), 255 - std::min(255, 4 * db)));
            if (std::max({dr, dg, db}) > 48)
                ++strong;
        }
    }
    const double pixels = double(a.width()) * a.height();
    result.meanChannel = double(total) / (3 * pixels);
    result.strongShare = double(strong) / pixels;
    return result;
}

QImage frame(GraphCanvas& canvas, QSize size, double ratio, GraphCanvas::Rendering rendering)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    canvas.renderFrame(image, rendering);
    return image;
}

// The raster back end's stamped nodes and segment loop against plain
// QPainter paths of the same frame. Stamps sit on a quarter-pixel grid and
// thin lines are box-filtered, so single pixels may differ by a little; the
// pictures must agree overall (mean channel difference below 0.6 of 255)
// and nearly everywhere (under 0.05 % of pixels more than 48 apart). Both
// are saved with their difference.
TEST(GraphRasterBackend, AgreesWithPlainQPainter)
{
    const auto picture = smallPicture();
    const struct {
        const char* name;
        double ratio;
        double zoom;
        std::optional<int> hovered;
        double blend;
    } rows[] = {
        {"fitted", 1, 1.6, std::nullopt, 1},
        {"hovered", 1, 2.2, 0, 1},
        {"retina", 2, 1.6, std::nullopt, 1},
        {"zoomed", 1, 4.5, 3, 1},
    };
    for (const auto& row : rows) {
        auto clocks = std::make_shared<Platform::ManualDisplayClocks>();
        GraphCanvas canvas(picture.get(), clocks->factory());
        canvas.setAnimatesAppearance(false);
        canvas.setRootName(QStringLiteral("Notes"));
        canvas.setColours(
            {{QStringLiteral("Work"), QColor(200, 80, 40)}, {QStringLiteral("Home"), QColor(40, 140, 90)}});
        canvas.setCamera({QSizeF(0, 0), row.zoom});
        canvas.setCentre(5);
        canvas.setHovered(row.hovered);
        for (int i = 0; i < 30; ++i)
            clocks->fire(std::chrono::milliseconds(16));
        const QImage fast = frame(canvas, QSize(420, 320), row.ratio, GraphCanvas::Rendering::raster);
        const QImage plain = frame(canvas, QSize(420, 320), row.ratio, GraphCanvas::Rendering::painter);
        const QString folder = outputFolder();
        fast.save(folder + QStringLiteral("/%1-raster.png").arg(QLatin1String(row.name)));
        plain.save(folder + QStringLiteral("/%1-painter.png").arg(QLatin1String(row.name)));
        QImage differencePicture;
        const Difference difference = compare(fast, plain, &differencePicture);
        differencePicture.save(folder + QStringLiteral("/%1-difference.png").arg(QLatin1String(row.name)));
        EXPECT_LT(difference.meanChannel, 0.6) << row.name;
        EXPECT_LT(difference.strongShare, 0.0005) << row.name;
        std::cout << row.name << ": mean " << difference.meanChannel << ", strong " << difference.strongShare << " in "
                  << folder.toStdString() << "\n";
    }
}

TEST(GraphRasterBackend, SegmentsOffTheImageAndDegenerateOnesAreHarmless)
{
    QImage image(50, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        GraphRasterBackend backend(image);
        const QLineF lines[] = {{-1e9, -1e9, 1e9, 1e9},
                                {10, 10, 10, 10},
                                {std::nan(""), 0, 5, 5},
                                {-100, 20, -50, 20},
                                {0, 0, 1e300, 1e-300}};
        backend.strokeSegments(GraphEdgeBucket::link, {Qt::black, 1, 1, {}}, lines);
        const GraphNodeShape shapes[] = {{Editor::GraphNodeKind::note, {-30, -30}, 5},
                                         {Editor::GraphNodeKind::tag, {48, 38}, 6},
                                         {Editor::GraphNodeKind::note, {std::nan(""), 3}, 5}};
        backend.fillNodes({}, Qt::black, 1, shapes);
        backend.finish();
    }
    // The diagonal crossed the picture; the stamp at the corner reached into it.
    EXPECT_NE(image.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(49, 39), qRgb(255, 255, 255));
}

} // namespace
