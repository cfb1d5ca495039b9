/*
 * Takes a page from HTML to a delivered PDF in two helper requests: the first loads and measures
 * it, the second prints it with breaks worked out from that measurement. The constructor sends the
 * first, but its answer is only stored until run() has supplied the callback; startRendering() is
 * where the two meet. From there control passes through measured(), print() and
 * composeAndDeliver(), which writes a file or goes through the print panel. Success and failure
 * both end in complete(), which calls the callback at most once.
 */
#include "Kelvo/Export/PagePrinter.h"

#include "Kelvo/Export/ExportError.h"

#include <Editor/Localized.h>
#include <Editor/Rendering/RenderClient.h>
#include <KelvoPrint/Spooler/PrintSpooler.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>

namespace Kelvo {

using namespace KelvoPrint;
using Render::MessageKind;

namespace {

constexpr const char* traceSwitch = "KELVO_PRINT_TRACE";

// Waits for the page's fonts and pictures (a picture that fails to decode counts as done).
const QString paperSettleScript
    = QStringLiteral("await document.fonts.ready;\n"
                     "await Promise.all([...document.images].map(image => image.decode().catch(() => {})));\n"
                     "return document.body.getBoundingClientRect().height;");

// Cuts the fraction off rather than rounding: 841.89 gives "841".
QString whole(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

QString PagePrinter::Result::text() const
{
    QString summary = QString::number(pages) + u" page"_qs + (pages == 1 ? u""_qs : u"s"_qs);
    if (contentHeight > 0)
        summary += u" ("_qs + whole(contentHeight) + u"pt of content on "_qs + whole(paperSize.width()) + u"x"_qs
                   + whole(paperSize.height()) + u" paper, "_qs + whole(margin) + u"pt margins)"_qs;
    return summary;
}

PagePrinter::Geometry PagePrinter::paperGeometry(const QPageLayout& layout)
{
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // One margin serves all four sides: the widest of them, and at least 24 points.
    const double m = std::max({margins.left(), margins.right(), margins.top(), margins.bottom(), 24.0});
    const double w = paper.width();
    const double h = paper.height();
    // Both the paper and the area inside its margins must be large enough. A sheet 420 wide with a
    // margin of 120 leaves 180, below 200, and is turned down. As the margin is at least 24, the
    // height has to reach 348 in practice.
    if (std::isfinite(w) && std::isfinite(h) && w >= 300 && h >= 300 && w - 2 * m >= 200 && h - 2 * m >= 300)
        return {QSizeF(w, h), m};
    // A default QPageLayout ends here too: it is invalid, its rectangle is empty, and so it fails
    // the minimum of 300.
    return {QSizeF(595.28, 841.89), 40};
}

QSize PagePrinter::printableArea(const Geometry& geometry)
{
    // On the fallback paper the width is 595.28 - 80 = 515.28, cut to 512, and the height is
    // 841.89 - 80 = 761.89, cut to 760. The lower limit of 4 keeps a side from becoming zero or
    // negative.
    const auto whole = [](double length) { return std::max(4, int(std::floor(length / 4)) * 4); };
    return QSize(whole(geometry.size.width() - 2 * geometry.margin),
                 whole(geometry.size.height() - 2 * geometry.margin));
}

PagePrinter::Geometry PagePrinter::paperGeometry()
{
    // Without the print module, the fallback paper.
    return paperGeometry(KelvoPrint::PrintPanel::defaultPageLayout().value_or(QPageLayout()));
}

// The job's road is read from `destination` before m_destination takes it over. This rests on
// m_job being declared ahead of m_destination, since members are initialized in the order of their
// declaration.
PagePrinter::PagePrinter(QString html, Destination destination, QString title, double timeout,
                         Editor::RenderClient& client, std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_job(client, std::move(scheduler), timeout,
            std::holds_alternative<File>(destination) ? PageTooLarge::Road::pdf : PageTooLarge::Road::print)
    , m_destination(std::move(destination))
    , m_title(std::move(title))
    , m_layoutHTML(std::move(html))
{
    // Worked out once and kept, so that the measurement, the cuts and the composed pages all use
    // the same paper.
    const Geometry geometry = paperGeometry();
    m_pageSize = geometry.size;
    m_margin = geometry.margin;
    const QSize printable = printableArea(geometry);
    m_viewWidth = printable.width();
    m_viewHeight = printable.height();
    const QJsonObject request{{u"html"_qs, m_layoutHTML}, {u"width"_qs, m_viewWidth},
                              {u"height"_qs, m_viewHeight}, {u"settle"_qs, paperSettleScript},
                              {u"pause"_qs, settlePause}, {u"measure"_qs, PagePagination::measurementScript}};
    // The failure callback can run before run() has been called. complete() then does nothing, and
    // run() finds the failure in the job.
    m_job.send(
        MessageKind::paper, request,
        [this](const QByteArray& reply) {
            m_loaded = true;
            m_measurement = reply;
            startRendering();
        },
        [this] { complete(std::nullopt); });
}

PagePrinter::~PagePrinter() = default;

void PagePrinter::run(std::function<void(std::optional<Result>)> done)
{
    // Stored before anything else, because complete() and startRendering() both return at once
    // without it.
    m_finish = std::move(done);
    if (m_job.failure()) {
        // The page failed before the job was awaited: report that, not a time-out.
        complete(std::nullopt);
        return;
    }
    // The time-out counts from here, not from the constructor that began the loading.
    m_job.startTimeout([this] { complete(std::nullopt); });
    if (m_loaded)
        startRendering();
}

void PagePrinter::startRendering()
{
    // Reached from the helper's answer and from run(), in either order. The first call to find
    // both a callback and a measurement goes on; m_rendering keeps the page from being printed
    // twice.
    if (!m_finish || m_rendering || m_job.isFinished() || !m_measurement)
        return;
    m_rendering = true;
    measured(*m_measurement);
}

void PagePrinter::measured(const QByteArray& reply)
{
    const QJsonValue value = QJsonDocument::fromJson(reply).object().value(u"value");
    if (value.isString()) {
        const PagePagination::Measurement measurement = PagePagination::measurement(value.toString());
        m_bodyHeight = measurement.height;
        m_blocks = measurement.blocks;
        m_bands = measurement.bands;
        trace(u"page laid out "_qs + whole(measurement.viewport) + u"pt wide, body "_qs + whole(measurement.bodyWidth)
              + u"pt, content "_qs + whole(measurement.height) + u"pt, font "_qs + measurement.fontSize + u"/"_qs
              + measurement.lineHeight + u", tallest block "_qs + whole(measurement.tallestBlock) + u"pt)"_qs);
    }
    // A reply without a string value leaves the height at 0 and fails here. Written as a negated
    // comparison, the test also catches NaN, which `<= 0` would let through.
    if (m_job.isFinished() || !(m_bodyHeight > 0)) {
        complete(std::nullopt);
        return;
    }
    m_slices = PagePagination::slices(m_bodyHeight, m_blocks, m_viewHeight, m_bands);
    print();
}

void PagePrinter::print()
{
    // One print of the whole page: the engine's own pages are the slices,
    // given its break rules by the plan (see printPlanScript).
    const QList<double> breaks = PagePagination::forcedBreaks(m_slices, m_blocks);
    // The same width and height as in the first request: the breaks were computed for that layout
    // and would fall elsewhere in another.
    const QJsonObject request{{u"width"_qs, m_viewWidth},
                              {u"height"_qs, m_viewHeight},
                              {u"plan"_qs, PagePagination::printPlanScript(breaks, m_viewHeight)}};
    m_job.send(
        MessageKind::print, request,
        [this](const QByteArray& reply) {
            if (reply.isEmpty()) {
                complete(std::nullopt);
                return;
            }
            composeAndDeliver(reply);
        },
        [this] { complete(std::nullopt); });
}

void PagePrinter::composeAndDeliver(const QByteArray& printed)
{
    QStringList cuts;
    // The bottom edge of each slice, used only in the trace: top 760 and height 700 give "1460.0".
    for (const PagePagination::Slice& slice : m_slices)
        cuts << QString::number(slice.top + slice.height, 'f', 1);
    // Counted in the printed PDF rather than taken from m_slices, so the result reports the pages
    // that the engine made.
    const std::optional<int> pages = PagePagination::pageCount(printed);
    // A row the engine moved to the next page draws half its collapsed top
    // border on the last pixel of the page before: each page shows all but
    // that pixel.
    const std::optional<QByteArray> pdf = pages ? PagePagination::compose({printed}, m_pageSize, m_margin,
                                                                          QList<double>(*pages, m_viewHeight - 1))
                                                : std::nullopt;
    if (!pdf) {
        complete(std::nullopt);
        return;
    }
    m_pdf = *pdf;
    trace(u"content "_qs + whole(m_bodyHeight) + u"pt, blocks "_qs + QString::number(m_blocks.size()) + u", paper "_qs
          + whole(m_pageSize.width()) + u"x"_qs + whole(m_pageSize.height()) + u", margin "_qs + whole(m_margin)
          + u", pages "_qs + QString::number(*pages) + u", cuts ["_qs + cuts.join(u", "_qs) + u"]"_qs);
    traceBodyRule(m_layoutHTML);
    // From here the time-out no longer applies: a print dialog may stay open
    // as long as the user needs.
    m_job.stopTimeout();
    const Result result{*pages, m_bodyHeight, m_pageSize, m_margin};
    if (const File* file = std::get_if<File>(&m_destination)) {
        if (const std::optional<QString> failed = writeFile(file->url)) {
            // Set before complete(), whose callback may ask for failure().
            m_job.setFailure(*failed);
            complete(std::nullopt);
            return;
        }
        complete(result);
    } else {
        // Null for a Printer destination, which makes present() call the print panel instead of
        // writing straight to a file.
        const PrintFile* printFile = std::get_if<PrintFile>(&m_destination);
        // A cancelled print dialog still counts as success.
        if (const std::optional<QString> failed
            = present(*pages, printFile ? std::optional(printFile->url) : std::nullopt)) {
            m_job.setFailure(*failed);
            complete(std::nullopt);
            return;
        }
        complete(result);
    }
}

std::optional<QString> PagePrinter::writeFile(const Platform::FileURL& url) const
{
    // Checked at the write itself: the dialog's file is known only now.
    if (refusal) {
        if (std::optional<QString> refused = refusal(url))
            return refused;
    }
    if (auto written = Platform::FileSystem::writeAtomically(url, m_pdf); !written)
        return written.error().localizedDescription();
    return std::nullopt;
}

std::optional<QString> PagePrinter::present(int pages, const std::optional<Platform::FileURL>& savingTo)
{
    if (savingTo)
        return writeFile(*savingTo); // the print path to a file, without a dialog
    const auto chosen = KelvoPrint::PrintPanel::choose(m_pageSize, m_title, pages, printPanel);
    // Two levels are unpacked here: the outer one holds an error from the panel, the inner one is
    // empty when the dialog was cancelled.
    if (!chosen)
        return Editor::Localized::string(QStringLiteral("The document could not be printed: %@"), {chosen.error()});
    if (!*chosen)
        return std::nullopt;
    // The composed PDF itself, never pages drawn again: to the file the
    // dialog names, or to the print system with the dialog's choices.
    if (const std::optional<QString>& file = (*chosen)->file)
        return writeFile(Platform::FileURL::fromPath(*file));
    const KelvoPrint::PrintSpooler::Job& job = (*chosen)->job;
    const std::expected<int, QString> submitted = KelvoPrint::PrintSpooler::submit(m_pdf, job);
    if (!submitted)
        return Editor::Localized::string(QStringLiteral("The document could not be printed: %@"),
                                         {submitted.error()});
    trace(u"job "_qs + QString::number(*submitted) + u" sent to "_qs + job.printer);
    return std::nullopt;
}

void PagePrinter::complete(std::optional<Result> result)
{
    if (!m_finish)
        return;
    // Taken out of the member first, so a second call, even one made from inside the callback,
    // returns above. The job is finished before the callback runs, so finished() is already true
    // there, and no member is touched afterwards.
    auto finish = std::exchange(m_finish, nullptr);
    m_job.finish();
    finish(result);
}

void PagePrinter::trace(const QString& message) const
{
    if (Platform::Trace::enabledNow(traceSwitch))
        Platform::Trace::write(u"[print] ", message);
}

void PagePrinter::traceBodyRule(const QString& html) const
{
    if (!Platform::Trace::enabledNow(traceSwitch))
        return;
    const qsizetype start = html.indexOf(u"body {");
    if (start < 0)
        return;
    // The rule ends at the first closing brace, or at the end of the text when there is none.
    const qsizetype end = html.indexOf(u'}', start);
    QString rule = end < 0 ? html.mid(start) : html.mid(start, end - start + 1);
    // A single pass that halves runs of spaces rather than collapsing them: four spaces become
    // two.
    rule.replace(u'\n', u' ').replace(u"  "_qs, u" "_qs);
    trace(u"body rule: "_qs + rule);
}

} // namespace Kelvo
