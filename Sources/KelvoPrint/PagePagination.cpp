/*
 * Decides where a laid-out web page is cut into paper pages and has the result composed as a PDF.
 * The measuring script runs in the page and its JSON goes through measurement into blocks and
 * bands; slices turns these into cuts, and forcedBreaks and printPlanScript carry the cuts back
 * into the page for a print by the engine. compose, pageCount and paginate instead pass captured
 * PDFs to a separately loaded module. The only state kept between calls is constant: the scripts
 * and that module's entry table.
 */
#include "KelvoPrint/PagePagination.h"

#include "KelvoPrint/Composer/PageComposer.h"
#include "KelvoPrint/PDFTextEncoding.h"

#include <Platform/Core/ProgramModule.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace KelvoPrint::PagePagination {

namespace {

// What is never split across pages when it fits on one: rows, pictures,
// diagrams, formula blocks and the like. One list for the measurement's
// bands and the print's break rules.
const QString unsplittable
    = QStringLiteral("tr, img, svg, input, video, canvas, iframe, object, embed, figure, .math.display");

} // namespace

// Blocks are the direct children of body, while bands come from the whole tree: getClientRects
// gives a wrapped text node one rectangle per line, so a cut can fall between two lines of a
// paragraph. Tops count from the viewport, so the page must stand scrolled to its top for them to
// be lengths from the page's start. `unsplittable` has to be defined above this constant, as both
// are initialized in order of definition.
const QString measurementScript = QStringLiteral(R"JS((function () {
  const unsplittable = "%1";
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
    // A picture's labels are no lines of the page: the picture is one band.
    if (parent && parent.closest("svg")) continue;
    range.selectNodeContents(node);
    for (const rect of range.getClientRects())
      if (rect.width > 0 && rect.height > 0) bands.push({ top: rect.top, height: rect.height });
  }
  for (const element of document.querySelectorAll(unsplittable)) {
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
})())JS")
                                      .arg(unsplittable);

namespace {

// Gives 0 for a missing key or another type, which includes the null that JSON.stringify writes
// for NaN or an infinity.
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

// A list entry that is no object becomes an empty one, so it is read as an all-zero block or band
// and the entries after it are still read.
QJsonObject objectAt(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

Measurement measurement(const QString& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Malformed text gives a null document, which is no object either, so it ends here too.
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

// Walks down the page: a cut starts one page height below `top`, or at the content's end, and is
// then only moved upwards, first for a kept block, then for lines, then for a heading. The cut
// becomes the next `top`, so the slices leave no gap. Without blocks or bands, 2000 points on
// pages of 800 are cut at 800 and 1600, the last slice being 400 high.
QList<Slice> slices(double contentHeight, const QList<Block>& blocks, double pageHeight, const QList<Band>& bands)
{
    const double H = contentHeight;
    const double P = pageHeight;
    // The negated comparisons also catch NaN: a page height that is unusable gives one slice of
    // the whole content, a content height that is unusable gives none.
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
        // The block must start more than a point below `top`, or the page before it would be all
        // but empty. With pages of 800, a kept block from 700 to 1000 moves the first cut to 700;
        // one 900 high is cut at 800 instead.
        if (crossed != blocks.cend() && crossed->keepTogether && crossed->height <= P && top + 1 < crossed->top)
            cut = crossed->top;

        // Never cut through a line; each move takes the cut strictly upwards.
        for (;;) {
            // One pass is not enough, since the moved cut may run through another band. With a cut
            // at 800 and bands 790 to 810 and 780 to 795, the first pass gives 790 and the second
            // 780. The loop ends because a chosen band starts above the cut and there are finitely
            // many. A band higher than a page, or one that starts at the page's top, is left to be
            // cut.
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
            // Searched from the end of the document: the last block that lies wholly above the
            // cut, within half a point.
            const auto last = std::find_if(blocks.crbegin(), blocks.crend(), [&](const Block& block) {
                return block.top < cut && block.bottom() <= cut + 0.5;
            });
            if (last != blocks.crend() && last->isHeading && top + 1 < last->top) {
                const Block& heading = *last;
                const auto following = std::find_if(blocks.cbegin(), blocks.cend(), [&](const Block& block) {
                    return block.top >= heading.bottom() - 0.5;
                });
                // The cut has to leave room for the heading and the first line after it. With a
                // heading from 740 to 770 and a first line from 780 to 800, a cut at 780 moves up
                // to 740, while a cut at 800 stays.
                double threshold = heading.bottom();
                if (following != blocks.cend()) {
                    // The bands are not sorted by top, as rows and pictures follow the text lines,
                    // so all of them are looked at for the topmost one in the block.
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
        // A rest of less than a point joins this slice instead of making a page of its own, so the
        // last slice may be slightly higher than a page: 1600.6 points on pages of 800 give slices
        // of 800 and 800.6.
        if (H - cut < 1)
            cut = H;
        result.append({top, cut - top});
        top = cut;
        if (!(top < H - 0.5))
            break;
    }
    return result;
}

QList<double> forcedBreaks(const QList<Slice>& slices, const QList<Block>& blocks)
{
    QList<double> breaks;
    // Starts at the second slice, since the first one opens the print without a break.
    for (qsizetype index = 1; index < slices.size(); ++index) {
        const double cut = slices[index].top;
        if (std::ranges::any_of(blocks, [&](const Block& block) {
                return block.isHeading && std::abs(block.top - cut) < 0.5;
            }))
            breaks.append(cut);
    }
    return breaks;
}

QString printPlanScript(const QList<double>& breaks, double pageHeight)
{
    // The inline `important` values outrank the `!important` rule of the added style sheet; that
    // is how a row or picture taller than the page is released from `avoid` again.
    static const QString script = QStringLiteral(R"JS((function () {
  const page = %1, breaks = [%2];
  const style = document.createElement("style");
  style.textContent = "* { orphans: 1 !important; widows: 1 !important; }\n"
    + "%3 { break-inside: avoid !important; }";
  document.documentElement.appendChild(style);
  const fits = element => element.getBoundingClientRect().height <= page;
  // A block taller than a page would only start a page of its own and
  // still be cut: it is kept together only when it fits.
  for (const element of document.querySelectorAll("pre, blockquote, table, .callout, tr, %3"))
    if (!fits(element)) element.style.setProperty("break-inside", "auto", "important");
  for (const element of document.body.children) {
    const rect = element.getBoundingClientRect();
    if (rect.height <= 0) continue;
    const style = getComputedStyle(element);
    if (style.breakInside === "avoid" || ["TABLE", "PRE", "BLOCKQUOTE", "IMG", "FIGURE"].includes(element.tagName))
      element.style.setProperty("break-inside", rect.height <= page ? "avoid" : "auto", "important");
    if (breaks.some(cut => Math.abs(cut - rect.top) < 0.5))
      element.style.setProperty("break-before", "page", "important");
  }
  return true;
})())JS");
    // Three decimals and a point whatever the locale, as JavaScript reads them: 700 and 1480.5
    // become `700.000, 1480.500`. Without breaks the script gets an empty array.
    QStringList cuts;
    for (const double cut : breaks)
        cuts << QString::number(cut, 'f', 3);
    return script.arg(QString::number(pageHeight, 'f', 3), cuts.join(u", "_qs), unsplittable);
}

namespace {

// Loaded on the first composition; a module that does not load is said once,
// and every composition fails as an unreadable capture does.
const PageComposer::Entries* composer()
{
    // A failed load is remembered as well: the null pointer stays until the process ends, so the
    // module is not tried again and the message is not repeated.
    static const PageComposer::Entries* const entries = []() -> const PageComposer::Entries* {
        const auto entry = Platform::ProgramModule::entry(PageComposer::fileName, PageComposer::entryName,
                                                          Platform::ProgramModule::folders());
        if (!entry) {
            Platform::ProgramModule::reportUnavailable(
                PageComposer::fileName, QStringLiteral("pages cannot be composed for print"), entry.error());
            return nullptr;
        }
        // The cast is unchecked, so the function found under entryName must really have the type
        // PageComposer::Entry.
        return reinterpret_cast<PageComposer::Entry>(*entry)();
    }();
    return entries;
}

} // namespace

std::optional<QByteArray> compose(const QList<QByteArray>& pageData, QSizeF paperSize, double margin,
                                  const QList<double>& contentHeights)
{
    const PageComposer::Entries* entries = composer();
    if (!entries)
        return std::nullopt;
    const std::optional<QByteArray> pdf = entries->compose(pageData, paperSize, margin, contentHeights);
    // The repair hands back a PDF it cannot handle unchanged, so only the composer can make this
    // call give none.
    if (!pdf)
        return std::nullopt;
    return PDFTextEncoding::correctingChineseRadicals(*pdf);
}

std::optional<int> pageCount(const QByteArray& pdf)
{
    const PageComposer::Entries* entries = composer();
    // A module that did not load gives none, just as an unreadable PDF does.
    return entries ? entries->pageCount(pdf) : std::nullopt;
}

std::optional<QByteArray> paginate(const QByteArray& tallPageData, const QList<Slice>& slices, QSizeF paperSize,
                                   double margin)
{
    const PageComposer::Entries* entries = composer();
    return entries ? entries->paginate(tallPageData, slices, paperSize, margin) : std::nullopt;
}

} // namespace KelvoPrint::PagePagination
