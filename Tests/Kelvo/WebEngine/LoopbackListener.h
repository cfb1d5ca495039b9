#pragma once

#include "Support/Waiting.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtCore/QStringList>

namespace KelvoTest {

// A listener on this machine that notes the first line of every request it
// is sent and answers each with "not found", for as long as the test runs.
class LoopbackListener {
public:
    LoopbackListener()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                const qsizetype index = requests.size();
                requests.append(u"(connected)"_qs);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    if (!socket->canReadLine() || index >= requests.size() || requests[index] != u"(connected)")
                        return;
                    requests[index] = QString::fromLatin1(socket->readLine().trimmed());
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return u"http://127.0.0.1:%1"_qs.arg(server.serverPort()); }
    // Connects once itself and waits until that connection is accepted:
    // the listen queue is first in, first out, so whatever the pages sent
    // before has been seen by then.
    bool drain()
    {
        const qsizetype before = requests.size();
        QTcpSocket own;
        own.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!waitUntil([&] { return requests.size() > before; }, 60000))
            return false;
        requests.removeLast();
        return true;
    }

    QTcpServer server;
    QStringList requests;
};

} // namespace KelvoTest
