/*
 * Places captured PDF pages on paper with qpdf, either one capture page per sheet (compose) or one
 * tall page cut into slices (paginate), and counts pages. Both routes parse the input into a
 * Source, copy a page into the output as a form XObject, let addPaperPage() draw it through a clip
 * and a matrix, and serialize with written(). PDF coordinates rise from the bottom left, so
 * distances from the top are subtracted from the paper height.
 */
#include "KelvoPrint/Composer/PageComposer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KelvoPrint::PageComposer {

namespace {

using PagePagination::captureScale;
using PagePagination::Slice;

std::string decimal(double value)
{
    // Fixed notation, since PDF number syntax has no exponent form; 0.00001 becomes 0.0000.
    return QByteArray::number(value, 'f', 4).toStdString();
}

struct Rect {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

std::optional<Rect> mediaBox(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle box = page.getMediaBox();
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    // A PDF rectangle may name any two opposite corners; sorting them keeps x0, y0 the lower left
    // and the sizes non-negative.
    return Rect{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// One paper page drawing `form` with the given content operators.
void addPaperPage(QPDF& out, QSizeF paper, QPDFObjectHandle form, const std::string& content)
{
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    // The name must match the "/Fx0 Do" operator in the content that compose() and paginate()
    // write.
    xobjects.replaceKey("/Fx0", form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, paper.width(), paper.height()}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
    QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(out.makeIndirectObject(page)), false);
}

std::optional<QByteArray> written(QPDF& out)
{
    QPDFWriter writer(out);
    writer.setOutputMemory();
    // The text-encoding repair reads classic cross-reference tables only.
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    if (!buffer)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// An input PDF and the bytes it reads from, which must outlive it.
struct Source {
    // Declared first so that it is destroyed last, after the QPDF reading from it.
    QByteArray bytes;
    QPDF pdf;
};

std::vector<QPDFPageObjectHelper> pagesOf(Source& source, int index)
{
    source.pdf.setSuppressWarnings(true);
    const std::string name = "capture " + std::to_string(index);
    // qpdf keeps the pointer rather than a copy, so source.bytes must not change from here on.
    // Input it cannot parse throws, which the entry functions catch.
    source.pdf.processMemoryFile(name.c_str(), source.bytes.constData(), size_t(source.bytes.size()));
    return QPDFPageDocumentHelper(source.pdf).getAllPages();
}

std::optional<QPDFPageObjectHelper> firstPage(Source& source, int index)
{
    std::vector<QPDFPageObjectHelper> pages = pagesOf(source, index);
    if (pages.empty())
        return std::nullopt;
    return pages.front();
}

std::optional<QByteArray> compose(const QList<QByteArray>& pageData, QSizeF paperSize, double margin,
                                  const QList<double>& contentHeights)
{
    if (pageData.isEmpty())
        return std::nullopt;
    const double W = paperSize.width();
    const double Hp = paperSize.height();
    const double m = margin;
    const double s = captureScale;
    try {
        QPDF out;
        out.emptyPDF();
        // Each source must outlive the writing: copied streams read from it.
        std::vector<std::unique_ptr<Source>> sources;
        // Counts pages across all inputs, because contentHeights runs over output pages: with two
        // captures of two pages each, the second capture's first page reads contentHeights[2].
        qsizetype placed = 0;
        for (int i = 0; i < pageData.size(); ++i) {
            // Held by pointer so that the QPDF objects stay where they are while the vector grows.
            auto& source = sources.emplace_back(std::make_unique<Source>());
            source->bytes = pageData[i];
            std::vector<QPDFPageObjectHelper> pages = pagesOf(*source, i);
            if (pages.empty())
                return std::nullopt;
            for (QPDFPageObjectHelper& page : pages) {
                const std::optional<Rect> box = mediaBox(page);
                if (!box)
                    return std::nullopt;
                const QPDFObjectHandle form = out.copyForeignObject(page.getFormXObjectForPage());
                // The visible height in layout points, then in the capture's own units.
                const double h = placed < contentHeights.size() ? contentHeights[placed] : box->height() * s;
                // If s were 0.5, with m 36, Hp 792, a box 1000 by 1400 at the origin and h 600,
                // visible is 1200, the matrix shifts by 36 and 792 - 36 - 700 = 56, and the clip
                // from y 200 to 1400 lands on 156 to 756 on paper.
                const double visible = h / s;
                ++placed;
                // The capture's top-left corner at the printable area's top-left
                // corner; the clip keeps its top h points and hides the fraction
                // of a point the capture adds below the slice.
                const std::string content = "q\n" + decimal(s) + " 0 0 " + decimal(s) + " " + decimal(m - s * box->x0)
                                            + " " + decimal(Hp - m - s * box->y1) + " cm\n" + decimal(box->x0) + " "
                                            + decimal(box->y1 - visible) + " " + decimal(box->width()) + " "
                                            + decimal(visible) + " re W n\n/Fx0 Do\nQ\n";
                addPaperPage(out, {W, Hp}, form, content);
            }
        }
        return written(out);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> paginate(const QByteArray& tallPageData, const QList<Slice>& slices, QSizeF paperSize,
                                   double margin)
{
    const double W = paperSize.width();
    const double Hp = paperSize.height();
    const double m = margin;
    const double s = captureScale;
    try {
        Source source;
        source.bytes = tallPageData;
        std::optional<QPDFPageObjectHelper> page = firstPage(source, 0);
        if (!page)
            return std::nullopt;
        const std::optional<Rect> box = mediaBox(*page);
        if (!box)
            return std::nullopt;
        QPDF out;
        out.emptyPDF();
        // Copied once and shared by all the paper pages, so the tall content is stored a single
        // time.
        const QPDFObjectHandle form = out.copyForeignObject(page->getFormXObjectForPage());
        const double T = box->height() * s; // in layout points
        // Here the clip comes before cm and is therefore in paper points, whereas compose() clips
        // in capture units. The capture's top edge lands at Hp - m + slice.top: with Hp 792, m 36
        // and a slice top of 700 that is 1456, so the layout point 700 below it falls on 756, the
        // top of the printable area.
        for (const Slice& slice : slices) {
            // Layout coordinates: x from 0 to W - 2m, the slice's top at the printable area's top.
            const std::string content = "q\n" + decimal(m) + " " + decimal(Hp - m - slice.height) + " "
                                        + decimal(W - 2 * m) + " " + decimal(slice.height) + " re W n\n" + decimal(s)
                                        + " 0 0 " + decimal(s) + " " + decimal(m - s * box->x0) + " "
                                        + decimal(Hp - m - T + slice.top - s * box->y0) + " cm\n/Fx0 Do\nQ\n";
            addPaperPage(out, {W, Hp}, form, content);
        }
        return written(out);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<int> pageCount(const QByteArray& pdf)
{
    try {
        Source source;
        source.bytes = pdf;
        // A document without pages counts as 0; an empty optional means that reading it threw.
        return int(pagesOf(source, 0).size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const Entries entries{compose, paginate, pageCount};

} // namespace

} // namespace KelvoPrint::PageComposer

// C linkage keeps the exported name unmangled and so equal to entryName. The table is static, so
// the pointer stays valid while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const KelvoPrint::PageComposer::Entries* kelvoPageComposer()
{
    return &KelvoPrint::PageComposer::entries;
}
