/*
 * Queues requests for diagrams, has a page turn each into SVG and then a picture, and hands every
 * request its own outcome. A request moves from m_waiting to m_current, then passes through load
 * (for a new page only), render and snapshot, each of which answers through a callback. Starting,
 * ending or requeuing work raises m_generation, so a callback left over from earlier work sees a
 * different number and does nothing. Ending a render starts the next one, which keeps the queue
 * draining without outside calls.
 */
#include "Editor/Rendering/DiagramBridge.h"

#include "Editor/Rendering/EditorServices.h"
#include "Editor/Rendering/MermaidDiagramProvider.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>

namespace Editor {

// An error of kind notDrawn may carry its own text, such as the time-out's, and falls back to the
// general sentence without one. A message is returned as it stands, even when empty.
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

// The page's callbacks hold only weak references to m_alive. It is the last member declared and so
// the first destroyed, which means a callback that the page makes during its own destruction
// already finds it gone.
DiagramBridge::~DiagramBridge()
{
    *m_alive = false;
}

QSize DiagramBridge::size(const QJsonObject& answer)
{
    // A value that is not a JSON number, such as the string "300", counts as missing. The cap at
    // 1e9 comes before the conversion because a double beyond the range of int has no defined
    // result. A width of 812.5 gives 813 and a height of 0.2 gives 1.
    const QJsonValue width = answer.value(u"width");
    const QJsonValue height = answer.value(u"height");
    const double w = width.isDouble() ? width.toDouble() : 400;
    const double h = height.isDouble() ? height.toDouble() : 200;
    // std::round rounds halves away from zero.
    return QSize(int(std::max(std::round(std::min(w, 1e9)), 1.0)), int(std::max(std::round(std::min(h, 1e9)), 1.0)));
}

QSize DiagramBridge::pictureSize(QSize size, int ratio)
{
    // The limit applies in points before fitting, so a side of 5000 is fitted as 4000. The fitted
    // size stays fractional until it is multiplied: 320.5 points at ratio 2 make 641 pixels.
    const QSize limited(std::clamp(size.width(), 0, maximumSide), std::clamp(size.height(), 0, maximumSide));
    const QSizeF shown = MermaidDiagramProvider::fitted(QSizeF(limited), EditorServiceFactory::diagramWidth);
    return QSize(std::max(qRound(shown.width() * ratio), 1), std::max(qRound(shown.height() * ratio), 1));
}

namespace {

int fixedRatio = 0; // none: the screens'

} // namespace

int DiagramBridge::pixelRatio()
{
    if (fixedRatio > 0)
        return fixedRatio;
    // The cast also fails for a plain QCoreApplication, which has no screens to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 2;
    // Every screen, not the window's: a window moved to another screen
    // keeps its pictures sharp.
    double largest = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        largest = std::max(largest, screen->devicePixelRatio());
    // Ratios between 1 and 2 go up and larger ones are capped: 1.25 and 3 both give 2.
    return largest > 1 ? 2 : 1;
}

void DiagramBridge::setPixelRatio(int ratio)
{
    // Out-of-range values are pulled in: 5 becomes 2, and -1 becomes 0, which hands the choice
    // back to the screens.
    fixedRatio = std::clamp(ratio, 0, 2);
}

void DiagramBridge::render(const QString& code, const DiagramAppearance& appearance, Completion completion)
{
    // The ratio is taken now, not when the drawing starts, so a screen change while the request
    // waits does not alter it.
    m_waiting.push_back({code, appearance, std::move(completion), pixelRatio()});
    if (m_current.empty() && m_holds == 0)
        startNext();
}

void DiagramBridge::hold()
{
    ++m_holds;
}

void DiagramBridge::release()
{
    // A release without a matching hold is ignored, so the count never drops below zero. If a
    // render is still in flight, nothing starts here; finishMany goes on with the queue.
    if (m_holds > 0 && --m_holds == 0 && m_current.empty())
        startNext();
}

void DiagramBridge::startNext()
{
    if (!m_current.empty() || m_waiting.empty())
        return;
    // m_drawsMany is false until a page has been made, so the very first request goes alone. With
    // 30 requests waiting at that point and a page that batches, the runs are 1, 12, 12 and 5,
    // provided no run fails as a whole.
    const bool together = m_drawsMany && !m_afterFailure && !m_waiting.front().alone;
    do {
        m_current.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    } while (together && int(m_current.size()) < maximumBatch && !m_waiting.empty() && !m_waiting.front().alone);
    run();
}

void DiagramBridge::run()
{
    // Captured by the callbacks below, to tell this run from later ones.
    const std::uint64_t generation = ++m_generation;
    // The deadline covers loading too: a page that never finishes loading
    // must not hold the lock.
    const auto startDeadline = [this, generation] {
        m_deadline = m_scheduler->schedule(Platform::Scheduler::seconds(timeout), [this, generation] {
            if (generation != m_generation || m_current.empty())
                return;
            // Set before the calls below, because both reach startNext, which reads it to decide
            // whether to batch.
            m_afterFailure = true;
            if (m_current.size() > 1)
                retryAlone(true);
            else
                finish(std::unexpected(DiagramError::notDrawn(QStringLiteral("The diagram took too long to draw."))),
                       true);
        });
    };
    if (!m_page) {
        m_page = m_factory ? m_factory() : nullptr;
        if (!m_page) {
            // No page is kept here, so the next run asks the factory again.
            std::vector<Outcome> unavailable(m_current.size(), std::unexpected(DiagramError::unavailable()));
            finishMany(std::move(unavailable));
            return;
        }
        // Outlives the page: after one is dropped, startNext still batches by this value before
        // the new page exists. callPage copes if the new page turns out to draw singly.
        m_drawsMany = m_page->drawsMany();
        m_pageState = PageState::loading;
        m_loadError.reset();
        // Set before load, so that a process ending during loading is reported too.
        m_page->processEnded = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                pageProcessEnded();
        };
        startDeadline();
        DiagramPage* page = m_page.get();
        page->load([this, page, generation, alive = std::weak_ptr<bool>(m_alive)](std::optional<DiagramError> error) {
            if (!alive.lock() || page != m_page.get())
                return;
            // Stored ahead of the generation check, since the state belongs to the page and not to
            // the request that caused the load.
            m_pageState = error ? PageState::failed : PageState::ready;
            m_loadError = error;
            if (generation != m_generation || m_current.empty())
                return;
            // A load error is given to the whole batch without separate retries, as it concerns
            // the page and no single diagram.
            if (error)
                finishMany(std::vector<Outcome>(m_current.size(), std::unexpected(*error)));
            else
                callPage();
        });
        return;
    }
    switch (m_pageState) {
    case PageState::failed:
        // A page that failed to load stays failed.
        finishMany(std::vector<Outcome>(m_current.size(), std::unexpected(*m_loadError)));
        return;
    case PageState::loading:
        return; // the load's completion calls the page
    case PageState::ready:
        startDeadline();
        callPage();
        return;
    }
}

QJsonObject DiagramBridge::arguments(const Request& request)
{
    return QJsonObject{{u"code"_qs, request.code},
                       {u"theme"_qs, request.appearance.theme()},
                       {u"variables"_qs, request.appearance.variables()},
                       {u"background"_qs, request.appearance.background()}};
}

DiagramBridge::Outcome DiagramBridge::answered(const QJsonObject& object)
{
    // An error text wins even if an SVG is present. The picture is left empty for the caller to
    // fill in after the snapshot.
    if (object.value(u"error").isString())
        return std::unexpected(DiagramError::message(object.value(u"error").toString()));
    if (!object.value(u"svg").isString())
        return std::unexpected(DiagramError::message(QStringLiteral("No diagram was drawn.")));
    return RenderedDiagram{object.value(u"svg").toString(), size(object), {}};
}

void DiagramBridge::callPage()
{
    if (m_current.size() > 1) {
        if (m_page->drawsMany()) {
            callPageMany();
            return;
        }
        // A page that draws one at a time: the rest wait their turn.
        while (m_current.size() > 1) {
            // Taking from the back and pushing to the front keeps arrival order: A, B, C in flight
            // with D waiting become A in flight with B, C, D waiting.
            m_waiting.push_front(std::move(m_current.back()));
            m_current.pop_back();
        }
    }
    const std::uint64_t generation = m_generation;
    DiagramPage* page = m_page.get();
    page->render(arguments(m_current.front()), [this, page, generation, alive = std::weak_ptr<bool>(m_alive)](
                                                   std::expected<QString, DiagramError> answer) {
        // m_alive must be tested first, since the other tests read members of the bridge. The
        // generation is needed beside the pointer because a new page could be allocated at the old
        // one's address.
        if (!alive.lock() || page != m_page.get() || generation != m_generation || m_current.empty())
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
        Outcome drawn = answered(document.object());
        if (!drawn) {
            finish(std::move(drawn));
            return;
        }
        const QSize measured = drawn->size;
        // Only the picture is limited; the result keeps the measured size. A diagram of 5200 by
        // 900 points is photographed at 4000 by 900 and still reports 5200 by 900.
        const QSize limited(std::min(measured.width(), maximumSide), std::min(measured.height(), maximumSide));
        const int ratio = m_current.front().ratio;
        page->snapshot(
            limited, pictureSize(limited, ratio),
            [this, page, generation, ratio, drawn = std::move(*drawn),
             alive = std::weak_ptr<bool>(m_alive)](std::expected<DiagramPicture, DiagramError> picture) mutable {
                if (!alive.lock() || page != m_page.get() || generation != m_generation || m_current.empty())
                    return;
                if (!picture) {
                    finish(std::unexpected(picture.error()));
                    return;
                }
                if (picture->image.isNull()) {
                    finish(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                    return;
                }
                drawn.image = std::move(picture->image);
                drawn.image.setDevicePixelRatio(ratio);
                drawn.png = std::move(picture->png);
                finish(std::move(drawn));
            });
    });
}

void DiagramBridge::callPageMany()
{
    const std::uint64_t generation = m_generation;
    DiagramPage* page = m_page.get();
    QJsonArray list;
    for (const Request& request : m_current)
        list.append(arguments(request));
    page->renderMany(list, [this, page, generation,
                            alive = std::weak_ptr<bool>(m_alive)](std::expected<QString, DiagramError> answer) {
        if (!alive.lock() || page != m_page.get() || generation != m_generation || m_current.empty())
            return;
        // A failed call or unreadable text becomes an empty array, whose size cannot match a batch
        // of two or more, so one test covers every whole-batch failure. The page is kept for the
        // retries.
        const QJsonArray answers = answer ? QJsonDocument::fromJson(answer->toUtf8()).array() : QJsonArray();
        if (answers.size() != qsizetype(m_current.size())) {
            retryAlone(false);
            return;
        }
        std::vector<Outcome> results;
        std::vector<QSize> sizes, pixels;
        std::vector<int> ratios;
        for (qsizetype index = 0; index < answers.size(); ++index) {
            // An entry that is not an object becomes an empty one and yields "No diagram was
            // drawn." for that request alone.
            results.push_back(answered(answers.at(index).toObject()));
            // The lists stay parallel to m_current: a diagram that failed keeps its place with an
            // empty size, for which no picture is taken.
            sizes.push_back(results.back() ? QSize(std::min(results.back()->size.width(), maximumSide),
                                                   std::min(results.back()->size.height(), maximumSide))
                                           : QSize());
            ratios.push_back(m_current[std::size_t(index)].ratio);
            pixels.push_back(sizes.back().isEmpty() ? QSize() : pictureSize(sizes.back(), ratios.back()));
        }
        // With nothing drawn there is nothing to photograph, so the errors go out at once.
        if (std::none_of(results.cbegin(), results.cend(), [](const Outcome& one) { return one.has_value(); })) {
            finishMany(std::move(results));
            return;
        }
        const std::weak_ptr<bool> living = m_alive;
        page->snapshotMany(
            sizes, pixels,
            [this, page, generation, alive = living, ratios = std::move(ratios),
             results = std::move(results)](std::expected<std::vector<DiagramPicture>, DiagramError> images) mutable {
                if (!alive.lock() || page != m_page.get() || generation != m_generation || m_current.empty())
                    return;
                if (!images || images->size() != results.size()) {
                    retryAlone(false);
                    return;
                }
                for (std::size_t index = 0; index < results.size(); ++index) {
                    // Keeps the diagram's own error from the render step.
                    if (!results[index])
                        continue;
                    DiagramPicture& picture = (*images)[index];
                    if (picture.image.isNull()) {
                        results[index]
                            = std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram.")));
                        continue;
                    }
                    picture.image.setDevicePixelRatio(ratios[index]);
                    results[index]->image = std::move(picture.image);
                    results[index]->png = std::move(picture.png);
                }
                finishMany(std::move(results));
            });
    });
}

void DiagramBridge::pageProcessEnded()
{
    // Makes the following requests go singly until one draws. It must precede the branches, which
    // may start the next run themselves.
    m_afterFailure = true;
    if (m_current.size() > 1) {
        retryAlone(true);
        return;
    }
    if (!m_current.empty()) {
        finish(std::unexpected(DiagramError::stopped()), true);
        return;
    }
    m_page.reset(); // the next render makes a fresh page
}

void DiagramBridge::finish(Outcome result, bool dropPage)
{
    // Must happen before finishMany, which starts the next run: that run has to find no page in
    // order to make a fresh one.
    if (dropPage)
        m_page.reset();
    std::vector<Outcome> results;
    results.push_back(std::move(result));
    finishMany(std::move(results));
}

void DiagramBridge::finishMany(std::vector<Outcome> results)
{
    m_deadline.cancel();
    ++m_generation;
    // m_current is emptied before any completion runs, because a completion may call render, which
    // starts work at once only when nothing is in flight.
    std::vector<Request> done = std::exchange(m_current, {});
    // Only a single request that succeeded ends the cautious mode; an error leaves it as it was.
    if (done.size() == 1 && !results.empty() && results.front())
        m_afterFailure = false;
    std::weak_ptr<bool> alive = m_alive;
    // Every completion is called, even when one of them ends the bridge:
    // they hold nothing of it.
    for (std::size_t index = 0; index < done.size() && index < results.size(); ++index)
        if (done[index].completion)
            done[index].completion(std::move(results[index]));
    // A completion may have destroyed the bridge, so members are touched again only after this
    // test. If a completion already started a run, startNext returns at once.
    if (alive.lock())
        startNext();
}

void DiagramBridge::retryAlone(bool dropPage)
{
    // No completion is called here: the requests are still open, and each gets a full deadline of
    // its own when it runs.
    m_deadline.cancel();
    ++m_generation;
    if (dropPage)
        m_page.reset();
    std::vector<Request> failed = std::exchange(m_current, {});
    // Walking backwards while pushing to the front restores the order: a failed batch A, B, C
    // ahead of D leaves A, B, C, D.
    for (auto request = failed.rbegin(); request != failed.rend(); ++request) {
        request->alone = true;
        m_waiting.push_front(std::move(*request));
    }
    startNext();
}

} // namespace Editor
