#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

namespace KelvoPrint {

// The paper road's pagination: the script that measures a laid-out page, the
// reader of its answer, the choice of cuts between pages and the composition
// of the captured slices onto paper. Pure and stateless.
//
// Lengths are points from the top of the laid-out page downwards; the page is
// laid out at the printable width, so one CSS pixel is one point.
namespace PagePagination {

struct Block {
    double top = 0;
    double height = 0;
    bool keepTogether = false; // must not be split
    bool isHeading = false;    // H1 to H6
    double bottom() const { return top + height; }
    friend bool operator==(const Block&, const Block&) = default;
};

// A band a cut must not cross: a line of text, a table row, an image, an input.
struct Band {
    double top = 0;
    double height = 0;
    double bottom() const { return top + height; }
    friend bool operator==(const Band&, const Band&) = default;
};

struct Slice {
    double top = 0;
    double height = 0;
    friend bool operator==(const Slice&, const Slice&) = default;
};

struct Measurement {
    double height = 0;   // content height
    double viewport = 0; // the window's width
    double bodyWidth = 0;
    QString fontSize;   // computed, e.g. "16px"
    QString lineHeight; // computed, e.g. "normal"
    double tallestBlock = 0;
    QList<Block> blocks; // document order
    QList<Band> bands;   // text lines first, then rows, images, inputs
    friend bool operator==(const Measurement&, const Measurement&) = default;
};

// Bounds the cutting, whatever a measurement holds.
inline constexpr int maximumSlices = 10000;
// A captured page prints one CSS pixel as 0.75 pt: placed at this scale, one
// pixel of the layout is one point on paper.
inline constexpr double captureScale = 4.0 / 3.0;

// A JavaScript expression whose value is the measurement as JSON text.
extern const QString measurementScript;

// Never fails: unreadable text gives the all-default measurement.
Measurement measurement(const QString& json);

// The slices in page order: contiguous from 0, each higher than 0, at most
// `maximumSlices`.
QList<Slice> slices(double contentHeight, const QList<Block>& blocks, double pageHeight, const QList<Band>& bands);

// The cuts that a print of the whole page must force: those that open a
// page with a heading, which the engine would otherwise leave alone at the
// bottom of the page before.
QList<double> forcedBreaks(const QList<Slice>& slices, const QList<Block>& blocks);

// A script that gives the laid-out page the break rules of its slices for
// one print by the engine, whose pages then are the slices: a forced break
// before each top-level block at one of `breaks`; blocks and rows kept
// together only where they fit on a page of `pageHeight`; rows, pictures,
// diagrams and formula blocks never split where they fit; no widow or
// orphan rule of the engine's own. Lines the engine never splits.
QString printPlanScript(const QList<double>& breaks, double pageHeight);

// The pages of the captures, in order (each printed at 0.75 pt per layout
// point), placed on paper pages: the top `contentHeights[i]` layout points
// of output page i (all of it without one) showing inside the margin. The
// text-encoding repair is run on the result. None when there are no pages or
// any capture cannot be read.
std::optional<QByteArray> compose(const QList<QByteArray>& pageData, QSizeF paperSize, double margin,
                                  const QList<double>& contentHeights);
// The number of pages of a PDF; none when it cannot be read.
std::optional<int> pageCount(const QByteArray& pdf);

// The same from one tall capture of the whole page, cut by the slices;
// without the repair.
std::optional<QByteArray> paginate(const QByteArray& tallPageData, const QList<Slice>& slices, QSizeF paperSize,
                                   double margin);

} // namespace PagePagination

} // namespace KelvoPrint
