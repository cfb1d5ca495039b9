#include "Kelvo/Export/PagePrinter.h"

#include "Kelvo/Export/ExportError.h"

#include <Editor/Rendering/RenderClient.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/Trace.h>
#include <Platform/PDF/PDFPages.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <cmath>

namespace Kelvo {

using namespace KelvoPrint;
using Render::MessageKind;

namespace {

constexpr const char* traceSwitch = "KELVO_PRINT_TRACE";

// Waits for the page's fonts and pictures (a picture that fails to decode counts as done).
const QString settleScript
    = QStringLiteral("await document.fonts.ready;\n"
                     "await Promise.all([...document.images].map(image => image.decode().catch(() => {})));\n"
                     "return document.body.getBoundingClientRect().height;");

QString whole(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

QString decimal(double value)
{
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(u'0') && !text.endsWith(u".0"))
        text.chop(1);
    return text;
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
    const double m = std::max({margins.left(), margins.right(), margins.top(), margins.bottom(), 24.0});
    const double w = paper.width();
    const double h = paper.height();
    if (std::isfinite(w) && std::isfinite(h) && w >= 300 && h >= 300 && w - 2 * m >= 200 && h - 2 * m >= 300)
        return {QSizeF(w, h), m};
    return {QSizeF(595.28, 841.89), 40};
}

PagePrinter::Geometry PagePrinter::paperGeometry()
{
    QPrinter printer;
    return paperGeometry(printer.pageLayout());
}

PagePrinter::PagePrinter(QString html, Destination destination, QString title, double timeout,
                         Editor::RenderClient& client, std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_job(client, std::move(scheduler), timeout,
            std::holds_alternative<File>(destination) ? PageTooLarge::Road::pdf : PageTooLarge::Road::print)
    , m_destination(std::move(destination))
    , m_title(std::move(title))
    , m_layoutHTML(std::move(html))
{
    const Geometry geometry = paperGeometry();
    m_pageSize = geometry.size;
    m_margin = geometry.margin;
    // The view has whole pixels; each capture is exactly as wide, so lines
    // wrap on paper as they were measured.
    m_viewWidth = std::max(1, int(std::floor(m_pageSize.width() - 2 * m_margin)));
    const int viewHeight = std::max(1, int(std::floor(m_pageSize.height() - 2 * m_margin)));
    const QJsonObject request{{u"html"_qs, m_layoutHTML}, {u"width"_qs, m_viewWidth},
                              {u"height"_qs, viewHeight}, {u"settle"_qs, settleScript},
                              {u"pause"_qs, settlePause}, {u"measure"_qs, PagePagination::measurementScript}};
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
    m_finish = std::move(done);
    if (m_job.failure()) {
        // The page failed before the job was awaited: report that, not a time-out.
        complete(std::nullopt);
        return;
    }
    m_job.startTimeout([this] { complete(std::nullopt); });
    if (m_loaded)
        startRendering();
}

void PagePrinter::startRendering()
{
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
    if (m_job.isFinished() || !(m_bodyHeight > 0)) {
        complete(std::nullopt);
        return;
    }
    m_slices = PagePagination::slices(m_bodyHeight, m_blocks, m_pageSize.height() - 2 * m_margin, m_bands);
    captureNext();
}

void PagePrinter::captureNext()
{
    if (m_job.isFinished())
        return; // the time-out has completed the job
    if (m_captures.size() == m_slices.size()) {
        composeAndDeliver();
        return;
    }
    const PagePagination::Slice& slice = m_slices[m_captures.size()];
    const QRectF rect(0, slice.top, m_viewWidth, std::max(1.0, std::ceil(slice.height)));
    trace(u"render rectangle ("_qs + decimal(rect.x()) + u", "_qs + decimal(rect.y()) + u", "_qs + decimal(rect.width())
          + u", "_qs + decimal(rect.height()) + u")"_qs);
    // The engine lays the printed page out a little lower than the screen and
    // rounds the paper down to whole points: a slice gets a few points of
    // extra paper so its last line stays on it. The next slice's first line is
    // taller than that, so the engine's page break keeps it off.
    const QJsonObject request{{u"x"_qs, rect.x()},
                              {u"y"_qs, rect.y()},
                              {u"width"_qs, rect.width()},
                              {u"height"_qs, rect.height()},
                              {u"below"_qs, std::ceil((rect.height() + paperSlack) * 0.75) / 0.75 - rect.height()},
                              {u"pause"_qs, 0}};
    m_job.send(
        MessageKind::capture, request,
        [this](const QByteArray& reply) {
            if (reply.isEmpty()) {
                complete(std::nullopt);
                return;
            }
            m_captures.append(reply);
            captureNext();
        },
        [this] { complete(std::nullopt); });
}

void PagePrinter::composeAndDeliver()
{
    QList<double> heights;
    QStringList cuts;
    for (const PagePagination::Slice& slice : m_slices) {
        heights << slice.height;
        cuts << QString::number(slice.top + slice.height, 'f', 1);
    }
    const std::optional<QByteArray> pdf = PagePagination::compose(m_captures, m_pageSize, m_margin, heights);
    if (!pdf) {
        complete(std::nullopt);
        return;
    }
    m_pdf = *pdf;
    trace(u"content "_qs + whole(m_bodyHeight) + u"pt, blocks "_qs + QString::number(m_blocks.size()) + u", paper "_qs
          + whole(m_pageSize.width()) + u"x"_qs + whole(m_pageSize.height()) + u", margin "_qs + whole(m_margin)
          + u", pages "_qs + QString::number(m_slices.size()) + u", cuts ["_qs + cuts.join(u", "_qs) + u"]"_qs);
    traceBodyRule(m_layoutHTML);
    // From here the time-out no longer applies: a print dialog may stay open
    // as long as the user needs.
    m_job.stopTimeout();
    const Result result{int(m_slices.size()), m_bodyHeight, m_pageSize, m_margin};
    if (const File* file = std::get_if<File>(&m_destination)) {
        if (auto written = Platform::FileSystem::writeAtomically(file->url, m_pdf); !written) {
            m_job.setFailure(written.error().localizedDescription());
            complete(std::nullopt);
            return;
        }
        complete(result);
    } else if (const PrintFile* file = std::get_if<PrintFile>(&m_destination)) {
        complete(present(m_pdf, file->url) ? std::optional(result) : std::nullopt);
    } else {
        present(m_pdf, std::nullopt);
        complete(result); // a cancelled print dialog still counts as success
    }
}

bool PagePrinter::present(const QByteArray& pdf, const std::optional<Platform::FileURL>& savingTo)
{
    if (savingTo) {
        // The print path to a file: the composed PDF itself, without a dialog.
        auto written = Platform::FileSystem::writeAtomically(*savingTo, pdf);
        return written.has_value();
    }
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::read(pdf);
    if (!document)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300); // each page is drawn as a picture: 300 dpi keeps it sharp and small
    printer.setPageLayout(
        QPageLayout(QPageSize(m_pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    printer.setDocName(m_title);
    if (printPanel) {
        if (!printPanel(printer))
            return false;
    } else {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF target = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int i = 0; i < document->pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        const QImage page = document->render(i, target.size().toSize());
        painter.drawImage(target, page);
    }
    return painter.end();
}

void PagePrinter::complete(std::optional<Result> result)
{
    if (!m_finish)
        return;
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
    const qsizetype end = html.indexOf(u'}', start);
    QString rule = end < 0 ? html.mid(start) : html.mid(start, end - start + 1);
    rule.replace(u'\n', u' ').replace(u"  "_qs, u" "_qs);
    trace(u"body rule: "_qs + rule);
}

} // namespace Kelvo
