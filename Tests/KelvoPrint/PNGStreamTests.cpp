#include <KelvoPrint/Picture/PNGStream.h>

#include <QtGui/QPainter>
#include <gtest/gtest.h>

using KelvoPrint::PNGStream;

namespace {

// A picture with transparent, translucent and opaque parts and rows that
// differ, so that every filter and blend path shows in its pixels.
QImage sample(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(3, 2, size.width() / 2, size.height() / 3), QColor(200, 10, 40));
    painter.fillRect(QRect(size.width() / 3, size.height() / 2, 9, size.height() / 2), QColor(0, 120, 255, 128));
    for (int y = 0; y < size.height(); y += 5)
        painter.fillRect(QRect(y % size.width(), y, 2, 1), QColor(20, 200, 90));
    return image;
}

// What the picture should look like: laid on the background.
QImage expected(const QImage& image, const QColor& background)
{
    QImage ground(image.size(), QImage::Format_ARGB32_Premultiplied);
    ground.fill(background);
    QPainter(&ground).drawImage(QPoint(0, 0), image);
    return ground.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(PNGStreamTest, BandsOfAnyHeightMakeOnePictureOnTheBackground)
{
    const QColor opaque(0x1E, 0x1F, 0x22);
    const QColor translucent(255, 255, 255, 100);
    struct Case {
        int band;
        QColor background;
        QImage::Format format = QImage::Format_ARGB32;
        int height = 101;
    };
    // Bands taller than a piece (PNGStream::pieceRows) are compressed in
    // pieces that share the band's pixels and join where they meet.
    constexpr int tall = PNGStream::pieceRows * 2 + 517;
    for (const Case& row : {Case{1, opaque}, Case{7, opaque}, Case{101, opaque}, Case{500, opaque},
                            Case{16, translucent}, Case{7, opaque, QImage::Format_ARGB32_Premultiplied},
                            Case{7, opaque, QImage::Format_RGB32}, Case{7, opaque, QImage::Format_RGBA8888},
                            Case{tall, opaque, QImage::Format_ARGB32, tall},
                            Case{PNGStream::pieceRows + 300, opaque, QImage::Format_ARGB32, tall},
                            Case{tall, translucent, QImage::Format_ARGB32, tall}}) {
        const QImage image = sample(QSize(37, row.height)).convertToFormat(row.format);
        PNGStream stream(image.size(), row.background);
        for (int top = 0; top < image.height(); top += row.band)
            stream.append(image.copy(0, top, image.width(), std::min(row.band, image.height() - top)));
        const std::optional<QByteArray> png = stream.finish();
        ASSERT_TRUE(png) << row.band << ", format " << row.format;
        const QImage decoded = QImage::fromData(*png, "PNG");
        ASSERT_EQ(decoded.size(), image.size()) << row.band;
        EXPECT_EQ(decoded.hasAlphaChannel(), row.background.alpha() < 255);
        const QImage read = decoded.convertToFormat(QImage::Format_ARGB32);
        const QImage want = expected(image, row.background);
        int differing = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QColor a = read.pixelColor(x, y), b = want.pixelColor(x, y);
                // Unpremultiplying a translucent pixel may round by one.
                differing += std::abs(a.red() - b.red()) > 1 || std::abs(a.green() - b.green()) > 1
                             || std::abs(a.blue() - b.blue()) > 1 || std::abs(a.alpha() - b.alpha()) > 1;
            }
        EXPECT_EQ(differing, 0) << "band of " << row.band << ", format " << row.format;
    }
}

TEST(PNGStreamTest, APictureShortOfRowsGivesNothing)
{
    PNGStream stream(QSize(10, 20), Qt::white);
    stream.append(sample(QSize(10, 19)));
    EXPECT_FALSE(stream.finish());
    PNGStream narrow(QSize(10, 5), Qt::white);
    narrow.append(sample(QSize(9, 5))); // not the picture's width: left out
    EXPECT_FALSE(narrow.finish());
}

// The render helper writes its opaque diagram pictures with any ground: an
// opaque picture comes back exactly as it went in, whatever the ground and
// however it was cut into bands.
TEST(PNGStreamTest, AnOpaquePictureKeepsEveryPixelOnAnyGround)
{
    const QImage image = expected(sample(QSize(53, 41)), QColor(250, 248, 245)); // ARGB32, every alpha 255
    for (const QColor& ground : {QColor(Qt::black), QColor(Qt::white), QColor(Qt::transparent)})
        for (const int band : {41, 6}) {
            PNGStream stream(image.size(), ground);
            for (int top = 0; top < image.height(); top += band)
                stream.append(image.copy(0, top, image.width(), std::min(band, image.height() - top)));
            const std::optional<QByteArray> png = stream.finish();
            ASSERT_TRUE(png);
            EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32), image)
                << "ground " << ground.name(QColor::HexArgb).toStdString() << ", band " << band;
        }
}

// Noise does not compress: one piece's stream outgrows an IDAT chunk (1 MB)
// and is split across several, the stream's header in the first and its
// check in the last; every chunk's sum must hold for the picture to decode.
TEST(PNGStreamTest, AStreamLargerThanAChunkSpansSeveralChunks)
{
    QImage noise(640, 700, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    PNGStream stream(noise.size(), Qt::white);
    stream.append(noise);
    const std::optional<QByteArray> png = stream.finish();
    ASSERT_TRUE(png);
    EXPECT_GT(png->count("IDAT"), 1);
    EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32), noise);
}
