#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "Kelvo/State/AppState.h"

#include <memory>
#include <optional>

class QSocketNotifier;

namespace Kelvo {

class MainWindow;
class SingleInstance;

// The application as `main` makes it: one running instance per user, the
// single state object, the main window, and the ways the system asks the
// application to end (the session manager and SIGTERM), which all take the
// delegate's one terminate path. Make it after the QApplication.
class KelvoApplication final : public QObject {
    Q_OBJECT

public:
    // Tests hand the state a manual clock and their own panels.
    explicit KelvoApplication(AppStateEnvironment environment = {}, QObject* parent = nullptr);
    ~KelvoApplication() override;

    // Starts the application with the command line's arguments (without the
    // program name). An exit code when this process ends at once: the
    // arguments went to the running instance.
    std::optional<int> launch(const QStringList& arguments);
    // Releases the single-instance server and the windows, before the state.
    void finish();

    AppState& state() const { return *m_state; }
    SingleInstance* instance() const { return m_instance.get(); }
    MainWindow* mainWindow() const;

    // Brings the first main window forward, making one when none exists.
    MainWindow& reopen();
    // Arguments handed over by a later launch.
    void receive(const QList<QUrl>& urls);

    // Whether this run is the automation channel's: it never meets a running
    // instance.
    static bool isAutomationRun();

private:
    void watchTerminationSignal();

    AppStateEnvironment m_environment;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<AppState> m_state;
    QList<QPointer<MainWindow>> m_windows;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace Kelvo
