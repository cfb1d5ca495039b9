#pragma once

#include <Platform/Core/Scheduler.h>
#include <Render/Protocol/RenderMessage.h>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <map>
#include <memory>

class QProcess;

namespace Editor {

// Why a request to the render helper got no answer of its own.
struct RenderFailure {
    enum class Kind {
        failed,     // the helper answered with an error (its text)
        ended,      // the helper or the page's web process ended first
        notStarted, // the helper could not be started
    };
    Kind kind = Kind::failed;
    QString text;
    friend bool operator==(const RenderFailure&, const RenderFailure&) = default;
};

// Kelvo's end of the channel to kelvo-render, the helper that hosts the web
// engine. The helper is started on the first request, kept while requests
// come, let go after a minute without any, and started again on the next
// request after it ended for whatever reason. Main thread only.
class RenderClient final : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(std::expected<QByteArray, RenderFailure>)>;

    static constexpr double idleTime = 60; // seconds without a request in flight

    RenderClient(QString program, std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent = nullptr);
    ~RenderClient() override;

    // The helper beside the running program ("kelvo-render" in its folder).
    static QString defaultProgram();
    // The process-wide client over the default program.
    static RenderClient& shared();

    // Sends a request about a page; the reply comes once, later, on the main
    // thread. `close` requests get no reply.
    void send(Render::MessageKind kind, std::uint32_t page, const QJsonObject& payload, Reply reply);
    // Ends the helper now (a request it did not answer in time): the requests
    // in flight fail as ended, the next request starts it again.
    void restart();

    // Page ids are never reused within a run, across helper restarts too.
    std::uint32_t makePageID() { return ++m_lastPage; }
    // The helper's run, counted from 1; 0 while none has started.
    std::uint64_t generation() const { return m_generation; }
    bool isRunning() const;
    qint64 processID() const;
    std::size_t inFlight() const { return m_requests.size(); }

signals:
    // The page's web process or the whole helper ended; `page` 0 means every
    // page of the run `generation`.
    void pageEnded(std::uint64_t generation, std::uint32_t page);

private:
    struct Request {
        std::uint32_t page;
        Reply reply;
    };

    bool ensureStarted();
    void readOutput();
    void helperEnded();
    void failAll(const RenderFailure& failure);
    void scheduleIdle();

    QString m_program;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    QPointer<QProcess> m_process;
    Render::MessageReader m_reader;
    std::map<std::uint32_t, Request> m_requests;
    std::uint32_t m_lastID = 0;
    std::uint32_t m_lastPage = 0;
    std::uint64_t m_generation = 0;
    Platform::Cancellable m_idle;
};

} // namespace Editor
