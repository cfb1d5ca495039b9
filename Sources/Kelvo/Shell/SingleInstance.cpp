#include "Kelvo/Shell/SingleInstance.h"

#include <Platform/Core/SupportFolder.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLockFile>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <functional>

#include <sys/socket.h>
#include <unistd.h>

namespace Kelvo {

namespace {

constexpr int connectTimeout = 2000; // milliseconds: a live server accepts at once
// The receiver acknowledges from its event loop, which a busy start-up can
// hold for a while: a connected server is never taken over for being slow.
constexpr int replyTimeout = 60000;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = Platform::supportFolder().path();
    QDir().mkpath(folder);
    return folder;
}

bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
}

QByteArray encode(const QList<QUrl>& urls)
{
    QJsonArray list;
    for (const QUrl& url : urls)
        list.append(url.toString(QUrl::FullyEncoded));
    return QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QList<QUrl>> decode(const QByteArray& message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QUrl> urls;
    for (const QJsonValue& value : document.array()) {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!value.isString() || !url.isValid())
            return std::nullopt;
        urls << url;
    }
    return urls;
}

// Runs on the listener's thread: reads each peer's one line, answers it
// there and hands the URLs on.
void acceptConnections(QLocalServer* server, const std::function<void(const QList<QUrl>&)>& deliver)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [socket, deliver] {
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
            if (socket->bytesAvailable() > SingleInstance::maximumMessageSize) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const auto urls = decode(socket->readLine(SingleInstance::maximumMessageSize));
            if (!urls) {
                socket->abort();
                return;
            }
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            deliver(*urls);
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        // A launch that connected while this one was still starting has
        // written already: its message may be waiting, with no signal to come.
        read();
    }
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    stop();
}

QString SingleInstance::serverPath()
{
    // One instance per support folder: a run with a folder of its own (the
    // automation channel, tests) never meets the user's running Kelvo.
    const QByteArray support = QFileInfo(Platform::supportFolder().path()).absoluteFilePath().toUtf8();
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(support, QCryptographicHash::Sha256).toHex().left(16));
    return runtimeFolder() + QStringLiteral("/kelvo-") + key;
}

QList<QUrl> SingleInstance::handOverForm(const QStringList& arguments, const QString& workingDirectory)
{
    QList<QUrl> urls;
    const QDir here(workingDirectory);
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (url.scheme().compare(QLatin1String("kelvo"), Qt::CaseInsensitive) == 0)
            urls << url;
        else if (url.isLocalFile())
            urls << QUrl::fromLocalFile(QDir::cleanPath(here.absoluteFilePath(url.toLocalFile())));
        else
            urls << QUrl::fromLocalFile(QDir::cleanPath(here.absoluteFilePath(argument)));
    }
    return urls;
}

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls)
{
    const QString path = serverPath();
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.lock())
        return Role::failed;
    switch (handOver(urls, path)) {
    case HandOver::accepted:
        return Role::handedOver;
    case HandOver::unanswered:
        return Role::unanswered;
    case HandOver::noServer:
        break;
    }

    // Nobody answered: whatever socket is there was left by a crash.
    QLocalServer::removeServer(path);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("org.kelvo.single-instance"));
    m_listener = new QObject;
    m_listener->moveToThread(m_thread.get());
    m_thread->start();
    bool listening = false;
    // Posted from the listener's thread; `stop` waits for that thread before
    // the instance goes, so the instance outlives every post.
    const auto deliver = [this](const QList<QUrl>& arrived) {
        QMetaObject::invokeMethod(
            this, [this, arrived] { emit received(arrived); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            auto* server = new QLocalServer(m_listener);
            server->setSocketOptions(QLocalServer::UserAccessOption);
            listening = server->listen(path);
            if (listening)
                QObject::connect(server, &QLocalServer::newConnection, server,
                                 [server, deliver] { acceptConnections(server, deliver); });
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        stop();
        return Role::failed;
    }
    return Role::primary;
}

void SingleInstance::stop()
{
    if (!m_thread)
        return;
    // The server closes (its socket file goes) on its own thread.
    QObject* listener = std::exchange(m_listener, nullptr);
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

SingleInstance::HandOver SingleInstance::handOver(const QList<QUrl>& urls, const QString& path)
{
    if (!QFileInfo::exists(path))
        return HandOver::noServer;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeout))
        return HandOver::noServer;
    socket.write(encode(urls));
    if (!socket.waitForBytesWritten(replyTimeout))
        return HandOver::unanswered;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(replyTimeout))
        reply += socket.readAll();
    return reply == acknowledgement ? HandOver::accepted : HandOver::unanswered;
}

} // namespace Kelvo
