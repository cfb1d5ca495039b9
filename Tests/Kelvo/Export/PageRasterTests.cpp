#include <Kelvo/Export/PageRaster.h>

#include <Platform/PDF/PDFPages.h>

#include <QtCore/QBuffer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// A page `height` layout points tall, 200 wide, striped in colours that
// change every few rows, so that rows one band leaves behind differ from the
// rows of any other band.
QByteArray stripedPage(int height)
{
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QSizeF(200 * 0.75, height * 0.75), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.scale(0.75, 0.75);
    for (int top = 0; top < height; top += 8)
        painter.fillRect(QRectF(top % 150, top, 50, 8), QColor::fromHsv(top * 7 % 360, 200, 220));
    painter.end();
    return pdf;
}

// The page drawn whole at two pixels a point, laid on the ground, at the
// picture's size.
QImage drawnWhole(const QByteArray& pdf, QSize picture, QColor background)
{
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::read(pdf);
    const QSizeF page = document->pagePointSize(0) / 0.75;
    const QImage drawn = document->render(0, QSize(qRound(page.width() * 2), qRound(page.height() * 2)));
    QImage ground(picture, QImage::Format_ARGB32_Premultiplied);
    ground.fill(background);
    QPainter(&ground).drawImage(QPoint(0, 0), drawn);
    return ground.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Every row of the picture is the row of the page drawn whole: bands of any
// height, a last band shorter than the others, and a page shorter than the
// picture, whose rows below the page are the ground, not what an earlier band
// drew there.
TEST(PageRasterTest, EveryRowIsThePageDrawnWhole)
{
    const QColor ground(0x1E, 0x1F, 0x22);
    struct Case {
        int pageHeight; // layout points
        int band;
        QSize picture;
    };
    for (const Case& row : {Case{3000, 1024, {400, 6000}}, Case{3000, 1000, {400, 6000}}, Case{3000, 7, {400, 6000}},
                            Case{48, 64, {400, 240}}, Case{48, 30, {400, 240}}}) {
        const QByteArray pdf = stripedPage(row.pageHeight);
        const std::optional<QByteArray> png = PageRaster::raster(pdf, ground, row.band);
        ASSERT_TRUE(png) << row.band;
        const QImage picture = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), row.picture) << row.band;
        const QImage want = drawnWhole(pdf, row.picture, ground);
        std::vector<int> differing;
        for (int y = 0; y < want.height(); ++y)
            if (std::memcmp(picture.constScanLine(y), want.constScanLine(y), size_t(want.bytesPerLine())) != 0)
                differing.push_back(y);
        EXPECT_TRUE(differing.empty()) << "page " << row.pageHeight << ", band " << row.band << ": "
                                       << differing.size() << " rows differ, the first " << differing.front();
    }
}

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
