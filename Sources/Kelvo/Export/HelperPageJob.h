#pragma once

#include "Kelvo/Export/ExportError.h"

#include <Platform/Core/Scheduler.h>
#include <Render/Protocol/RenderMessage.h>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {
class RenderClient;
}

namespace Kelvo {

// An export page's text made ready for its request on any thread: the text,
// and the request's "html" member encoded (Render::encodedMember).
struct PreparedPage {
    QString html;
    QByteArray member;
    static PreparedPage prepare(QString html);
};

// One export page in the render helper, as the paper and picture roads both
// use it: its requests, their answers while the job runs, the time-out, and
// closing the page once. A page too large to send fails with the road's own
// words (PageTooLarge). Main thread only; lives as long as its job.
class HelperPageJob {
public:
    HelperPageJob(Editor::RenderClient& client, std::shared_ptr<Platform::Scheduler> scheduler, double timeout,
                  PageTooLarge::Road road);
    ~HelperPageJob();
    HelperPageJob(const HelperPageJob&) = delete;
    HelperPageJob& operator=(const HelperPageJob&) = delete;

    // Sends a request about the page. The answer reaches `answer` only while
    // the job runs; a failed request sets the failure and calls `failed`, as
    // does a helper client that has gone.
    // A prepared page goes with the request as its "html".
    void send(Render::MessageKind kind, const QJsonObject& request, std::function<void(const QByteArray&)> answer,
              std::function<void()> failed, const PreparedPage& page = {});
    // After the time-out: the timed-out failure, then `failed`.
    void startTimeout(std::function<void()> failed);
    void stopTimeout() { m_timeoutTask.cancel(); }
    // Once the job is done: no more answers, no time-out, the page closed.
    void finish();

    bool isFinished() const { return m_finished; }
    void setFailure(QString text) { m_failure = std::move(text); }
    const std::optional<QString>& failure() const { return m_failure; }

private:
    QPointer<Editor::RenderClient> m_client;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    std::uint32_t m_page = 0;
    double m_timeout = 0;
    PageTooLarge::Road m_road;
    bool m_finished = false;
    Platform::Cancellable m_timeoutTask;
    std::optional<QString> m_failure;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Kelvo
