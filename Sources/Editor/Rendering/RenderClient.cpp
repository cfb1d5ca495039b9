#include "Editor/Rendering/RenderClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

namespace Editor {

using Render::Message;
using Render::MessageKind;

RenderClient::RenderClient(QString program, std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_scheduler(std::move(scheduler))
{
}

RenderClient::~RenderClient()
{
    m_idle.cancel();
    m_requests.clear();
    if (QProcess* process = m_process) {
        process->disconnect(this);
        // A closed channel ends the helper; one that does not end is killed.
        process->closeWriteChannel();
        if (!process->waitForFinished(2000))
            process->kill();
        process->waitForFinished(2000);
        delete process;
    }
}

QString RenderClient::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-render");
}

RenderClient& RenderClient::shared()
{
    // Parented to the application so the helper is let go before the
    // application object ends; ends with Kelvo otherwise too (the helper
    // watches its channel and its parent).
    static QPointer<RenderClient> client;
    if (!client)
        client = new RenderClient(defaultProgram(), Platform::mainScheduler(), QCoreApplication::instance());
    return *client;
}

bool RenderClient::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 RenderClient::processID() const
{
    return m_process ? m_process->processId() : 0;
}

bool RenderClient::ensureStarted()
{
    if (isRunning())
        return true;
    auto* process = new QProcess(this);
    process->setProgram(m_program);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QIODevice::ReadWrite);
    // Starting is a fork and an exec; a missing program fails at once.
    if (!process->waitForStarted(10000)) {
        delete process;
        return false;
    }
    m_process = process;
    ++m_generation;
    m_reader = Render::MessageReader();
    connect(process, &QProcess::readyReadStandardOutput, this, &RenderClient::readOutput);
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process)
            helperEnded();
        process->deleteLater();
    });
    return true;
}

void RenderClient::send(MessageKind kind, std::uint32_t page, const QJsonObject& payload, Reply reply,
                        const QByteArray& members)
{
    if (kind == MessageKind::close) {
        closePage(page);
        return;
    }
    m_idle.cancel();
    QJsonObject request = payload;
    request.insert(u"page"_qs, qint64(page));
    QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    if (!members.isEmpty()) {
        // The object always holds "page": the members follow a comma.
        body.chop(1);
        body.reserve(body.size() + members.size() + 2);
        body += ',';
        body += members;
        body += '}';
    }
    // The helper would end on a message over its limit, failing every
    // request in flight with this one.
    if (body.size() > m_requestLimit) {
        answerLater(std::move(reply),
                    RenderFailure{RenderFailure::Kind::tooLarge, QStringLiteral("The request is too large."),
                                  body.size(), m_requestLimit});
        scheduleIdle();
        return;
    }
    if (!ensureStarted()) {
        answerLater(std::move(reply), RenderFailure{RenderFailure::Kind::notStarted,
                                                    QStringLiteral("The diagram helper could not be started.")});
        return;
    }
    const std::uint32_t id = ++m_lastID;
    m_requests[id] = Request{page, std::move(reply)};
    m_process->write(Render::encode({kind, id, body}));
}

void RenderClient::answerLater(Reply reply, RenderFailure failure)
{
    // Answered later, like every other reply, so no caller is re-entered.
    QMetaObject::invokeMethod(
        this,
        [reply = std::move(reply), failure = std::move(failure)] {
            if (reply)
                reply(std::unexpected(failure));
        },
        Qt::QueuedConnection);
}

void RenderClient::holdPage(std::uint32_t page, bool held)
{
    if (held)
        m_held.insert(page);
    else
        m_held.erase(page);
}

void RenderClient::closePage(std::uint32_t page)
{
    m_held.erase(page);
    if (!isRunning())
        return; // its pages went with the helper
    m_idle.cancel();
    bool givenUp = false;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->second.page == page) {
            it = m_requests.erase(it);
            givenUp = true;
        } else {
            ++it;
        }
    }
    const QByteArray body = QJsonDocument(QJsonObject{{u"page"_qs, qint64(page)}}).toJson(QJsonDocument::Compact);
    if (!givenUp) {
        m_process->write(Render::encode({MessageKind::close, 0, body}));
        scheduleIdle();
        return;
    }
    // A page that did not answer may be slow, or the helper may be hung: the
    // helper answers this close at once unless it is the latter.
    const std::uint32_t id = ++m_lastID;
    auto deadline = std::make_shared<Platform::Cancellable>();
    *deadline = m_scheduler->schedule(Platform::Scheduler::seconds(confirmTime), [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        qWarning("kelvo-render: no answer in %g s; starting it again", confirmTime);
        restart();
    });
    // The confirmation belongs to no page: it is not given up with one.
    m_requests[id] = Request{0, [deadline](std::expected<QByteArray, RenderFailure>) { deadline->cancel(); }};
    m_process->write(Render::encode({MessageKind::close, id, body}));
}

void RenderClient::readOutput()
{
    QProcess* process = m_process;
    if (!process)
        return;
    m_reader.append(process->readAllStandardOutput());
    const std::uint64_t generation = m_generation;
    while (std::optional<Message> message = m_reader.next()) {
        if (message->kind == MessageKind::pageEnded) {
            std::vector<Reply> ended;
            for (auto it = m_requests.begin(); it != m_requests.end();) {
                if (it->second.page == message->id) {
                    ended.push_back(std::move(it->second.reply));
                    it = m_requests.erase(it);
                } else {
                    ++it;
                }
            }
            for (Reply& reply : ended)
                if (reply)
                    reply(std::unexpected(RenderFailure{RenderFailure::Kind::ended, {}}));
            emit pageEnded(generation, message->id);
        } else if (message->kind == MessageKind::reply || message->kind == MessageKind::failure) {
            const auto found = m_requests.find(message->id);
            if (found == m_requests.end())
                continue; // a request already given up
            Reply reply = std::move(found->second.reply);
            m_requests.erase(found);
            if (!reply)
                continue;
            if (message->kind == MessageKind::reply)
                reply(std::move(message->payload));
            else
                reply(std::unexpected(RenderFailure{RenderFailure::Kind::failed, QString::fromUtf8(message->payload)}));
        }
        // A reply may have restarted or let go of the helper.
        if (m_process != process || generation != m_generation)
            return;
    }
    if (const auto error = m_reader.error()) {
        // Out of step, or an answer over the limit: nothing more it says can be trusted.
        qWarning("kelvo-render: %s", qPrintable(Render::describe(*error)));
        restart();
        return;
    }
    scheduleIdle();
}

void RenderClient::failAll(const RenderFailure& failure)
{
    std::map<std::uint32_t, Request> requests = std::exchange(m_requests, {});
    for (auto& [id, request] : requests)
        if (request.reply)
            request.reply(std::unexpected(failure));
}

void RenderClient::helperEnded()
{
    m_idle.cancel();
    m_held.clear();
    const std::uint64_t generation = m_generation;
    if (QProcess* process = std::exchange(m_process, nullptr))
        process->disconnect(this);
    failAll(RenderFailure{RenderFailure::Kind::ended, {}});
    emit pageEnded(generation, 0);
}

void RenderClient::restart()
{
    QProcess* process = m_process;
    if (!process)
        return;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    process->deleteLater();
    helperEnded();
}

void RenderClient::scheduleIdle()
{
    if (!m_requests.empty() || !m_process)
        return;
    m_idle = m_scheduler->schedule(Platform::Scheduler::seconds(m_held.empty() ? idleTime : heldIdleTime), [this] {
        QProcess* process = m_process;
        if (!process || !m_requests.empty())
            return;
        // A closed channel ends the helper; its pages go with it.
        helperEnded();
        process->closeWriteChannel();
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(5000, process, [process] { process->kill(); });
    });
}

} // namespace Editor
