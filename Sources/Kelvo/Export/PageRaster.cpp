#include "Kelvo/Export/PageRaster.h"

#include "Kelvo/Export/ExportError.h"

#include <Editor/Export/SnapshotPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <KelvoPrint/Picture/PNGStream.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/PDF/PDFPages.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

namespace Kelvo {

using Render::MessageKind;

namespace {

const QString pictureSettleScript
    = QStringLiteral("await document.fonts.ready;\n"
                     "const pictures = [...document.images];\n"
                     "// A picture that failed (complete, yet no size) will not come later.\n"
                     "const arrived = () => pictures.every(image => image.complete);\n"
                     "const deadline = Date.now() + 2000;\n"
                     "while (!arrived() && Date.now() < deadline)\n"
                     "  await new Promise(resolve => setTimeout(resolve, 50));\n"
                     "await Promise.all(pictures.map(image => image.decode().catch(() => {})));\n"
                     "// Two turns of the task queue rather than animation frames: the page is\n"
                     "// off screen, and an off-screen page can be throttled until a frame\n"
                     "// callback never comes.\n"
                     "await new Promise(resolve => setTimeout(resolve, 0));\n"
                     "await new Promise(resolve => setTimeout(resolve, 0));\n"
                     "return document.body.getBoundingClientRect().height;");

const QString heightScript = QStringLiteral("Math.max(document.body.getBoundingClientRect().height,\n"
                                            "         document.documentElement.scrollHeight)");

} // namespace

QString PageRaster::withoutPrintRules(const QString& html)
{
    // Only the look's own stylesheet (the page's first): a note may well
    // show the same words in a code block.
    const qsizetype end = html.indexOf(u"</style>");
    if (end < 0)
        return html;
    QString head = html.first(end);
    head.replace(u"@media print"_qs, u"@media not all"_qs);
    return head + html.sliced(end);
}

std::optional<QByteArray> PageRaster::raster(const QByteArray& pdf, QColor background, int bandHeight)
{
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::read(pdf);
    if (!document)
        return std::nullopt;
    // The capture prints 1 layout point as 0.75 pt: its size in layout points,
    // which are whole (the engine adds a fraction when it rounds the paper).
    const QSizeF printed = document->pagePointSize(0) / 0.75;
    const QSizeF page(std::round(printed.width()), std::round(printed.height()));
    const QSize pixels = Editor::SnapshotPage::pixelSize(page.width(), page.height());
    if (pixels.isEmpty() || bandHeight < 1)
        return std::nullopt;
    // Drawn at two pixels a layout point, the page's own size, a band at a
    // time, each band compressed while the next is drawn; a page cut at the
    // highest picture simply loses its bottom, and a page shorter than the
    // picture leaves the background below it.
    const QSize drawn(int(std::ceil(page.width() * Editor::SnapshotPage::scale)),
                      int(std::ceil(page.height() * Editor::SnapshotPage::scale)));
    KelvoPrint::PNGStream png(pixels, background);
    for (int top = 0; top < pixels.height(); top += bandHeight) {
        const int rows = std::min(bandHeight, pixels.height() - top);
        QImage band;
        if (top < drawn.height()) {
            band = document->render(0, drawn, QRect(0, top, pixels.width(), std::min(rows, drawn.height() - top)));
            if (band.isNull())
                return std::nullopt;
        }
        if (band.height() < rows) {
            QImage whole(pixels.width(), rows, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            if (!band.isNull())
                QPainter(&whole).drawImage(QPoint(0, 0), band);
            band = whole;
        }
        png.append(band);
    }
    return png.finish();
}

PreparedPage PageRaster::prepare(const QString& html)
{
    return PreparedPage::prepare(withoutPrintRules(html));
}

PageRaster::PageRaster(const QString& html, double width, double timeout, Editor::RenderClient& client,
                       std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : PageRaster(prepare(html), width, timeout, client, std::move(scheduler), parent)
{
}

PageRaster::PageRaster(const PreparedPage& page, double width, double timeout, Editor::RenderClient& client,
                       std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_job(client, std::move(scheduler), timeout, PageTooLarge::Road::image)
    , m_width(width)
{
    const QJsonObject request{{u"width"_qs, int(std::ceil(width))},
                              {u"height"_qs, 900},
                              {u"settle"_qs, pictureSettleScript},
                              {u"pause"_qs, settlePause},
                              {u"measure"_qs, heightScript}};
    m_job.send(
        MessageKind::paper, request,
        [this](const QByteArray& reply) {
            m_loaded = true;
            m_measurement = reply;
            start();
        },
        [this] { complete(std::nullopt); }, page);
}

PageRaster::~PageRaster()
{
    *m_alive = false;
}

void PageRaster::run(QColor background, std::function<void(std::optional<QByteArray>)> done)
{
    if (m_job.isFinished()) {
        done(std::nullopt);
        return;
    }
    m_background = background;
    m_finish = std::move(done);
    if (m_job.failure()) {
        complete(std::nullopt); // failed before the job was awaited
        return;
    }
    m_job.startTimeout([this] { complete(std::nullopt); });
    if (m_loaded)
        start();
}

void PageRaster::start()
{
    if (!m_finish || m_rendering || m_job.isFinished() || !m_measurement)
        return;
    m_rendering = true;
    draw(*m_measurement);
}

void PageRaster::draw(const QByteArray& measurement)
{
    const QJsonValue value = QJsonDocument::fromJson(measurement).object().value(u"value");
    m_contentHeight = value.isDouble() ? value.toDouble() : 0;
    const double height = Editor::SnapshotPage::pageHeight(m_contentHeight);
    const int width = int(std::ceil(m_width));
    // The view keeps its height: a capture prints the page at the paper's
    // size whatever the view's, and a view as tall as the page would have the
    // engine draw all of it on screen first.
    const QJsonObject request{
        {u"x"_qs, 0}, {u"y"_qs, 0}, {u"width"_qs, width}, {u"height"_qs, height}, {u"pause"_qs, 0}};
    m_job.send(
        MessageKind::capture, request,
        [this](const QByteArray& reply) {
            // Off the main thread: a tall page's picture takes a while to
            // draw and compress, and the window goes on meanwhile.
            Platform::Background::start([this, reply, background = m_background, alive = std::weak_ptr<bool>(m_alive)] {
                std::optional<QByteArray> png = raster(reply, background);
                Platform::MainQueue::async([this, alive, png = std::move(png)]() mutable {
                    if (alive.lock())
                        complete(std::move(png));
                });
            });
        },
        [this] { complete(std::nullopt); });
}

void PageRaster::complete(std::optional<QByteArray> data)
{
    if (!m_finish)
        return;
    auto finish = std::exchange(m_finish, nullptr);
    m_job.finish();
    finish(std::move(data));
}

} // namespace Kelvo
