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
#include <set>

class QProcess;

namespace Editor {

// Why a request to the render helper got no answer of its own.
struct RenderFailure {
    enum class Kind {
        failed,     // the helper answered with an error (its text)
        ended,      // the helper or the page's web process ended first
        notStarted, // the helper could not be started
        tooLarge,   // the request is larger than a message may be; never sent
    };
    Kind kind = Kind::failed;
    QString text;
    qint64 size = 0;  // tooLarge: the request's bytes
    qint64 limit = 0; // tooLarge: the most a request may hold
    friend bool operator==(const RenderFailure&, const RenderFailure&) = default;
};

// Kelvo's end of the channel to kelvo-render, the helper that hosts the web
// engine. The helper is started on the first request, kept while requests
// come, let go after a minute without any, and started again on the next
// request after it ended for whatever reason. A request larger than a
// message may be is refused here, so the helper never sees it. A page given
// up while a request of its is unanswered is closed alone; the helper is
// ended only when it does not confirm that close either. Main thread only.
class RenderClient final : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(std::expected<QByteArray, RenderFailure>)>;

    static constexpr double idleTime = 60; // seconds without a request in flight
    // The same while a page that is costly to make again is kept (holdPage).
    static constexpr double heldIdleTime = 600;
    // Seconds the helper has to confirm closing a page given up on, before
    // it counts as hung.
    static constexpr double confirmTime = 10;

    RenderClient(QString program, std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent = nullptr);
    ~RenderClient() override;

    // The helper beside the running program ("kelvo-render" in its folder).
    static QString defaultProgram();
    // The process-wide client over the default program: one helper process,
    // with its web engine, serves every window.
    static RenderClient& shared();

    // Sends a request about a page; the reply comes once, later, on the main
    // thread. `close` is closePage.
    // `members`, when given, are more of the payload's members already
    // encoded (Render::encodedMember, comma-separated), so that a page of
    // megabytes is not encoded on the main thread.
    void send(Render::MessageKind kind, std::uint32_t page, const QJsonObject& payload, Reply reply,
              const QByteArray& members = {});
    // Drops a page in the helper. Its requests still unanswered are given up
    // (their replies never come); the helper must then confirm the close
    // within confirmTime, or it is restarted.
    void closePage(std::uint32_t page);
    // Keeps the helper longer without requests (heldIdleTime) while the page
    // is open: a diagram page costs a web engine's start and Mermaid's load
    // to make again. Closing the page, the helper's end or `held` false lets it go.
    void holdPage(std::uint32_t page, bool held = true);
    // Ends the helper now: the requests in flight fail as ended, the next
    // request starts it again.
    void restart();
    // The most a request may hold, in bytes: a message's limit, smaller in tests.
    void setRequestLimit(qsizetype bytes) { m_requestLimit = bytes; }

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
    void answerLater(Reply reply, RenderFailure failure);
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
    qsizetype m_requestLimit = Render::maximumPayload;
    Platform::Cancellable m_idle;
    std::set<std::uint32_t> m_held;
};

} // namespace Editor
