/*
 * Turns bands of rows, handed over from the top downwards, into one PNG. append trims a band,
 * keeps its last row for the next band's filter and starts compress on a task of its own;
 * collectOldest moves results from m_running to m_done in picture order; finish waits for the rest
 * and wraps the joined streams in PNG chunks. The tasks work on copies and touch no members, so
 * the two lists need no lock. A successful finish empties m_done, so it gives the picture once.
 */
#include "KelvoPrint/PNGStream.h"

#include <QtCore/QtEndian>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>
#include <thread>

#include <zlib.h>

namespace KelvoPrint {

namespace {

// The length counts the data alone while the CRC covers type and data, so `start` is taken between
// the two. An empty chunk such as IEND takes 12 bytes: a zero length, the type and the CRC.
void appendChunk(QByteArray& png, const char* type, QByteArrayView data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data.data(), data.size());
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(png.size() - start));
    char sum[4];
    qToBigEndian<quint32>(quint32(crc), sum);
    png.append(sum, 4);
}

// The band laid on the background, as the PNG's pixel bytes (RGB or RGBA, not premultiplied).
QImage composed(const QImage& band, const QColor& background, bool opaque)
{
    QImage ground(band.size(), QImage::Format_ARGB32_Premultiplied);
    ground.fill(background);
    {
        QPainter painter(&ground);
        painter.drawImage(QPoint(0, 0), band);
    }
    return ground.convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
}

} // namespace

PNGStream::PNGStream(QSize size, QColor background)
    : m_size(size)
    , m_background(background.toRgb())
    , m_opaque(m_background.alpha() == 255)
{
}

PNGStream::~PNGStream()
{
    for (std::future<Compressed>& running : m_running)
        if (running.valid())
            running.wait();
}

int PNGStream::parallelBands()
{
    // hardware_concurrency gives 0 when it cannot tell, which becomes 2 here; 16 cores become 8.
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

PNGStream::Compressed PNGStream::compress(QImage band, QByteArray above, QColor background, bool opaque, bool last)
{
    Compressed result;
    const QImage pixels = composed(band, background, opaque);
    // QImage pads its scan lines to 4 bytes, and the padding must stay out of the PNG: 5 RGB
    // pixels are 15 bytes in a 16-byte line.
    const qsizetype rowBytes = qsizetype(pixels.width()) * (opaque ? 3 : 4);
    QByteArray filtered(pixels.height() * (rowBytes + 1), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(filtered.data());
    const uchar* previous = above.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(above.constData());
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* row = pixels.constScanLine(y);
        uchar* target = out + y * (rowBytes + 1);
        if (!previous) {
            target[0] = 0; // None: the picture's first row
            std::memcpy(target + 1, row, size_t(rowBytes));
        } else {
            // The differences wrap modulo 256: a 3 below a 5 is stored as 254, and the decoder's 5
            // + 254 comes back to 3.
            target[0] = 2; // Up
            for (qsizetype x = 0; x < rowBytes; ++x)
                target[1 + x] = uchar(row[x] - previous[x]);
        }
        previous = row;
    }
    result.length = filtered.size();
    result.adler = adler32(1, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(filtered.size()));

    z_stream stream{};
    // Raw deflate: the zlib header and check are written once, around every band.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return result;
    // The band goes through a single deflate call, so the buffer must hold all of its output; the
    // 16 bytes leave room beyond the bound for the marker that a sync flush adds.
    result.deflated.resize(qsizetype(deflateBound(&stream, uLong(filtered.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(filtered.data());
    stream.avail_in = uInt(filtered.size());
    stream.next_out = reinterpret_cast<Bytef*>(result.deflated.data());
    stream.avail_out = uInt(result.deflated.size());
    // A sync flush ends the band on a byte boundary, so the next band's
    // stream can follow it; the last band ends the stream.
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Input left over would mean missing rows, and a last band without Z_STREAM_END an
    // unterminated stream; either leaves `ok` false, and finish then gives no PNG.
    result.ok = last ? status == Z_STREAM_END : (status == Z_OK && stream.avail_in == 0);
    result.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result;
}

void PNGStream::collectOldest()
{
    // get blocks until the oldest band is done. Taking the bands in this order keeps m_done in
    // picture order even when a later band is ready first.
    m_done.push_back(m_running.front().get());
    m_running.erase(m_running.begin());
}

void PNGStream::append(const QImage& band)
{
    const int rows = std::min(band.height(), m_size.height() - m_rows);
    if (rows <= 0 || band.width() != m_size.width())
        return;
    const QImage part = rows == band.height() ? band : band.copy(0, 0, band.width(), rows);
    // The row above this band, as pixel bytes, for the Up filter of its first row.
    QByteArray above = m_lastRow;
    {
        const QImage lastRow = composed(part.copy(0, rows - 1, part.width(), 1), m_background, m_opaque);
        m_lastRow = QByteArray(reinterpret_cast<const char*>(lastRow.constScanLine(0)),
                               qsizetype(lastRow.width()) * (m_opaque ? 3 : 4));
    }
    m_rows += rows;
    const bool last = m_rows == m_size.height();
    // Holds the caller back while the limit is reached, which bounds the band pictures kept in
    // memory.
    while (int(m_running.size()) >= parallelBands())
        collectOldest();
    m_running.push_back(std::async(std::launch::async, &PNGStream::compress, part, std::move(above), m_background,
                                   m_opaque, last));
}

std::optional<QByteArray> PNGStream::finish()
{
    while (!m_running.empty())
        collectOldest();
    if (m_rows != m_size.height() || m_size.isEmpty())
        return std::nullopt;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char header[13];
    qToBigEndian<quint32>(quint32(m_size.width()), header);
    qToBigEndian<quint32>(quint32(m_size.height()), header + 4);
    header[8] = 8;                  // bits per sample
    header[9] = m_opaque ? 2 : 6;   // RGB or RGBA
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", QByteArrayView(header, 13));

    QByteArray stream("\x78\x01", 2); // deflate with a 32 KB window, fastest
    uLong adler = 1;
    for (const Compressed& band : m_done) {
        if (!band.ok)
            return std::nullopt;
        // Joins two checksums without the bytes themselves; it needs the filtered length of the
        // second part, and the bands must come in stream order.
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
        stream += band.deflated;
    }
    char check[4];
    qToBigEndian<quint32>(quint32(adler), check);
    stream.append(check, 4);
    // IDAT chunks of at most 1 MB, as decoders read them comfortably.
    constexpr qsizetype chunk = 1 << 20;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        appendChunk(png, "IDAT", QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
    appendChunk(png, "IEND", {});
    m_done.clear();
    return png;
}

} // namespace KelvoPrint
