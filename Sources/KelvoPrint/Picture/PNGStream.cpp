#include "KelvoPrint/Picture/PNGStream.h"

#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <thread>

#include <sched.h>

#include <zlib.h>

namespace KelvoPrint {

namespace {

// One chunk whose data is the parts one after the other, each copied once.
void appendChunk(QByteArray& png, const char* type, std::initializer_list<QByteArrayView> parts)
{
    qsizetype size = 0;
    for (const QByteArrayView part : parts)
        size += part.size();
    char length[4];
    qToBigEndian<quint32>(quint32(size), length);
    png.append(length, 4);
    png.append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    for (const QByteArrayView part : parts) {
        if (part.isEmpty())
            continue; // crc32 of no buffer is its starting value, not the sum so far
        png.append(part.data(), part.size());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), uInt(part.size()));
    }
    char sum[4];
    qToBigEndian<quint32>(quint32(crc), sum);
    png.append(sum, 4);
}

// The band laid on the background, as the PNG's pixel bytes (RGB or RGBA,
// not premultiplied), by the painter: for grounds that are not opaque and
// bands in formats the rows below do not read.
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

// x / 255, rounded, for x up to 255 * 255.
inline uint divideBy255(uint x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// An opaque ground under 32-bit pixels, a row at a time straight into RGB
// bytes: a page picture is hundreds of megabytes of pixels, and each pass of
// the painter over them (fill, blend, convert) costs as much as the
// compression.
class OpaqueGround {
public:
    OpaqueGround(const QColor& background, QImage::Format format)
        : m_format(format)
    {
        const uint channels[3] = {uint(background.red()), uint(background.green()), uint(background.blue())};
        for (uint alpha = 0; alpha < 256; ++alpha)
            for (int c = 0; c < 3; ++c)
                m_under[c][alpha] = uchar(divideBy255(channels[c] * (255 - alpha)));
    }

    static bool reads(QImage::Format format)
    {
        return format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied
               || format == QImage::Format_RGB32;
    }

    void row(const uchar* source, int width, uchar* __restrict out) const
    {
        const auto* pixels = reinterpret_cast<const QRgb*>(source);
        for (int x = 0; x < width; ++x, out += 3) {
            const QRgb pixel = pixels[x];
            const uint alpha = m_format == QImage::Format_RGB32 ? 255 : qAlpha(pixel);
            uint red = qRed(pixel), green = qGreen(pixel), blue = qBlue(pixel);
            if (alpha != 255 && m_format == QImage::Format_ARGB32) {
                red = divideBy255(red * alpha);
                green = divideBy255(green * alpha);
                blue = divideBy255(blue * alpha);
            }
            out[0] = uchar(red + m_under[0][alpha]);
            out[1] = uchar(green + m_under[1][alpha]);
            out[2] = uchar(blue + m_under[2][alpha]);
        }
    }

private:
    QImage::Format m_format;
    uchar m_under[3][256]; // the ground's part of a channel, by the pixel's alpha
};

// A row less the row above, a byte at a time (PNG's "Up").
void filterUp(const uchar* __restrict row, const uchar* __restrict above, qsizetype bytes, uchar* __restrict out)
{
    for (qsizetype x = 0; x < bytes; ++x)
        out[x] = uchar(row[x] - above[x]);
}

// Deflates what the stream holds as input, growing `out` as it fills;
// `flush` as deflate takes it.
bool deflateInto(z_stream& stream, QByteArray& out, int flush)
{
    for (;;) {
        if (stream.avail_out == 0) {
            const auto used = qsizetype(stream.total_out);
            out.resize(std::max<qsizetype>(used * 2, 1 << 16));
            stream.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
            stream.avail_out = uInt(out.size() - used);
        }
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH) {
            if (status == Z_STREAM_END)
                return true;
            if (status == Z_BUF_ERROR && stream.avail_out != 0)
                return false;
            continue;
        }
        if (stream.avail_in == 0 && stream.avail_out != 0)
            return true;
    }
}

// Rows [top, top + count) of the image, sharing its pixels: the piece keeps
// a reference to them, so they live as long as the piece does, and nothing
// the size of a tall band is copied to compress it in pieces.
QImage rowsOf(const QImage& image, int top, int count)
{
    if (top == 0 && count == image.height())
        return image;
    auto* kept = new QImage(image);
    QImage piece(
        kept->constBits() + qsizetype(top) * kept->bytesPerLine(), kept->width(), count, kept->bytesPerLine(),
        kept->format(), [](void* info) { delete static_cast<QImage*>(info); }, kept);
    piece.setColorTable(kept->colorTable());
    return piece;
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
    for (Running& running : m_running)
        if (running.result.valid())
            running.result.wait();
}

int PNGStream::parallelBands()
{
    // The process's own cores: a program held to a few (taskset, a cgroup)
    // gains nothing from more threads than those.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus)
                                                                       : int(std::thread::hardware_concurrency());
    return std::clamp(usable, 2, 8);
}

PNGStream::Compressed PNGStream::compress(QImage band, QByteArray above, QColor background, bool opaque, bool last)
{
    Compressed result;
    const bool direct = opaque && OpaqueGround::reads(band.format());
    const QImage pixels = direct ? band : composed(band, background, opaque);
    const OpaqueGround ground(background, band.format());
    const int width = pixels.width();
    const qsizetype rowBytes = qsizetype(width) * (opaque ? 3 : 4);

    z_stream stream{};
    // Raw deflate: the zlib header and check are written once, around every band.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return result;
    // Filtered a few rows at a time into one small buffer, so nothing the
    // size of the band is made, written and given back again.
    const int rowsAtOnce = int(std::max<qsizetype>(1, (qsizetype(1) << 18) / (rowBytes + 1)));
    QByteArray filtered((rowBytes + 1) * rowsAtOnce, Qt::Uninitialized);
    QByteArray rows[2] = {QByteArray(rowBytes, Qt::Uninitialized), QByteArray(rowBytes, Qt::Uninitialized)};
    const uchar* previous = above.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(above.constData());
    // Room for the worst case at once: only the pages written are ever
    // touched, and the output is never moved to grow.
    result.deflated.resize(qsizetype(deflateBound(&stream, uLong(rowBytes + 1) * uLong(pixels.height()))) + 64);
    stream.next_out = reinterpret_cast<Bytef*>(result.deflated.data());
    stream.avail_out = uInt(result.deflated.size());
    bool ok = true;
    for (int top = 0; top < pixels.height() && ok; top += rowsAtOnce) {
        const int count = std::min(rowsAtOnce, pixels.height() - top);
        for (int y = top; y < top + count; ++y) {
            const uchar* row = pixels.constScanLine(y);
            if (direct) {
                auto* composedRow = reinterpret_cast<uchar*>(rows[y & 1].data());
                ground.row(row, width, composedRow);
                row = composedRow;
            }
            auto* target = reinterpret_cast<uchar*>(filtered.data()) + (y - top) * (rowBytes + 1);
            if (!previous) {
                target[0] = 0; // None: the picture's first row
                std::memcpy(target + 1, row, size_t(rowBytes));
            } else {
                target[0] = 2; // Up
                filterUp(row, previous, rowBytes, target + 1);
            }
            previous = row;
        }
        const qsizetype bytes = (rowBytes + 1) * count;
        result.adler = adler32(result.adler, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(bytes));
        result.length += bytes;
        stream.next_in = reinterpret_cast<Bytef*>(filtered.data());
        stream.avail_in = uInt(bytes);
        ok = deflateInto(stream, result.deflated, Z_NO_FLUSH);
    }
    // A sync flush ends the band on a byte boundary, so the next band's
    // stream can follow it; the last band ends the stream.
    result.ok = ok && deflateInto(stream, result.deflated, last ? Z_FINISH : Z_SYNC_FLUSH);
    result.deflated.resize(qsizetype(stream.total_out));
    result.deflated.squeeze();
    deflateEnd(&stream);
    return result;
}

void PNGStream::collectOldest()
{
    m_done.push_back(m_running.front().result.get());
    m_bytesRunning -= m_running.front().bytes;
    m_running.erase(m_running.begin());
}

void PNGStream::append(const QImage& band)
{
    const int rows = std::min(band.height(), m_size.height() - m_rows);
    if (rows <= 0 || band.width() != m_size.width())
        return;
    for (int top = 0; top < rows; top += pieceRows)
        appendPiece(rowsOf(band, top, std::min(pieceRows, rows - top)));
}

void PNGStream::appendPiece(const QImage& part)
{
    const int rows = part.height();
    // The row above this piece, as pixel bytes, for the Up filter of its first row.
    QByteArray above = m_lastRow;
    const qsizetype rowBytes = qsizetype(part.width()) * (m_opaque ? 3 : 4);
    if (m_opaque && OpaqueGround::reads(part.format())) {
        m_lastRow.resize(rowBytes);
        OpaqueGround(m_background, part.format())
            .row(part.constScanLine(rows - 1), part.width(), reinterpret_cast<uchar*>(m_lastRow.data()));
    } else {
        const QImage lastRow = composed(part.copy(0, rows - 1, part.width(), 1), m_background, m_opaque);
        m_lastRow = QByteArray(reinterpret_cast<const char*>(lastRow.constScanLine(0)), rowBytes);
    }
    m_rows += rows;
    const bool last = m_rows == m_size.height();
    const qsizetype bytes = qsizetype(rows) * part.bytesPerLine();
    while (!m_running.empty() && m_bytesRunning + bytes > bytesInFlight)
        collectOldest();
    if (!m_pool) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(parallelBands());
    }
    auto task = std::make_shared<std::packaged_task<Compressed()>>(
        [part, above = std::move(above), background = m_background, opaque = m_opaque, last] {
            return compress(part, above, background, opaque, last);
        });
    m_running.push_back({task->get_future(), bytes});
    m_bytesRunning += bytes;
    m_pool->start([task] { (*task)(); });
}

std::optional<QByteArray> PNGStream::finish()
{
    while (!m_running.empty())
        collectOldest();
    if (m_rows != m_size.height() || m_size.isEmpty())
        return std::nullopt;
    uLong adler = 1;
    qsizetype deflated = 0;
    for (const Compressed& band : m_done) {
        if (!band.ok)
            return std::nullopt;
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
        deflated += band.deflated.size();
    }
    // IDAT chunks of at most 1 MB, as decoders read them comfortably: the
    // zlib stream is split where it stands, so each piece is copied once,
    // into a picture made its full size at the start.
    constexpr qsizetype chunk = 1 << 20;
    QByteArray png;
    png.reserve(8 + 25 + deflated + 6 + 12 * (deflated / chunk + 2 * qsizetype(m_done.size()) + 2));
    png.append("\x89PNG\r\n\x1a\n", 8);
    char header[13];
    qToBigEndian<quint32>(quint32(m_size.width()), header);
    qToBigEndian<quint32>(quint32(m_size.height()), header + 4);
    header[8] = 8;                            // bits per sample
    header[9] = m_opaque ? 2 : 6;             // RGB or RGBA
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", {QByteArrayView(header, 13)});

    const QByteArrayView start("\x78\x01", 2); // deflate with a 32 KB window, fastest
    char check[4];
    qToBigEndian<quint32>(quint32(adler), check);
    for (std::size_t index = 0; index < m_done.size(); ++index) {
        const QByteArrayView stream(m_done[index].deflated);
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const qsizetype size = std::min(chunk, stream.size() - at);
            const bool first = index == 0 && at == 0;
            const bool last = index + 1 == m_done.size() && at + size == stream.size();
            appendChunk(png, "IDAT",
                        {first ? start : QByteArrayView(), stream.sliced(at, size),
                         last ? QByteArrayView(check, 4) : QByteArrayView()});
        }
    }
    appendChunk(png, "IEND", {});
    m_done.clear();
    return png;
}

} // namespace KelvoPrint
