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
class PNGStream {
public:
    PNGStream(QSize size, QColor background);
    ~PNGStream();
    PNGStream(const PNGStream&) = delete;
    PNGStream& operator=(const PNGStream&) = delete;

    // The next rows: `band` is as wide as the picture, in any format; rows
    // past the picture's height are left out.
    void append(const QImage& band);
    // The PNG once every row has come; none before, or when a band could not
    // be compressed.
    std::optional<QByteArray> finish();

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

    QSize m_size;
    QColor m_background;
    bool m_opaque = true;
    int m_rows = 0;                           // rows appended so far
    QByteArray m_lastRow;                     // the previous band's last row, unfiltered
    std::vector<std::future<Compressed>> m_running;
    std::vector<Compressed> m_done;
};

} // namespace KelvoPrint
