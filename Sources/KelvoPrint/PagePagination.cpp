#include "KelvoPrint/PagePagination.h"

#include "KelvoPrint/PDFTextEncoding.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>
#include <vector>

namespace KelvoPrint::PagePagination {

const QString measurementScript = QStringLiteral(R"JS((function () {
  const body = document.body;
  const blocks = [];
  for (const element of body.children) {
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    const tag = element.tagName;
    if (rect.height <= 0) continue;
    blocks.push({
      top: rect.top,
      height: rect.height,
      keepTogether: style.breakInside === "avoid" || ["TABLE", "PRE", "BLOCKQUOTE", "IMG", "FIGURE"].includes(tag),
      isHeading: /^H[1-6]$/.test(tag)
    });
  }
  const bands = [];
  const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    const parent = node.parentElement;
    if (parent && (parent.tagName === "SCRIPT" || parent.tagName === "STYLE")) continue;
    range.selectNodeContents(node);
    for (const rect of range.getClientRects())
      if (rect.width > 0 && rect.height > 0) bands.push({ top: rect.top, height: rect.height });
  }
  for (const element of document.querySelectorAll("tr, img, input")) {
    const rect = element.getBoundingClientRect();
    if (rect.height > 0) bands.push({ top: rect.top, height: rect.height });
  }
  const style = getComputedStyle(body);
  return JSON.stringify({
    height: Math.max(1, ...blocks.map(block => block.top + block.height)),
    viewport: window.innerWidth,
    bodyWidth: body.getBoundingClientRect().width,
    fontSize: String(style.fontSize),
    lineHeight: String(style.lineHeight),
    tallest: blocks.reduce((tallest, block) => Math.max(tallest, block.height), 0),
    blocks: blocks,
    bands: bands
  });
})())JS");

namespace {

double number(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : 0;
}

bool boolean(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

QString text(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

QJsonArray array(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonObject objectAt(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

std::string decimal(double value)
{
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
    return Rect{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// One paper page drawing `form` with the given content operators.
void addPaperPage(QPDF& out, QSizeF paper, QPDFObjectHandle form, const std::string& content)
{
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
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
    QByteArray bytes;
    QPDF pdf;
};

std::optional<QPDFPageObjectHelper> firstPage(Source& source, int index)
{
    source.pdf.setSuppressWarnings(true);
    const std::string name = "capture " + std::to_string(index);
    source.pdf.processMemoryFile(name.c_str(), source.bytes.constData(), size_t(source.bytes.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source.pdf).getAllPages();
    if (pages.empty())
        return std::nullopt;
    return pages.front();
}

} // namespace

Measurement measurement(const QString& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject top = document.object();
    Measurement result;
    result.height = number(top, u"height");
    result.viewport = number(top, u"viewport");
    result.bodyWidth = number(top, u"bodyWidth");
    result.fontSize = text(top, u"fontSize");
    result.lineHeight = text(top, u"lineHeight");
    result.tallestBlock = number(top, u"tallest");
    for (const QJsonValue& value : array(top, u"blocks")) {
        const QJsonObject block = objectAt(value);
        result.blocks.append({number(block, u"top"), number(block, u"height"), boolean(block, u"keepTogether"),
                              boolean(block, u"isHeading")});
    }
    for (const QJsonValue& value : array(top, u"bands")) {
        const QJsonObject band = objectAt(value);
        result.bands.append({number(band, u"top"), number(band, u"height")});
    }
    return result;
}

QList<Slice> slices(double contentHeight, const QList<Block>& blocks, double pageHeight, const QList<Band>& bands)
{
    const double H = contentHeight;
    const double P = pageHeight;
    if (!(P > 1) || !(H > 0))
        return H > 0 ? QList<Slice>{{0, H}} : QList<Slice>{};
    if (!(H - 0.5 > 0))
        return {};

    QList<Slice> result;
    double top = 0;
    while (result.size() < maximumSlices) {
        const double limit = std::min(H, top + P);
        double cut = limit;

        // Keep a block together that fits on a page.
        const auto crossed = std::find_if(blocks.cbegin(), blocks.cend(), [&](const Block& block) {
            return block.top < limit && block.bottom() > limit;
        });
        if (crossed != blocks.cend() && crossed->keepTogether && crossed->height <= P && top + 1 < crossed->top)
            cut = crossed->top;

        // Never cut through a line; each move takes the cut strictly upwards.
        for (;;) {
            double highest = cut;
            bool found = false;
            for (const Band& band : bands) {
                if (band.height <= P && band.top < cut - 0.01 && top + 0.5 < band.top && cut + 0.01 < band.bottom()) {
                    highest = found ? std::min(highest, band.top) : band.top;
                    found = true;
                }
            }
            if (!found)
                break;
            cut = highest;
        }

        // No heading alone at the bottom of a page.
        if (!blocks.isEmpty()) {
            const auto last = std::find_if(blocks.crbegin(), blocks.crend(), [&](const Block& block) {
                return block.top < cut && block.bottom() <= cut + 0.5;
            });
            if (last != blocks.crend() && last->isHeading && top + 1 < last->top) {
                const Block& heading = *last;
                const auto following = std::find_if(blocks.cbegin(), blocks.cend(), [&](const Block& block) {
                    return block.top >= heading.bottom() - 0.5;
                });
                double threshold = heading.bottom();
                if (following != blocks.cend()) {
                    const Band* firstLine = nullptr;
                    for (const Band& band : bands)
                        if (band.top >= following->top - 0.5 && band.top < following->bottom()
                            && (!firstLine || band.top < firstLine->top))
                            firstLine = &band;
                    threshold = firstLine ? firstLine->bottom() : following->bottom();
                }
                if (cut + 0.01 < threshold)
                    cut = heading.top;
            }
        }

        if (cut <= top)
            cut = limit; // no better place: cut through whatever is there
        if (H - cut < 1)
            cut = H;
        result.append({top, cut - top});
        top = cut;
        if (!(top < H - 0.5))
            break;
    }
    return result;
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
        for (int i = 0; i < pageData.size(); ++i) {
            auto& source = sources.emplace_back(std::make_unique<Source>());
            source->bytes = pageData[i];
            std::optional<QPDFPageObjectHelper> page = firstPage(*source, i);
            if (!page)
                return std::nullopt;
            const std::optional<Rect> box = mediaBox(*page);
            if (!box)
                return std::nullopt;
            const QPDFObjectHandle form = out.copyForeignObject(page->getFormXObjectForPage());
            // The visible height in layout points, then in the capture's own units.
            const double h = i < contentHeights.size() ? contentHeights[i] : box->height() * s;
            const double visible = h / s;
            // The capture's top-left corner at the printable area's top-left
            // corner; the clip keeps its top h points and hides the fraction
            // of a point the capture adds below the slice.
            const std::string content = "q\n" + decimal(s) + " 0 0 " + decimal(s) + " " + decimal(m - s * box->x0) + " "
                                        + decimal(Hp - m - s * box->y1) + " cm\n" + decimal(box->x0) + " "
                                        + decimal(box->y1 - visible) + " " + decimal(box->width()) + " "
                                        + decimal(visible) + " re W n\n/Fx0 Do\nQ\n";
            addPaperPage(out, {W, Hp}, form, content);
        }
        const std::optional<QByteArray> pdf = written(out);
        if (!pdf)
            return std::nullopt;
        return PDFTextEncoding::correctingChineseRadicals(*pdf);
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
        const QPDFObjectHandle form = out.copyForeignObject(page->getFormXObjectForPage());
        const double T = box->height() * s; // in layout points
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

} // namespace KelvoPrint::PagePagination
