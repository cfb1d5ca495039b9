#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace KelvoPrint {

// A PNG written as its picture arrives, one band of rows at a time from the
// top, so that a page picture 60,000 pixels high is never held whole. Each
// band is laid on the background and compressed on a thread of its own while
// the next band is drawn; the bands' streams end on a byte boundary (a sync
// flush) and join into one zlib stream, as parallel gzip does. Rows are
// filtered "Up" (a row less the row above: blank and repeated rows become
// zeros) and deflated at zlib's fastest level: a page picture is mostly flat
// colour. An opaque background gives RGB pixels, any other RGBA.
//
// A run of rows may also be compressed apart, in another process, as a
// `Piece` that the picture's own stream takes in its place: a piece starts
// on its own (its first row is filtered "None") and ends on a byte boundary.
class PNGStream {
public:
    // Rows `firstRow` onwards of a picture of `size`, for a piece; the whole
    // picture from its top otherwise. `threaded` false compresses each band
    // in the caller's thread, for a process that should keep to one thread.
    PNGStream(QSize size, QColor background, int firstRow = 0, bool threaded = true);
    ~PNGStream();
    PNGStream(const PNGStream&) = delete;
    PNGStream& operator=(const PNGStream&) = delete;

    // The next rows: `band` is as wide as the picture, in any format; rows
    // past the picture's height are left out.
    void append(const QImage& band);
    // The PNG once every row has come; none before, or when a band could not
    // be compressed.
    std::optional<QByteArray> finish();

    struct Piece {
        int rows = 0;
        quint32 adler = 1;  // of the filtered bytes
        qint64 length = 0;  // filtered bytes
        QByteArray deflated;
        // As it travels between processes; none when the bytes are not one.
        QByteArray serialized() const;
        static std::optional<Piece> read(QByteArrayView bytes);
    };
    // The rows appended so far as a piece; none when a band could not be
    // compressed or no row came.
    std::optional<Piece> finishPiece();
    // The next rows, compressed apart.
    void append(Piece piece);

    // Bands compressed at once, at most.
    static int parallelBands();

private:
    struct Compressed {
        QByteArray deflated;
        unsigned long adler = 1;
        qsizetype length = 0; // filtered bytes in
        bool ok = false;
    };
    static Compressed compress(QImage band, QByteArray above, QColor background, bool opaque, bool last);
    void collectOldest();

    void collectAll();

    QSize m_size;
    QColor m_background;
    bool m_opaque = true;
    int m_firstRow = 0;
    bool m_threaded = true;
    int m_rows = 0;                           // rows appended so far
    QByteArray m_lastRow;                     // the previous band's last row, unfiltered
    std::vector<std::future<Compressed>> m_running;
    std::vector<Compressed> m_done;
};

} // namespace KelvoPrint
