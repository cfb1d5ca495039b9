#pragma once

#include "KelvoPrint/PNGStream.h"

#include <QtCore/QSize>
#include <QtCore/QStringList>

#include <optional>

namespace Platform {
class PDFPages;
}

namespace KelvoPrint {

// A picture of a PDF's first page: the page drawn `drawn` pixels big from the
// picture's top left, in a picture `pixels` big. A picture shorter than the
// drawn page loses the page's bottom; a taller one shows the background
// below it. Its rows can be drawn in runs, each run by a process of its own
// (the `kelvo-raster` helper), since the PDF reader draws one page at a time
// in a process.
struct PagePicture {
    QSize pixels;
    QSize drawn;

    // Rows [first, first + rows) into `png`, a stream of this picture from
    // row `first`, `bandHeight` rows at a time; false when the page could not
    // be drawn. Any thread.
    bool draw(Platform::PDFPages& document, int first, int rows, PNGStream& png, int bandHeight) const;
};

// One run of a picture's rows for the helper: what it is told, how it reads
// that, and its work.
struct PictureRun {
    QString pdf;   // the PDF's file
    QString piece; // where the helper writes the run's piece
    PagePicture picture;
    QColor background;
    int first = 0;
    int rows = 0;
    int bandHeight = 4096;

    QStringList arguments() const;
    static std::optional<PictureRun> read(const QStringList& arguments);
    // The run drawn and written as a piece; false on failure.
    bool draw() const;
};

} // namespace KelvoPrint
