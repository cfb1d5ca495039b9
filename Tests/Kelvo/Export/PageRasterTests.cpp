#include <Kelvo/Export/PageRaster.h>

#include <QtCore/QBuffer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

using Kelvo::PageRaster;

namespace {

// A page as the capture prints it (1 layout point = 0.75 pt): 200 by 3000
// layout points, with coloured bars far down it.
QByteArray tallPage()
{
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QSizeF(200 * 0.75, 3000 * 0.75), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.scale(0.75, 0.75); // layout points
    painter.fillRect(QRectF(0, 0, 200, 3000), Qt::white);
    painter.fillRect(QRectF(10, 100, 50, 20), Qt::red);
    painter.fillRect(QRectF(20, 1500, 60, 30), Qt::blue);
    painter.fillRect(QRectF(30, 2950, 40, 40), Qt::green);
    painter.end();
    return pdf;
}

} // namespace

// Drawn a band at a time, the page's parts land where they are on the page,
// far down it too.
TEST(PageRasterTest, APageDrawnInBandsKeepsItsPartsInPlace)
{
    const QByteArray pdf = tallPage();
    for (const int band : {1024, 333}) {
        const std::optional<QByteArray> png = PageRaster::raster(pdf, Qt::white, band);
        ASSERT_TRUE(png) << band;
        const QImage picture = QImage::fromData(*png, "PNG");
        ASSERT_EQ(picture.size(), QSize(400, 6000)) << band;
        const std::pair<QPoint, QColor> probes[] = {
            {{30, 220}, Qt::red},      {{30, 196}, Qt::white},   {{30, 244}, Qt::white},
            {{50, 3010}, Qt::blue},    {{50, 2996}, Qt::white},  {{50, 3064}, Qt::white},
            {{70, 5950}, Qt::green},   {{70, 5896}, Qt::white},  {{300, 3020}, Qt::white},
        };
        for (const auto& [point, colour] : probes)
            EXPECT_EQ(picture.pixelColor(point), QColor(colour))
                << "band " << band << " at " << point.x() << "," << point.y();
    }
}
