// kelvo-render: Kelvo's helper that hosts the web engine, so that a page
// which crashes the engine cannot take unsaved notes with it and Kelvo's own
// process loads no browser. Kelvo starts it and speaks to it over its
// standard streams (Render/Protocol/RenderMessage.h).

#include <Render/Diagrams/MermaidPage.h>
#include <Render/Service/RenderService.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace {

// Moves the channel off the standard streams: the web engine's own processes
// inherit 0 and 1, and a line they print must not land inside a message.
// Standard output then goes to standard error; standard input reads nothing.
std::pair<int, int> takeChannel()
{
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (input < 0 || output < 0 || nothing < 0)
        return {-1, -1};
    ::dup2(nothing, STDIN_FILENO);
    ::close(nothing);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return {input, output};
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with Kelvo even when Kelvo dies without closing the channel.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;
    std::signal(SIGPIPE, SIG_IGN);

    const auto [input, output] = takeChannel();
    if (input < 0) {
        std::perror("kelvo-render");
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to start for root; an unset switch is set
    // only then, so ordinary users keep the sandbox.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The pages' script runs once per diagram, not long enough for compiled
    // code to pay: the engine interprets it on one thread. Without machine
    // code the renderer also never makes memory executable (a protection
    // change, and a flush of every core's address cache, per compiled
    // function and regular expression). Mermaid's functions keep their
    // bytecode: each kind of diagram runs code no other kind does, and
    // bytecode dropped while another kind is drawn is parsed and compiled
    // again the next time. Feedback for the interpreter's inline caches is
    // kept from a function's first call: most of Mermaid's run only a few
    // times per diagram. A caller's own script flags win.
    std::vector<char*> arguments(argv, argv + argc);
    char engineArguments[] = "--webEngineArgs";
    char scriptFlags[] = "--js-flags=--jitless --single-threaded --no-flush-bytecode --no-lazy-feedback-allocation";
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--js-flags")) {
        arguments.push_back(engineArguments);
        arguments.push_back(scriptFlags);
    }
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);
    // The URL scheme and shared GL contexts must be set before the application object exists.
    Render::MermaidPage::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Widgets: an export page needs a view of its own to have a viewport.
    QApplication app(argumentCount, arguments.data());
    QGuiApplication::setApplicationName(QStringLiteral("kelvo-render"));
    // The export pages' views are its only windows, never on screen: the
    // helper ends with its channel, not when the last of them is deleted.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        Render::RenderService service(input, output, Platform::mainScheduler());
#if KELVO_RENDER_TEST_REQUESTS
        service.acceptTestRequests(qEnvironmentVariable("KELVO_RENDER_TEST_REQUESTS") == u"1");
#endif
        QObject::connect(&service, &Render::RenderService::finished, &app, [&](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
        QApplication::exec();
    }
    Render::MermaidPage::releaseAll();
    return exitCode;
}
