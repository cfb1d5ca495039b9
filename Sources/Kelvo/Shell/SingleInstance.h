#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QThread;

namespace Kelvo {

// One running Kelvo per user and support folder. The first launch listens on
// a local socket in the per-user runtime folder; a later launch hands its
// arguments over it and exits. Checking for a running instance and starting
// to listen happen under one lock file, so two launches at once never give
// two servers, and a socket left by a crashed instance is replaced.
//
// Only the same user can reach the socket: it lives in the user's own
// runtime folder with user-only permissions, and every peer's user id is
// checked before a word of its message is read.
//
// The server answers on a thread of its own, so a later launch is answered
// at once even while the main thread shows an alert or is busy; the URLs
// reach the main thread queued.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,    // this process listens and runs the application
        handedOver, // a running instance took the arguments: exit
        unanswered, // an instance runs but did not take them: exit with an error
        failed,     // no instance runs and no server could start: run without one
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket for the support folder, in the runtime folder.
    static QString serverPath();
    // Arguments as a running instance receives them: "kelvo:" links as they
    // are, "file:" URLs and plain paths as absolute file URLs.
    static QList<QUrl> handOverForm(const QStringList& arguments, const QString& workingDirectory);

    // Becomes the server or hands the URLs to the one that runs.
    Role start(const QList<QUrl>& urls);
    // Stops listening, so a relaunch can take over at once.
    void stop();

    // The largest message read from a peer, in bytes.
    static constexpr qint64 maximumMessageSize = 1 << 20;

signals:
    // A later launch's URLs, in its order (possibly none: it only asks to be
    // shown). Emitted on the thread the instance lives on.
    void received(const QList<QUrl>& urls);

private:
    enum class HandOver { noServer, accepted, unanswered };
    static HandOver handOver(const QList<QUrl>& urls, const QString& path);

    std::unique_ptr<QThread> m_thread;
    // Lives on `m_thread`, with the server and its connections as children.
    QObject* m_listener = nullptr;
};

} // namespace Kelvo
