/*
 * Carries one page's requests to the render helper and routes a reply to the caller's answer or
 * failure callback. send() turns a failed reply into text for the user before it calls back, and
 * startTimeout() does the same when the time runs out. After finish(), late replies are dropped.
 * The helper's page is closed by finish() or, for a job that never got there, by the destructor.
 */
#include "Kelvo/Export/HelperPageJob.h"

#include "Kelvo/Export/ExportError.h"

#include <Editor/Rendering/RenderClient.h>

namespace Kelvo {

namespace {

QString failureText(const Editor::RenderFailure& failure, PageTooLarge::Road road, const QString& html)
{
    switch (failure.kind) {
    case Editor::RenderFailure::Kind::failed:
    case Editor::RenderFailure::Kind::notStarted:
        return failure.text;
    case Editor::RenderFailure::Kind::tooLarge:
        return PageTooLarge::measure(road, html, failure.size, failure.limit).localizedDescription();
    case Editor::RenderFailure::Kind::ended:
        break;
    }
    return localizedDescription(ExportError::renderingFailed);
}

} // namespace

HelperPageJob::HelperPageJob(Editor::RenderClient& client, std::shared_ptr<Platform::Scheduler> scheduler,
                             double timeout, PageTooLarge::Road road)
    : m_client(&client)
    , m_scheduler(std::move(scheduler))
    , m_page(client.makePageID())
    , m_timeout(timeout)
    , m_road(road)
{
}

HelperPageJob::~HelperPageJob()
{
    *m_alive = false;
    // The timer's callback captures this, so it must not outlive the job.
    m_timeoutTask.cancel();
    if (m_client && !m_finished)
        m_client->send(Render::MessageKind::close, m_page, {}, nullptr);
}

PreparedPage PreparedPage::prepare(QString html)
{
    // Encoded first, because the next line moves the text away.
    QByteArray member = Render::encodedMember(u"html"_qs, html);
    return {std::move(html), std::move(member)};
}

void HelperPageJob::send(Render::MessageKind kind, const QJsonObject& request,
                         std::function<void(const QByteArray&)> answer, std::function<void()> failed,
                         const PreparedPage& page)
{
    if (!m_client) {
        failed();
        return;
    }
    m_client->send(
        kind, m_page, request,
        [this, alive = std::weak_ptr<bool>(m_alive),
         html = page.html.isNull() ? request.value(u"html").toString() : page.html, answer = std::move(answer),
         failed = std::move(failed)](std::expected<QByteArray, Editor::RenderFailure> reply) {
            // The weak pointer is tested first: it expires with the job, and reading m_finished
            // after that would touch freed memory. The lock asks only whether the job exists, not
            // what the bool holds.
            if (!alive.lock() || m_finished)
                return;
            if (!reply) {
                m_failure = failureText(reply.error(), m_road, html);
                failed();
                return;
            }
            answer(*reply);
        },
        page.member);
}

void HelperPageJob::startTimeout(std::function<void()> failed)
{
    m_timeoutTask = m_scheduler->schedule(Platform::Scheduler::seconds(m_timeout), [this, failed = std::move(failed)] {
        m_failure = localizedDescription(ExportError::renderingTimedOut);
        failed();
    });
}

void HelperPageJob::finish()
{
    // Makes send()'s callback drop late replies, and keeps the destructor from closing the page a
    // second time.
    m_finished = true;
    m_timeoutTask.cancel();
    if (m_client)
        m_client->send(Render::MessageKind::close, m_page, {}, nullptr);
}

} // namespace Kelvo
