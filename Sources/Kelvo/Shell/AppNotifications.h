#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

namespace Kelvo {

// The application's notifications: the menu bar and the delegate reach the
// main window's screen through them. Posting delivers later on the main
// thread, so a notification posted while no screen listens is lost.
class AppNotifications final : public QObject {
    Q_OBJECT

public:
    static AppNotifications& instance();

    // "KelvoNewFolder": the File menu asks for a new folder.
    static void postNewFolder();
    // "KelvoRename": the File menu asks to rename the open note.
    static void postRename();
    // "KelvoOpenDocument": a file or folder handed over from outside.
    static void postOpenDocument(const QUrl& url);
    // "KelvoUIDump": the automation channel asks for its dump.
    static void postUIDump();

signals:
    void newFolder();
    void rename();
    void openDocument(const QUrl& url);
    void uiDump();

private:
    AppNotifications() = default;
};

} // namespace Kelvo
