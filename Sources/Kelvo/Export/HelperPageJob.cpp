#include "Kelvo/Export/HelperPageJob.h"

#include "Kelvo/Export/ExportError.h"

#include <Editor/Rendering/RenderClient.h>

namespace Kelvo {

namespace {

QString failureText(const Editor::RenderFailure& failure)
{
    return failure.kind == Editor::RenderFailure::Kind::failed
                   || failure.kind == Editor::RenderFailure::Kind::notStarted
               ? failure.text
               : localizedDescription(ExportError::renderingFailed);
}

} // namespace

HelperPageJob::HelperPageJob(Editor::RenderClient& client, std::shared_ptr<Platform::Scheduler> scheduler,
                             double timeout)
    : m_client(&client)
    , m_scheduler(std::move(scheduler))
    , m_page(client.makePageID())
    , m_timeout(timeout)
{
}

HelperPageJob::~HelperPageJob()
{
    *m_alive = false;
    m_timeoutTask.cancel();
    if (m_client && !m_finished)
        m_client->send(Render::MessageKind::close, m_page, {}, nullptr);
}

void HelperPageJob::send(Render::MessageKind kind, const QJsonObject& request,
                         std::function<void(const QByteArray&)> answer, std::function<void()> failed)
{
    if (!m_client) {
        failed();
        return;
    }
    m_client->send(kind, m_page, request,
                   [this, alive = std::weak_ptr<bool>(m_alive), answer = std::move(answer),
                    failed = std::move(failed)](std::expected<QByteArray, Editor::RenderFailure> reply) {
                       if (!alive.lock() || m_finished)
                           return;
                       if (!reply) {
                           m_failure = failureText(reply.error());
                           failed();
                           return;
                       }
                       answer(*reply);
                   });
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
    m_finished = true;
    m_timeoutTask.cancel();
    if (m_client)
        m_client->send(Render::MessageKind::close, m_page, {}, nullptr);
}

} // namespace Kelvo
