/*
 * Serves requests from a descriptor on the event loop: each readable chunk goes through the
 * message reader, and each whole message is dispatched to a diagram page or an export page looked
 * up by its number. Pages answer through a callback, possibly long after the dispatch has
 * returned, so answers carry the request's id and may leave in a different order from the
 * requests. Two maps own the pages, and a weak reference to a shared flag lets late callbacks
 * notice that the service is gone. The finished signal reports the end with an exit code; the
 * service does not stop the process itself.
 */
#include "Render/Service/RenderService.h"

#include "Render/Diagrams/MermaidPage.h"
#include "Render/Paper/PaperPage.h"

#include <Platform/Core/Trace.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Render {

RenderService::RenderService(int input, int output, std::shared_ptr<Platform::Scheduler> scheduler)
    : m_input(input)
    , m_output(output)
    , m_scheduler(std::move(scheduler))
{
    m_notifier = new QSocketNotifier(m_input, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RenderService::readInput);
}

RenderService::~RenderService()
{
    *m_alive = false;
    // Destroys the pages while the members their callbacks use still exist.
    m_pages.clear();
    m_papers.clear();
}

void RenderService::readInput()
{
    // One read per activation is enough: the notifier fires again while input remains, and the
    // reader joins a message that spans several chunks.
    char chunk[65536];
    const ssize_t count = ::read(m_input, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // A descriptor at its end stays readable, so an enabled notifier would keep firing. A
        // cut-off message is logged, but the exit code is still 0.
        m_notifier->setEnabled(false);
        m_reader.finish();
        if (m_reader.error())
            std::fprintf(stderr, "kelvo-render: %s\n", qPrintable(describe(*m_reader.error())));
        emit finished(0);
        return;
    }
    m_reader.append(QByteArray(chunk, int(count)));
    // Whole messages ahead of a malformed header are still handled, because the reader meets the
    // error only when it gets there.
    while (const std::optional<Message> message = m_reader.next())
        handle(*message);
    if (m_reader.error()) {
        std::fprintf(stderr, "kelvo-render: %s\n", qPrintable(describe(*m_reader.error())));
        m_notifier->setEnabled(false);
        emit finished(1);
    }
}

MermaidPage* RenderService::page(std::uint32_t id) const
{
    const auto found = m_pages.find(id);
    return found == m_pages.end() ? nullptr : found->second.get();
}

bool RenderService::actOnTestRequest(const QString& code, MermaidPage& target,
                                     const std::function<void(std::expected<QByteArray, QString>)>& answer)
{
    if (!m_testRequests)
        return false;
    if (code.contains(u"kelvo-render:abort"))
        std::abort();
    if (code.contains(u"kelvo-render:hang")) {
        // Blocks the event loop, so no later request is read. The loop is needed because pause
        // returns after a handled signal.
        for (;;)
            ::pause();
    }
    if (code.contains(u"kelvo-render:busy")) {
        target.keepBusy(answer);
        return true;
    }
    return false;
}

bool RenderService::isSnapshotSize(QSize size, QSize pixels)
{
    // A picture of at most two pixels a point, of no more than 4000 points a
    // side; an empty size (no picture) has no pixels either.
    if (size.width() < 0 || size.height() < 0 || size.width() > 4000 || size.height() > 4000)
        return false;
    // An empty size passes here so that snapshotMany can keep a place for a diagram without a
    // picture. For a size of 300 by 200, the next test allows pixels from 1 by 1 up to 600 by 400.
    if (size.isEmpty())
        return pixels.isEmpty() && pixels.width() >= 0 && pixels.height() >= 0;
    return pixels.width() >= 1 && pixels.height() >= 1 && pixels.width() <= size.width() * 2
           && pixels.height() <= size.height() * 2;
}

void RenderService::handle(const Message& message)
{
    // Text that is not a JSON object yields an empty one, so the page number reads as 0 and the
    // other fields as zero or empty; the cases below have to cope with those values.
    const QJsonObject request = QJsonDocument::fromJson(message.payload).object();
    const auto pageID = std::uint32_t(request.value(u"page").toInteger());
    const std::weak_ptr<bool> alive = m_alive;
    const std::uint32_t id = message.id;
    // KELVO_RENDER_TRACE: each request's kind and how long its answer took.
    static const bool tracing = Platform::Trace::enabled("KELVO_RENDER_TRACE");
    QElapsedTimer clock;
    if (tracing)
        clock.start();
    // Holds copies of the id and the started clock, so it stays usable after this method returns.
    // The trace touches no member and can run before the check that the service still exists; a
    // size of -1 marks a failure.
    auto answer = [this, id, alive, clock, kind = int(message.kind)](std::expected<QByteArray, QString> result) {
        if (tracing)
            Platform::Trace::write(u"[render] "_qs, u"kind %1: %2 ms, %3 bytes"_qs.arg(kind).arg(clock.elapsed()).arg(
                                                       result ? result->size() : -1));
        if (alive.lock())
            reply(id, std::move(result));
    };
    switch (message.kind) {
    case MessageKind::load: {
        auto made = std::make_unique<MermaidPage>(request.value(u"folder").toString(), m_scheduler);
        made->pollsBehindTitle = !m_testRequests;
        made->processEnded = [this, pageID, alive] {
            if (!alive.lock())
                return;
            // The id of this event is the page's number, not that of the load request.
            send({MessageKind::pageEnded, pageID, {}});
            // Dropped once the page's own signal has returned.
            QMetaObject::invokeMethod(
                this, [this, pageID] { m_pages.erase(pageID); }, Qt::QueuedConnection);
        };
        MermaidPage* loading = made.get();
        // Stored before loading starts, so the map already owns the page if a callback comes at
        // once. A page already held under this number is destroyed by the assignment.
        m_pages[pageID] = std::move(made);
        loading->load(answer);
        return;
    }
    case MessageKind::render: {
        MermaidPage* target = page(pageID);
        if (!target) {
            answer(std::unexpected(QStringLiteral("The diagram page is not loaded.")));
            return;
        }
        const QJsonObject arguments = request.value(u"arguments").toObject();
        if (actOnTestRequest(arguments.value(u"code").toString(), *target, answer))
            return;
        target->render(arguments, answer);
        return;
    }
    case MessageKind::snapshot: {
        MermaidPage* target = page(pageID);
        if (!target) {
            answer(std::unexpected(QStringLiteral("The diagram page is not loaded.")));
            return;
        }
        const QSize size(request.value(u"width").toInt(), request.value(u"height").toInt());
        const QSize pixels(request.value(u"pixelWidth").toInt(), request.value(u"pixelHeight").toInt());
        // isSnapshotSize accepts an empty size, but a single snapshot would then have nothing to
        // draw, so it is refused here.
        if (!isSnapshotSize(size, pixels) || size.isEmpty()) {
            answer(std::unexpected(QStringLiteral("Could not draw the diagram.")));
            return;
        }
        target->snapshot(size, pixels, answer);
        return;
    }
    case MessageKind::renderMany: {
        MermaidPage* target = page(pageID);
        const QJsonArray diagrams = request.value(u"diagrams").toArray();
        if (!target || diagrams.isEmpty() || diagrams.size() > maximumDiagrams) {
            answer(std::unexpected(QStringLiteral("The diagram page is not loaded.")));
            return;
        }
        // All sources are checked before any drawing starts; the first one that holds a test
        // request takes over the answer for the whole batch.
        for (const QJsonValue& diagram : diagrams)
            if (actOnTestRequest(diagram.toObject().value(u"code").toString(), *target, answer))
                return;
        target->renderMany(diagrams, answer);
        return;
    }
    case MessageKind::snapshotMany: {
        MermaidPage* target = page(pageID);
        const QJsonArray sizes = request.value(u"sizes").toArray();
        QList<QSize> pictures, pixels;
        for (const QJsonValue& size : sizes) {
            const QJsonArray sides = size.toArray();
            const QSize picture(sides.at(0).toInt(), sides.at(1).toInt());
            const QSize pixelSize(sides.at(2).toInt(), sides.at(3).toInt());
            // Stopping early leaves fewer pictures than sizes, and the count comparison below then
            // refuses the whole request. An entry such as [300, 200] fails here, since its missing
            // pixel sides read as 0.
            if (!isSnapshotSize(picture, pixelSize))
                break;
            pictures.append(picture);
            pixels.append(pixelSize);
        }
        if (!target || pictures.isEmpty() || pictures.size() != sizes.size() || pictures.size() > maximumDiagrams) {
            answer(std::unexpected(QStringLiteral("Could not draw the diagram.")));
            return;
        }
        target->snapshotMany(pictures, pixels, answer);
        return;
    }
    case MessageKind::paper: {
        const QSize viewSize(request.value(u"width").toInt(), request.value(u"height").toInt());
        // A missing or non-numeric side reads as 0 and is refused by the lower bound.
        if (viewSize.width() < 1 || viewSize.height() < 1 || viewSize.width() > 10000 || viewSize.height() > 100000) {
            answer(std::unexpected(QStringLiteral("The document could not be rendered for export.")));
            return;
        }
        auto made = std::make_unique<PaperPage>(viewSize, m_scheduler);
        made->acceptsTestRequests = m_testRequests;
        made->processEnded = [this, pageID, alive] {
            if (!alive.lock())
                return;
            // Requests still waiting on this page get no answer of their own, so this event is
            // what tells the other side. The erase is queued because the page is still running
            // this callback, which it owns.
            send({MessageKind::pageEnded, pageID, {}});
            QMetaObject::invokeMethod(
                this, [this, pageID] { m_papers.erase(pageID); }, Qt::QueuedConnection);
        };
        PaperPage* loading = made.get();
        m_papers[pageID] = std::move(made);
        loading->load(request.value(u"html").toString().toUtf8(), request.value(u"settle").toString(),
                      request.value(u"pause").toDouble(), request.value(u"measure").toString(), answer);
        return;
    }
    case MessageKind::capture: {
        const auto found = m_papers.find(pageID);
        // Missing numbers read as 0, so a request without a width or height is refused, while one
        // without x or y starts at the page's corner. The negated comparisons would refuse NaN as
        // well.
        const QRectF rect(request.value(u"x").toDouble(), request.value(u"y").toDouble(),
                          request.value(u"width").toDouble(), request.value(u"height").toDouble());
        // A printed page may not exceed what a PDF viewer can show (200 inches).
        if (found == m_papers.end() || !(rect.width() >= 1) || !(rect.height() >= 1) || rect.width() > 19200
            || rect.height() > 40000 || !(rect.y() >= 0) || !(rect.x() >= 0)) {
            answer(std::unexpected(QStringLiteral("The document could not be rendered for export.")));
            return;
        }
        // The presence of viewWidth alone decides whether the view is resized; sides outside the
        // range are clamped rather than refused.
        std::optional<QSize> resize;
        if (request.contains(u"viewWidth"))
            resize = QSize(std::clamp(request.value(u"viewWidth").toInt(), 1, 10000),
                           std::clamp(request.value(u"viewHeight").toInt(), 1, 100000));
        // Blank paper below the rectangle, at most one more rectangle high.
        const double below = std::clamp(request.value(u"below").toDouble(), 0.0, rect.height());
        // With a rectangle 500 high, a `below` of 800 becomes 500 and a missing one 0. The height
        // check above also keeps the clamp's bounds in order.
        found->second->capture(rect, resize, request.value(u"pause").toDouble(), answer, below);
        return;
    }
    case MessageKind::print: {
        const auto found = m_papers.find(pageID);
        const QSizeF pageSize(request.value(u"width").toDouble(), request.value(u"height").toDouble());
        // As for a capture: a page no larger than a PDF viewer shows.
        if (found == m_papers.end() || !(pageSize.width() >= 72) || !(pageSize.height() >= 72)
            || pageSize.width() > 19200 || pageSize.height() > 19200) {
            answer(std::unexpected(QStringLiteral("The document could not be rendered for export.")));
            return;
        }
        found->second->print(pageSize, request.value(u"plan").toString(), answer);
        return;
    }
    case MessageKind::close:
        // The number may belong to either kind of page, so both maps are tried; erasing an absent
        // key does nothing.
        m_pages.erase(pageID);
        m_papers.erase(pageID);
        // Kelvo numbers a close it wants to hear back about: the helper is
        // still listening, only the page was slow.
        if (id != 0)
            answer(QByteArray());
        return;
    // The reader accepts these kinds as well formed, so one sent as a request gets a failure and
    // the service carries on.
    case MessageKind::reply:
    case MessageKind::failure:
    case MessageKind::pageEnded:
        answer(std::unexpected(QStringLiteral("Not a request.")));
        return;
    }
}

void RenderService::reply(std::uint32_t id, std::expected<QByteArray, QString> result)
{
    // An oversized payload would stop a reader with the same limit for good, so it is turned into
    // a failure of this one request. Exactly 64 MiB still passes; 70 MiB reports "70 MB, at most
    // 64 MB".
    if (result && result->size() > maximumPayload)
        result = std::unexpected(QStringLiteral("The page is too large to capture: %1 MB, at most %2 MB.")
                                     .arg(QString::number(double(result->size()) / (1 << 20), 'f', 0),
                                          QString::number(maximumPayload >> 20)));
    if (result)
        send({MessageKind::reply, id, *result});
    else
        send({MessageKind::failure, id, result.error().toUtf8()});
}

void RenderService::send(const Message& message)
{
    // Blocking writes: Kelvo reads as it goes, and a reader that has gone
    // away ends the write with an error (SIGPIPE is ignored in main).
    const QByteArray bytes = encode(message);
    // One write may take only part of the bytes: if it accepts 65536 of 100000, the next starts
    // there with 34464 left. Finishing the message before returning keeps frames from mixing.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_output, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        // The rest of the message is abandoned, and a reader that has gone away counts as a normal
        // end, hence code 0.
        if (count <= 0) {
            emit finished(0);
            return;
        }
        written += count;
    }
}

} // namespace Render
