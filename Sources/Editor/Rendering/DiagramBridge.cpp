#include "Editor/Rendering/DiagramBridge.h"

#include <QtCore/QJsonDocument>

#include <cmath>

namespace Editor {

QString DiagramError::localizedDescription() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("Mermaid is not available.");
    case Kind::stopped:
        return notDrawnMessage();
    case Kind::notDrawn:
        return text.isEmpty() ? notDrawnMessage() : text;
    case Kind::message:
        break;
    }
    return text;
}

DiagramBridge::DiagramBridge(DiagramPageFactory factory, std::shared_ptr<Platform::Scheduler> scheduler)
    : m_factory(std::move(factory))
    , m_scheduler(std::move(scheduler))
{
}

DiagramBridge::~DiagramBridge()
{
    *m_alive = false;
}

QSize DiagramBridge::size(const QJsonObject& answer)
{
    const QJsonValue width = answer.value(u"width");
    const QJsonValue height = answer.value(u"height");
    const double w = width.isDouble() ? width.toDouble() : 400;
    const double h = height.isDouble() ? height.toDouble() : 200;
    // std::round rounds halves away from zero.
    return QSize(int(std::max(std::round(std::min(w, 1e9)), 1.0)), int(std::max(std::round(std::min(h, 1e9)), 1.0)));
}

void DiagramBridge::render(const QString& code, const DiagramAppearance& appearance, Completion completion)
{
    m_waiting.push_back({code, appearance, std::move(completion)});
    if (!m_current)
        startNext();
}

void DiagramBridge::startNext()
{
    if (m_current || m_waiting.empty())
        return;
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    run();
}

void DiagramBridge::run()
{
    const std::uint64_t generation = ++m_generation;
    if (!m_page) {
        m_page = m_factory ? m_factory() : nullptr;
        if (!m_page) {
            finish(std::unexpected(DiagramError::unavailable()));
            return;
        }
        m_pageState = PageState::loading;
        m_loadError.reset();
        m_page->processEnded = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                pageProcessEnded();
        };
        // The deadline covers loading too: a page that never finishes loading
        // must not hold the lock.
        m_deadline = m_scheduler->schedule(Platform::Scheduler::seconds(timeout), [this, generation] {
            if (generation == m_generation && m_current)
                finish(std::unexpected(DiagramError::notDrawn(QStringLiteral("The diagram took too long to draw."))),
                       true);
        });
        DiagramPage* page = m_page.get();
        page->load([this, page, generation, alive = std::weak_ptr<bool>(m_alive)](std::optional<DiagramError> error) {
            if (!alive.lock() || page != m_page.get())
                return;
            m_pageState = error ? PageState::failed : PageState::ready;
            m_loadError = error;
            if (generation != m_generation || !m_current)
                return;
            if (error)
                finish(std::unexpected(*error));
            else
                callPage();
        });
        return;
    }
    switch (m_pageState) {
    case PageState::failed:
        finish(std::unexpected(*m_loadError)); // a page that failed to load stays failed
        return;
    case PageState::loading:
        return; // the load's completion calls the page
    case PageState::ready:
        m_deadline = m_scheduler->schedule(Platform::Scheduler::seconds(timeout), [this, generation] {
            if (generation == m_generation && m_current)
                finish(std::unexpected(DiagramError::notDrawn(QStringLiteral("The diagram took too long to draw."))),
                       true);
        });
        callPage();
        return;
    }
}

void DiagramBridge::callPage()
{
    const std::uint64_t generation = m_generation;
    QJsonObject arguments{{u"code"_qs, m_current->code},
                          {u"theme"_qs, m_current->appearance.theme()},
                          {u"variables"_qs, m_current->appearance.variables()},
                          {u"background"_qs, m_current->appearance.background()}};
    DiagramPage* page = m_page.get();
    page->render(arguments, [this, page, generation,
                             alive = std::weak_ptr<bool>(m_alive)](std::expected<QString, DiagramError> answer) {
        if (!alive.lock() || page != m_page.get() || generation != m_generation || !m_current)
            return;
        if (!answer) {
            finish(std::unexpected(answer.error()));
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(answer->toUtf8());
        if (!document.isObject()) {
            finish(std::unexpected(DiagramError::message(QStringLiteral("Mermaid returned nothing."))));
            return;
        }
        const QJsonObject object = document.object();
        if (object.value(u"error").isString()) {
            finish(std::unexpected(DiagramError::message(object.value(u"error").toString())));
            return;
        }
        if (!object.value(u"svg").isString()) {
            finish(std::unexpected(DiagramError::message(QStringLiteral("No diagram was drawn."))));
            return;
        }
        const QString svg = object.value(u"svg").toString();
        const QSize measured = size(object);
        const QSize limited(std::min(measured.width(), maximumSide), std::min(measured.height(), maximumSide));
        page->snapshot(limited, [this, page, generation, svg, measured,
                                 alive = std::weak_ptr<bool>(m_alive)](std::expected<QImage, DiagramError> image) {
            if (!alive.lock() || page != m_page.get() || generation != m_generation || !m_current)
                return;
            if (!image) {
                finish(std::unexpected(image.error()));
                return;
            }
            if (image->isNull()) {
                finish(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                return;
            }
            QImage picture = *image;
            picture.setDevicePixelRatio(2); // two pixels per point
            finish(RenderedDiagram{svg, measured, picture});
        });
    });
}

void DiagramBridge::pageProcessEnded()
{
    if (m_current) {
        finish(std::unexpected(DiagramError::stopped()), true);
        return;
    }
    m_page.reset(); // the next render makes a fresh page
}

void DiagramBridge::finish(std::expected<RenderedDiagram, DiagramError> result, bool dropPage)
{
    m_deadline.cancel();
    ++m_generation;
    if (dropPage)
        m_page.reset();
    std::optional<Request> done = std::exchange(m_current, std::nullopt);
    std::weak_ptr<bool> alive = m_alive;
    if (done && done->completion)
        done->completion(std::move(result));
    if (alive.lock())
        startNext();
}

} // namespace Editor
