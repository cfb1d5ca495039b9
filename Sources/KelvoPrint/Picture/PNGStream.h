#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <future>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace KelvoPrint {

// A PNG written as its picture arrives, one band of rows at a time from the
// top, so that a page picture 60,000 pixels high is never held whole. Each
// band is laid on the background and compressed in pieces on a few threads
// while the next band is drawn; the pieces' streams end on a byte boundary (a
// sync flush) and join into one zlib stream, as parallel gzip does. Rows are
// filtered "Up" (a row less the row above: blank and repeated rows become
// zeros) and deflated at zlib's fastest level: a page picture is mostly flat
// colour. An opaque background gives RGB pixels, any other RGBA.
class PNGStream {
public:
    PNGStream(QSize size, QColor background);
    ~PNGStream();
    PNGStream(const PNGStream&) = delete;
    PNGStream& operator=(const PNGStream&) = delete;

    // The next rows: `band` is as wide as the picture, in any format; rows
    // past the picture's height are left out. A tall band is compressed in
    // pieces of `pieceRows` on several threads, sharing its pixels.
    void append(const QImage& band);
    // The PNG once every row has come; none before, or when a band could not
    // be compressed.
    std::optional<QByteArray> finish();

    // Pieces compressed at once, at most: the cores this process may use.
    static int parallelBands();
    static constexpr int pieceRows = 1024;
    // Pixels of appended rows waiting for or in compression, at most, before
    // `append` waits: about one band of a page picture, drawn while the one
    // before is compressed. With no more bands alive than that, a finished
    // band's memory goes to the next one rather than fresh pages, whose first
    // touch cost as much as drawing them.
    static constexpr qsizetype bytesInFlight = qsizetype(32) << 20;

private:
    struct Compressed {
        QByteArray deflated;
        unsigned long adler = 1;
        qsizetype length = 0; // filtered bytes in
        bool ok = false;
    };
    static Compressed compress(QImage band, QByteArray above, QColor background, bool opaque, bool last);
    void collectOldest();
    void appendPiece(const QImage& piece);

    QSize m_size;
    QColor m_background;
    bool m_opaque = true;
    int m_rows = 0;                           // rows appended so far
    QByteArray m_lastRow;                     // the previous band's last row, unfiltered
    struct Running {
        std::future<Compressed> result;
        qsizetype bytes = 0; // of the piece's pixels
    };
    std::unique_ptr<QThreadPool> m_pool;
    std::vector<Running> m_running;
    qsizetype m_bytesRunning = 0;
    std::vector<Compressed> m_done;
};

} // namespace KelvoPrint
