/*
 * Renders rows of a PDF page in bands into a PNGStream, and lets a helper process do the same for
 * one run of rows. PictureRun::arguments writes a run as command-line words, read turns them back
 * into a run on the other side, and PictureRun::draw opens the PDF, draws through
 * PagePicture::draw and writes the piece to a file.
 */
#include "KelvoPrint/PagePicture.h"

#include <Platform/PDF/PDFPages.h>

#include <QtCore/QFile>
#include <QtGui/QPainter>

#include <algorithm>

namespace KelvoPrint {

bool PagePicture::draw(Platform::PDFPages& document, int first, int rows, PNGStream& png, int bandHeight) const
{
    if (pixels.isEmpty() || drawn.isEmpty() || bandHeight < 1 || first < 0 || rows < 1
        || first + rows > pixels.height())
        return false;
    const int end = first + rows;
    for (int top = first; top < end; top += bandHeight) {
        const int count = std::min(bandHeight, end - top);
        QImage band;
        // Rows below the drawn page are not asked of the reader. With 10000 rows, a page drawn
        // 9000 high and bands of 4096, the last band has 1808 rows: 808 rendered and 1000 filled
        // in.
        if (top < drawn.height()) {
            band = document.render(0, drawn, QRect(0, top, pixels.width(), std::min(count, drawn.height() - top)));
            if (band.isNull())
                return false;
        }
        // A band wholly below the page is still a null image of height 0 and is filled here too;
        // the transparent rows let the stream's background show.
        if (band.height() < count) {
            QImage whole(pixels.width(), count, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            if (!band.isNull())
                QPainter(&whole).drawImage(QPoint(0, 0), band);
            band = whole;
        }
        png.append(band);
    }
    return true;
}

// The order is shared with read, which goes by position. HexArgb keeps the background's alpha,
// which decides between RGB and RGBA pixels.
QStringList PictureRun::arguments() const
{
    const auto number = [](int value) { return QString::number(value); };
    return {pdf,
            piece,
            number(picture.pixels.width()),
            number(picture.pixels.height()),
            number(picture.drawn.width()),
            number(picture.drawn.height()),
            number(first),
            number(rows),
            number(bandHeight),
            background.name(QColor::HexArgb)};
}

std::optional<PictureRun> PictureRun::read(const QStringList& arguments)
{
    if (arguments.size() != 10)
        return std::nullopt;
    int numbers[7];
    for (int index = 0; index < 7; ++index) {
        bool ok = false;
        numbers[index] = arguments[2 + index].toInt(&ok);
        if (!ok || numbers[index] < 0)
            return std::nullopt;
    }
    PictureRun run;
    run.pdf = arguments[0];
    run.piece = arguments[1];
    run.picture = {QSize(numbers[0], numbers[1]), QSize(numbers[2], numbers[3])};
    run.first = numbers[4];
    run.rows = numbers[5];
    run.bandHeight = numbers[6];
    run.background = QColor::fromString(arguments[9]);
    if (!run.background.isValid() || run.pdf.isEmpty() || run.piece.isEmpty())
        return std::nullopt;
    return run;
}

bool PictureRun::draw() const
{
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::open(pdf);
    if (!document)
        return false;
    // One thread: the reader gives back each band's memory as it goes, and
    // with other threads of this process on other cores every such return
    // waits for all of them to drop the pages.
    PNGStream png(picture.pixels, background, first, false);
    if (!picture.draw(*document, first, rows, png, bandHeight))
        return false;
    const std::optional<PNGStream::Piece> written = png.finishPiece();
    // PNGStream::append drops a band of the wrong width silently, so the row count is what shows a
    // gap.
    if (!written || written->rows != rows)
        return false;
    QFile out(piece);
    const QByteArray bytes = written->serialized();
    // flush brings out a write error that would otherwise surface only when the file closes, after
    // success was reported.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
}

} // namespace KelvoPrint
