#include "Kelvo/Shell/KelvoApplication.h"

#include "Kelvo/Shell/MainWindow.h"
#include "Kelvo/Shell/SingleInstance.h"
#include "Kelvo/Shell/WorkspaceScreen.h"
#include "Kelvo/Automation/UIDump.h"
#include "Kelvo/Chrome/ToolbarOverflowStyle.h"
#include "Kelvo/Settings/FileDialogFolderChooser.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ZoomKeys.h"

#include <Editor/Localized.h>
#include <Editor/Model/WorkspaceScanAhead.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Kelvo {

namespace {

// The self-pipe that turns SIGTERM into an event of the main loop: the
// handler may only write a byte.
int terminationSockets[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationSockets[0], &byte, 1);
}

// The folder the launch opens after the window's first paint is scanned
// meanwhile: the last one named (it is the one that stays open), else the
// session's.
void scanLaunchFolderAhead(const QList<QUrl>& urls, const AppState& state)
{
    std::optional<QString> folder;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folder = url.toLocalFile();
    if (!folder && state.persistsSession())
        if (const auto& root = state.session().rootPath; root && QFileInfo(*root).isDir())
            folder = *root;
    if (folder)
        Editor::WorkspaceScanAhead::start(Platform::FileURL::fromPath(*folder));
}

} // namespace

KelvoApplication::KelvoApplication(AppStateEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

KelvoApplication::~KelvoApplication()
{
    finish();
}

bool KelvoApplication::isAutomationRun()
{
    return !qEnvironmentVariable("KELVO_UI_SCRIPT").isEmpty() || qEnvironmentVariableIsSet("KELVO_UI_DUMP");
}

std::optional<int> KelvoApplication::launch(const QStringList& arguments)
{
    const QList<QUrl> urls = SingleInstance::handOverForm(arguments, QDir::currentPath());
    if (!isAutomationRun()) {
        m_instance = std::make_unique<SingleInstance>();
        switch (m_instance->start(urls)) {
        case SingleInstance::Role::handedOver:
            m_instance.reset();
            return 0;
        case SingleInstance::Role::unanswered:
            m_instance.reset();
            QTextStream(stderr) << "Kelvo: the running Kelvo did not answer.\n";
            return 1;
        case SingleInstance::Role::failed:
            m_instance.reset(); // runs on its own rather than not at all
            break;
        case SingleInstance::Role::primary:
            connect(m_instance.get(), &SingleInstance::received, this, &KelvoApplication::receive);
            break;
        }
    }

    ToolbarOverflowStyle::install(); // before the first toolbar is made
    QApplication::setQuitOnLastWindowClosed(false); // the last window asks the terminate path itself
    AppStateEnvironment environment = m_environment;
    environment.opensSessionFolderLater = true; // the window's first paint comes first
    if (!environment.spellChecker)
        environment.spellChecker = Editor::makeSpellChecker(
            environment.defaults ? *environment.defaults : *Platform::UserDefaults::standard());
    m_state = std::make_unique<AppState>(nullptr, nullptr, true, environment);
    scanLaunchFolderAhead(urls, *m_state);
    ZoomKeys::install(m_state.get());

    // Links wait for the window; files and folders are opened by its screen.
    QList<QUrl> links;
    AppDelegate::launchURLs.clear();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            AppDelegate::launchURLs << url;
        else
            links << url;
    }
    AppDelegate::open(links);

    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager& manager) {
        if (AppDelegate::appState
            && !AppDelegate::applicationShouldTerminate(*AppDelegate::appState, AppDelegate::Requester::system))
            manager.cancel();
    });
    watchTerminationSignal();
    reopen();
    // Contrast and motion as the desktop's settings portal says (when it
    // answers): the session bus is reached after the window's first paint.
    connect(
        mainWindow(), &MainWindow::startedAfterFirstPaint, this,
        [] { Platform::Accessibility::shared().followDesktop(); }, Qt::SingleShotConnection);
    UIDump::scheduleIfRequested(); // launching has finished
    return std::nullopt;
}

void KelvoApplication::finish()
{
    if (m_instance)
        m_instance->stop();
    m_instance.reset();
    // The settings window works on the state: it goes before it.
    if (m_state)
        delete m_state->settingsPresentation().window();
    for (const auto& window : m_windows)
        delete window.data();
    m_windows.clear();
    if (AppDelegate::appState == m_state.get())
        AppDelegate::appState = nullptr;
    m_state.reset();
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
}

MainWindow* KelvoApplication::mainWindow() const
{
    for (const auto& window : m_windows)
        if (window)
            return window;
    return nullptr;
}

MainWindow& KelvoApplication::reopen()
{
    MainWindow* window = mainWindow();
    if (!window) {
        window = new MainWindow(*m_state);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->restoreFrame();
        QPointer<QWidget> chooserWindow(window);
        window->screen().chooseFolder = [chooserWindow, given = m_environment.chooser] {
            const QString prompt = Editor::Localized::string(QStringLiteral("Open"));
            const QString message
                = Editor::Localized::string(QStringLiteral("Choose the folder that holds your notes."));
            if (given)
                return given->chooseFolder(prompt, message);
            FileDialogFolderChooser chooser(chooserWindow);
            return chooser.chooseFolder(prompt, message);
        };
        m_windows << window;
    }
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    // A question or alert stays in front of its window: the window raised
    // over it would take every key while the box waits unseen.
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible())
        front = window;
    front->raise();
    front->activateWindow();
    return *window;
}

void KelvoApplication::receive(const QList<QUrl>& urls)
{
    reopen();
    AppDelegate::open(urls);
}

void KelvoApplication::watchTerminationSignal()
{
    if (terminationSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationSockets) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(terminationSockets[1], &byte, 1);
        AppDelegate::requestTermination(AppDelegate::Requester::terminationSignal);
    });
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace Kelvo
