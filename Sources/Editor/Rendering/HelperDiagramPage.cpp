/*
 * Drives one diagram page that lives in a helper process, reached through RenderClient. load()
 * comes first and ties the page to the running helper by its generation number; render and
 * snapshot requests, single or in batches, follow. They all pass through request(), which turns
 * the client's failures into diagram errors and drops replies once this object has gone. Snapshot
 * replies are PNG bytes, decoded on a background task and handed over on the main thread. When the
 * helper ends, the pending callbacks are not called: processEnded is the one signal, so an owner
 * has to listen to it.
 */
#include "Editor/Rendering/HelperDiagramPage.h"

#include "Editor/Localized.h"

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QtEndian>

namespace Editor {

using Render::MessageKind;

// The returned function may outlive the client, so it holds a guarded pointer and looks again at
// each call. It gives null when the client has gone or the page's file is not found.
DiagramPageFactory HelperDiagramPage::factory(RenderClient& client)
{
    return [client = QPointer<RenderClient>(&client)]() -> std::unique_ptr<DiagramPage> {
        const std::optional<QString> page = Localized::url(QStringLiteral("Mermaid/mermaid.html"));
        if (!page || !client)
            return nullptr;
        // The helper is given the folder that holds the page, not the page's own path.
        return std::make_unique<HelperDiagramPage>(*client, QFileInfo(*page).absolutePath());
    };
}

HelperDiagramPage::HelperDiagramPage(RenderClient& client, QString folder)
    : m_client(&client)
    , m_folder(std::move(folder))
    , m_page(client.makePageID())
{
    // The client is the context object here, so the connection does not end with this page. It is
    // kept in m_ended for the destructor to cut.
    m_ended
        = QObject::connect(&client, &RenderClient::pageEnded, &client,
                           [this, alive = std::weak_ptr<bool>(m_alive)](std::uint64_t generation, std::uint32_t page) {
                               // Page number 0 concerns each page of that generation. For page 7
                               // loaded in generation 3, the signals (3, 0) and (3, 7) count,
                               // while (3, 8) and (2, 7) are ignored.
                               if (!alive.lock() || generation != m_generation || (page != 0 && page != m_page))
                                   return;
                               // Reset before the callback, so that a page destroyed in response
                               // sends no close message to a helper that has ended, and a second
                               // announcement for the same generation is ignored.
                               m_generation = 0;
                               if (processEnded)
                                   processEnded();
                           });
}

HelperDiagramPage::~HelperDiagramPage()
{
    *m_alive = false;
    QObject::disconnect(m_ended);
    // A close message makes sense only to the helper that loaded the page. With generation 0 or a
    // different one, just the client's hold on the page is released.
    if (!m_client || m_generation == 0 || m_generation != m_client->generation()) {
        if (m_client)
            m_client->holdPage(m_page, false); // the helper that had it has gone
        return;
    }
    // Dropped with a request unanswered (the bridge's time-out), the page
    // goes alone: an export page beside it in the helper goes on.
    m_client->closePage(m_page);
}

// Calls done at once, before returning, when the client has gone; otherwise when the reply comes.
// It is not called at all if this page is destroyed first or the helper ends, so a caller must not
// count on it for cleaning up.
void HelperDiagramPage::request(MessageKind kind, const QJsonObject& payload,
                                std::function<void(std::expected<QByteArray, DiagramError>)> done)
{
    if (!m_client) {
        done(std::unexpected(DiagramError::notDrawn()));
        return;
    }
    m_client->send(kind, m_page, payload,
                   [this, done = std::move(done),
                    alive = std::weak_ptr<bool>(m_alive)](std::expected<QByteArray, RenderFailure> reply) {
                       // Comes before the first use of this or done: the reply can arrive after
                       // the page was destroyed.
                       if (!alive.lock())
                           return;
                       if (reply) {
                           done(std::move(*reply));
                           return;
                       }
                       switch (reply.error().kind) {
                       // The one failure with a text of its own, which is passed on; the next two
                       // become the general error.
                       case RenderFailure::Kind::failed:
                           done(std::unexpected(DiagramError::message(reply.error().text)));
                           return;
                       case RenderFailure::Kind::notStarted:
                       case RenderFailure::Kind::tooLarge:
                           done(std::unexpected(DiagramError::notDrawn()));
                           return;
                       case RenderFailure::Kind::ended:
                           return; // the page's end is announced through processEnded
                       }
                   });
    // Read after send(), so that if sending brings up a new helper, its generation is the one
    // recorded. Later requests keep the first value, which the destructor and the pageEnded
    // handler compare against.
    if (m_generation == 0)
        m_generation = m_client->generation();
}

void HelperDiagramPage::load(std::function<void(std::optional<DiagramError>)> done)
{
    // Makes request() record the generation afresh, so a page loaded again after its helper ended
    // is tied to the new one.
    m_generation = 0;
    request(MessageKind::load, QJsonObject{{u"folder"_qs, m_folder}},
            [this, done = std::move(done)](std::expected<QByteArray, DiagramError> reply) {
                // Held only once loading has succeeded, and before done runs, so the hold is in
                // place when the caller goes on. The client is tested again because it may have
                // gone while the reply was under way.
                if (reply && m_client)
                    m_client->holdPage(m_page);
                done(reply ? std::nullopt : std::optional(reply.error()));
            });
}

namespace {

// A reply that is the page's text, handed on as it came or as its error.
std::function<void(std::expected<QByteArray, DiagramError>)>
textReply(std::function<void(std::expected<QString, DiagramError>)> done)
{
    return [done = std::move(done)](std::expected<QByteArray, DiagramError> reply) {
        if (reply)
            done(QString::fromUtf8(*reply));
        else
            done(std::unexpected(reply.error()));
    };
}

// Decodes the pictures (an empty PNG: none) on a background task and hands
// them over on the main thread, unless the page has gone by then: a batch's
// pictures take milliseconds each to decode, which the window's thread need
// not spend.
void decodeOffMainThread(std::vector<QByteArray> pngs, std::weak_ptr<bool> alive,
                         std::function<void(std::vector<DiagramPicture>)> done)
{
    // Pictures keep the order of the PNGs, and one that cannot be decoded becomes a null image
    // instead of shortening the list, so positions still match the request.
    Platform::Background::start([pngs = std::move(pngs), alive, done = std::move(done)]() mutable {
        std::vector<DiagramPicture> pictures;
        pictures.reserve(pngs.size());
        for (QByteArray& png : pngs) {
            // Decoding has to come before the next line, which moves the bytes into the picture.
            QImage image = png.isEmpty() ? QImage() : QImage::fromData(png, "PNG");
            pictures.emplace_back(std::move(image), std::move(png));
        }
        Platform::MainQueue::async([pictures = std::move(pictures), alive, done = std::move(done)]() mutable {
            // Tested at the moment of the hand-over: a page that goes away meanwhile does not stop
            // the decoding, only the callback.
            if (alive.lock())
                done(std::move(pictures));
        });
    });
}

} // namespace

void HelperDiagramPage::render(const QJsonObject& arguments,
                               std::function<void(std::expected<QString, DiagramError>)> done)
{
    request(MessageKind::render, QJsonObject{{u"arguments"_qs, arguments}},
            textReply(std::move(done)));
}

void HelperDiagramPage::snapshot(QSize size, QSize pixels,
                                 std::function<void(std::expected<DiagramPicture, DiagramError>)> done)
{
    request(MessageKind::snapshot,
            QJsonObject{{u"width"_qs, size.width()},
                        {u"height"_qs, size.height()},
                        {u"pixelWidth"_qs, pixels.width()},
                        {u"pixelHeight"_qs, pixels.height()}},
            [done = std::move(done),
             alive = std::weak_ptr<bool>(m_alive)](std::expected<QByteArray, DiagramError> reply) mutable {
                if (!reply) {
                    done(std::unexpected(reply.error()));
                    return;
                }
                decodeOffMainThread(
                    {std::move(*reply)}, alive, [done = std::move(done)](std::vector<DiagramPicture> pictures) {
                        // One PNG went in, so one picture comes out and front() exists even after
                        // a failed decode; the null image is what tells of it.
                        if (pictures.front().image.isNull())
                            done(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                        else // moved: a picture shared here would be copied whole when its pixel ratio is set
                            done(std::move(pictures.front()));
                    });
            });
}

void HelperDiagramPage::renderMany(const QJsonArray& arguments,
                                   std::function<void(std::expected<QString, DiagramError>)> done)
{
    request(MessageKind::renderMany, QJsonObject{{u"diagrams"_qs, arguments}},
            textReply(std::move(done)));
}

// Asks for several pictures in one message. The answer has one entry for each size, in the same
// order, with a null image where there is no picture.
void HelperDiagramPage::snapshotMany(const std::vector<QSize>& sizes, const std::vector<QSize>& pixels,
                                     std::function<void(std::expected<std::vector<DiagramPicture>, DiagramError>)> done)
{
    QJsonArray list;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const QSize size = sizes[index];
        // A size without a matching entry in pixels gets an invalid QSize, which counts as empty
        // and so asks for no picture.
        const QSize picture = index < pixels.size() ? pixels[index] : QSize();
        if (size.isEmpty() || picture.isEmpty()) {
            // Four zeros keep the place of a diagram that has nothing to draw; leaving it out
            // would shift the pictures after it.
            list.append(QJsonArray{0, 0, 0, 0});
            continue;
        }
        list.append(QJsonArray{size.width(), size.height(), picture.width(), picture.height()});
    }
    request(MessageKind::snapshotMany, QJsonObject{{u"sizes"_qs, list}},
            [count = sizes.size(), done = std::move(done),
             alive = std::weak_ptr<bool>(m_alive)](std::expected<QByteArray, DiagramError> reply) mutable {
                if (!reply) {
                    done(std::unexpected(reply.error()));
                    return;
                }
                // Each picture after its length; an empty one is none.
                std::vector<QByteArray> pngs;
                const QByteArray& bytes = *reply;
                qsizetype at = 0;
                // Each length is four bytes, highest first. For two diagrams, 00 00 00 03, three
                // bytes and 00 00 00 00 make 11 bytes: the position goes from 0 to 4, 7 and 11,
                // giving one PNG and one empty entry.
                while (pngs.size() < count && bytes.size() - at >= 4) {
                    const qsizetype length = qFromBigEndian<quint32>(bytes.constData() + at);
                    at += 4;
                    // Compared with what is left, not added to the position first, so a huge
                    // length cannot overflow the sum.
                    if (length > bytes.size() - at)
                        break;
                    pngs.push_back(length == 0 ? QByteArray() : bytes.sliced(at, length));
                    at += length;
                }
                // Too few entries, a cut-off picture or bytes left over fail the whole batch,
                // since a partial list could no longer be matched to its diagrams.
                if (pngs.size() != count || at != bytes.size()) {
                    done(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                    return;
                }
                decodeOffMainThread(
                    std::move(pngs), alive,
                    [done = std::move(done)](std::vector<DiagramPicture> pictures) { done(std::move(pictures)); });
            });
}

} // namespace Editor
