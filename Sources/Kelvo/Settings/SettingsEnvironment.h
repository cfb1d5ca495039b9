#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

namespace Kelvo {

class UpdateController;

// Starts a program of its own, detached from this process: the relaunch's
// new instance. Tests put a fake in its place.
class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    // Whether the process started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// `QProcess::startDetached`.
class ProcessLauncher final : public AppLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

// What the settings window reaches outside the state; tests replace parts.
// The folder chooser is the state's own (`AppStateEnvironment::chooser`).
struct SettingsEnvironment {
    // None: `ProcessLauncher`.
    std::shared_ptr<AppLauncher> launcher;
    // Shows a folder in the file manager. None: `QDesktopServices::openUrl`.
    std::function<void(const QUrl&)> openURL;
    // None: `UpdateController::shared()`.
    UpdateController* updates = nullptr;
    // This program, as the relaunch starts it again. Empty: the running
    // executable.
    QString program;
};

} // namespace Kelvo
