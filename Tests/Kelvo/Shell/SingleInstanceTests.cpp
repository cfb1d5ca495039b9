// One running instance per user: hand-over, races, a stale socket, peers
// that send garbage, SIGTERM through the terminate path, and the installed
// desktop entry. The application runs as a child process, made as `main`
// makes it.

#include "Support/ScopedVariable.h"
#include "Support/TestEnvironment.h"

#include <Kelvo/Shell/KelvoApplication.h>
#include <Kelvo/Shell/SingleInstance.h>
#include <Kelvo/Shell/AppDelegate.h>
#include <Kelvo/State/AppState.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <algorithm>
#include <iostream>
#include <string>

#include <csignal>

#include <gtest/gtest.h>

namespace {

using Kelvo::SingleInstance;

// An unreadable or missing file gives a marker text and not an empty string, so a comparison with
// a note's contents fails visibly. The bytes are taken as UTF-8.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// ASSERT_TRUE leaves only this helper: a failed open marks the test as failed, but the caller runs
// on. The file is closed on return, so a child started afterwards reads the full contents.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The application as `main` runs it, with the arguments of
// KELVO_TEST_ARGUMENTS (one a line). It reports on standard output: "ready",
// "open PATH" for each note that becomes active, "link URL" for each link
// applied, "received N" for each hand-over. With KELVO_TEST_UNSAVED set, the
// open note's text becomes that text, unsaved ("dirty"). With
// KELVO_TEST_ALERT set, an alert shows ("alert") and the main thread is then
// held, as a long save holds it, until a line arrives on standard input.
const bool applicationRegistered = KelvoTest::registerChildMode(QStringLiteral("application"), [] {
    // QApplication keeps referring to argc and argv, so they are locals that outlive it. It sees
    // only the program name; the arguments under test go to launch() instead.
    int argc = 1;
    char name[] = "kelvo";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // Standard output is a pipe to the parent here. Without the flush a line would stay in the
    // stream's buffer and Child::waitFor would run into its deadline.
    const auto say = [&out](const QString& line) {
        out << line << '\n';
        out.flush();
    };
    // Replaced before launch(), so that a link is reported from the very start and not carried
    // out.
    Kelvo::AppDelegate::applyLink = [say](Kelvo::AppState&, const QUrl& url) { say("link " + url.toString()); };

    Kelvo::KelvoApplication kelvo;
    // Empty parts are skipped, so an unset or empty variable means no arguments at all. An
    // argument cannot itself contain a line break.
    const QStringList arguments = qEnvironmentVariable("KELVO_TEST_ARGUMENTS").split('\n', Qt::SkipEmptyParts);
    // A value means that another instance took the arguments: this process then ends with that
    // code, without an event loop. No value means that it goes on as the running instance.
    if (const auto exitCode = kelvo.launch(arguments)) {
        say("handed over");
        return *exitCode;
    }
    Kelvo::AppState& state = kelvo.state();
    const auto reportActive = [&state, say] {
        if (const auto* document = state.activeDocument())
            say("open " + document->url().path());
    };
    QObject::connect(&state, &Kelvo::AppState::activeIDChanged, &state, reportActive);
    QObject::connect(kelvo.instance(), &SingleInstance::received, &state,
                     [say](const QList<QUrl>& urls) { say(QStringLiteral("received %1").arg(urls.size())); });
    // A note that became active during launch() did so before the signal was connected, so it is
    // reported by hand. A repeated "open" line does no harm, as waitFor only asks whether the line
    // is there.
    reportActive();
    if (const QString unsaved = qEnvironmentVariable("KELVO_TEST_UNSAVED"); !unsaved.isEmpty()) {
        // The launch's notes open once the window has painted.
        const QDeadlineTimer opened(10000);
        // exec() has not been reached, so events are processed here or the note would never open.
        // If ten seconds pass without a note, "dirty" is left out but "ready" still follows, which
        // is why the test checks for both.
        while (!state.activeDocument() && !opened.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (auto* document = state.activeDocument()) {
            document->setText(unsaved);
            say("dirty");
        }
    }
    say("ready");
    if (qEnvironmentVariableIsSet("KELVO_TEST_ALERT")) {
        state.pendingAlert().setAlert(Kelvo::AppAlert("Could Not Save Document", "The note “Plan.md” is read-only."));
        auto* poll = new QTimer(&state);
        // Runs from the event loop every 10 ms until a message box is really visible, so "alert"
        // is not said merely because the alert was set.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, say] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            if (std::none_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
                    return qobject_cast<const QMessageBox*>(window) && window->isVisible();
                }))
                return;
            // Stopped before the blocking read, which holds the main thread: no signal is
            // delivered and no event handled there until Child::writeLine sends a line or the
            // input closes.
            poll->stop();
            say("alert");
            std::string line;
            std::getline(std::cin, line);
        });
        poll->start(10);
    }
    // "exit" comes after finish(), so its presence shows that the process left through the event
    // loop and was not cut off by the signal.
    const int result = QApplication::exec();
    kelvo.finish();
    say("exit");
    return result;
});

// A child application and its report lines.
class Child {
public:
    // Starts the test's own executable again; KELVO_TEST_CHILD selects the mode registered above.
    // The constructor does not wait, so a test must call waitFor or finish before relying on the
    // child.
    Child(const QString& supportFolder, const QStringList& arguments, const QString& unsaved = {}, bool alert = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set only when wanted, because the child asks whether this variable exists, whatever its
        // value. KELVO_TEST_UNSAVED can be passed every time, as the child treats an empty text as
        // none.
        if (alert)
            environment.insert("KELVO_TEST_ALERT", "1");
        environment.insert("KELVO_TEST_CHILD", "application");
        environment.insert("KELVO_SUPPORT_DIR", supportFolder);
        environment.insert("KELVO_TEST_ARGUMENTS", arguments.join('\n'));
        environment.insert("KELVO_TEST_UNSAVED", unsaved);
        m_process.setProcessEnvironment(environment);
        // Errors go straight to the test's own output, which keeps the captured standard output to
        // the report lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    // Ends a child that is left over when a failed ASSERT returns early from a test. This happens
    // before the fixture's temporary folder is removed, since the Child is a local of the test
    // body.
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits (bounded: child processes start a whole application) for a line.
    bool waitFor(const QString& line, int milliseconds = 30000)
    {
        // Searches everything reported since the start, so a line that came earlier is found at
        // once. The order of lines is therefore not checked.
        const QDeadlineTimer deadline(milliseconds);
        while (!lines().contains(line)) {
            // An ended process gives up early, but only once its output is drained: last lines
            // still waiting in the pipe get another pass.
            if (deadline.hasExpired() || (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable()))
                return false;
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    // Splits the whole output anew each time, because a read can stop in mid-line: "open /a/No"
    // followed by "tes.md" must end up as one entry. The list is overwritten by the next call.
    const QStringList& lines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        m_lines = m_output.split('\n', Qt::SkipEmptyParts);
        return m_lines;
    }
    // True only if the end is noticed within this call: QProcess::waitForFinished returns false
    // for a process already known to have finished.
    bool finish(int milliseconds = 30000) { return m_process.waitForFinished(milliseconds); }
    // Adds the line end that the child's std::getline waits for. No event loop runs in the test,
    // so the write is pushed out here.
    void writeLine(const QByteArray& line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5000);
    }
    // A crash or a kill gives -1, so it cannot pass for the clean exit code 0.
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    void terminate() { ::kill(pid_t(m_process.processId()), SIGTERM); }

private:
    QProcess m_process;
    QString m_output;
    QStringList m_lines;
};

// Each test has its own support folder and notes. Children given the same support folder find each
// other, which is what the hand-over tests build on.
class InstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(applicationRegistered);
        ASSERT_TRUE(QDir(folder.path()).mkpath("support"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes"));
        writeFile(path("Notes/Plan.md"), "# Plan\n");
        writeFile(path("Notes/Seeds.md"), "# Seeds\n");
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QString support() const { return path("support"); }

    QTemporaryDir folder;
};

TEST_F(InstanceTest, ASecondLaunchHandsOverANoteAndALinkAndExits)
{
    // The folder is opened together with a note, so that Plan.md is active first and the later
    // switch to Seeds.md shows up as a new "open" line.
    Child first(support(), {path("Notes"), path("Notes/Plan.md")});
    ASSERT_TRUE(first.waitFor("ready")) << first.lines().join('\n').toStdString();
    // Opened once the window has painted.
    EXPECT_TRUE(first.waitFor("open " + path("Notes/Plan.md"))) << first.lines().join('\n').toStdString();

    // A relative path is made absolute by the launch that names it.
    QProcess second;
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELVO_TEST_CHILD", "application");
        environment.insert("KELVO_SUPPORT_DIR", support());
        // With Notes as working directory, "Seeds.md" must arrive as Notes/Seeds.md. The scheme is
        // in capitals here and is expected in small letters below.
        environment.insert("KELVO_TEST_ARGUMENTS", "Seeds.md\nKELVO://open?path=Plan.md");
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(path("Notes"));
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QCoreApplication::applicationFilePath(), {});
    }
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).contains("handed over"));

    // The number counts the URLs of one hand-over: the note and the link make 2.
    EXPECT_TRUE(first.waitFor("received 2"));
    EXPECT_TRUE(first.waitFor("link kelvo://open?path=Plan.md")) << first.lines().join('\n').toStdString();
    EXPECT_TRUE(first.waitFor("open " + path("Notes/Seeds.md"))) << first.lines().join('\n').toStdString();

    first.terminate();
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);
}

// The running instance answers a later launch at once even while an alert
// shows and its main thread is held; the note opens once it is let go.
TEST_F(InstanceTest, ALaunchIsAnsweredWhileAnAlertShows)
{
    Child first(support(), {path("Notes"), path("Notes/Plan.md")}, {}, true);
    ASSERT_TRUE(first.waitFor("alert")) << first.lines().join('\n').toStdString();

    Child second(support(), {path("Notes/Seeds.md")});
    ASSERT_TRUE(second.finish()) << "the hand-over was not answered";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.lines().contains("handed over"));
    // The second launch has already exited with its answer, while the first one's main thread
    // still sits in std::getline. The answer therefore cannot have depended on that thread.
    EXPECT_FALSE(first.lines().contains("received 1"));

    first.writeLine("go");
    EXPECT_TRUE(first.waitFor("received 1")) << first.lines().join('\n').toStdString();
    EXPECT_TRUE(first.waitFor("open " + path("Notes/Seeds.md"))) << first.lines().join('\n').toStdString();
    first.terminate();
    ASSERT_TRUE(first.finish());
}

TEST_F(InstanceTest, TwoLaunchesAtOnceGiveOneServer)
{
    Child one(support(), {path("Notes")});
    Child two(support(), {path("Notes")});
    // Exactly one hands over and exits; the other keeps running and hears of it.
    const QDeadlineTimer deadline(30000);
    // Short turns of 20 ms watch both children, as either may win. The loop stops at the first
    // that ends.
    while (!one.finish(20) && !two.finish(20) && !deadline.hasExpired()) { }
    // If two has ended, one is the survivor. If neither has ended by the deadline, other is two,
    // still running, and the assertion below fails. If both ended, the wait for "received 1"
    // fails.
    Child& survivor = one.isRunning() ? one : two;
    Child& other = one.isRunning() ? two : one;
    ASSERT_FALSE(other.isRunning()) << one.lines().join('\n').toStdString() << "\n--\n"
                                    << two.lines().join('\n').toStdString();
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_TRUE(other.lines().contains("handed over"));
    ASSERT_TRUE(survivor.waitFor("received 1")) << survivor.lines().join('\n').toStdString();

    survivor.terminate();
    ASSERT_TRUE(survivor.finish());
    EXPECT_EQ(survivor.exitCode(), 0);
}

TEST_F(InstanceTest, SigtermSavesTheUnsavedNoteBeforeExit)
{
    Child child(support(), {path("Notes"), path("Notes/Plan.md")}, "# Plan\nNot yet saved");
    ASSERT_TRUE(child.waitFor("ready")) << child.lines().join('\n').toStdString();
    // Needs no wait of its own, since the child says "dirty" before "ready".
    ASSERT_TRUE(child.lines().contains("dirty"));
    // Still the old text on disk just before the signal, so the new text found afterwards was
    // written later than this check.
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\n");
    child.terminate();
    ASSERT_TRUE(child.finish());
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(child.lines().contains("exit"));
    EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\nNot yet saved");
}

TEST(SingleInstance, ArgumentsAreHandedOverAbsolute)
{
    struct Case {
        QString argument;
        QString expected;
    };
    // "../Other" is resolved against /work/notes to /work/Other, a scheme is lowered, and "a:b.md"
    // stays a file name although its colon looks like the end of a scheme.
    const Case cases[] = {
        {"Plan.md", "file:///work/notes/Plan.md"},
        {"../Other/Seeds.md", "file:///work/Other/Seeds.md"},
        {"/abs/A B.md", "file:///abs/A B.md"},
        {"file:///abs/Plan.md", "file:///abs/Plan.md"},
        {"kelvo://open?path=Plan.md", "kelvo://open?path=Plan.md"},
        {"KELVO://search?q=x", "kelvo://search?q=x"},
        {"a:b.md", "file:///work/notes/a:b.md"},
    };
    for (const Case& row : cases) {
        const auto urls = SingleInstance::handOverForm({row.argument}, "/work/notes");
        ASSERT_EQ(urls.size(), 1);
        EXPECT_EQ(urls.first().toString(), row.expected) << row.argument.toStdString();
    }
}

TEST(SingleInstance, AStaleSocketIsReplacedAndGarbageIsRefused)
{
    QTemporaryDir support;
    // Must be set before serverPath() is asked, so that the socket lies in the temporary folder.
    const KelvoTest::ScopedVariable supportFolder("KELVO_SUPPORT_DIR", support.path().toUtf8().constData());
    const QString server = SingleInstance::serverPath();
    // A plain file stands where the socket belongs; start() has to clear it away to become
    // primary.
    writeFile(server, "left by a crash");

    SingleInstance instance;
    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&instance, &SingleInstance::received);

    // Sends one message and collects the reply until the server closes the connection, or for five
    // seconds at most. An empty result means that nothing was answered.
    const auto send = [&](const QByteArray& message) {
        QLocalSocket socket;
        socket.connectToServer(server);
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        socket.flush();
        QByteArray reply;
        const QDeadlineTimer deadline(5000);
        while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            reply += socket.readAll();
        }
        return reply + socket.readAll();
    };
    EXPECT_EQ(send("not json\n"), "");
    // Valid JSON, yet refused: the entries are numbers and not URL strings.
    EXPECT_EQ(send("[1, 2]\n"), "");
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(send("[\"file:///abs/Plan.md\", \"kelvo://graph\"]\n"), "ok\n");
    // The events processed inside send() may have delivered the signal already; waiting then would
    // look for a second one and use up the full five seconds.
    if (received.isEmpty()) // answered on the server's thread, delivered queued
        received.wait(5000);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.first().first().value<QList<QUrl>>(),
              QList<QUrl>({QUrl("file:///abs/Plan.md"), QUrl("kelvo://graph")}));
    // Only the owner may reach the socket.
    EXPECT_EQ(
        QFile::permissions(server)
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
}

TEST(DesktopEntry, TheInstalledEntryValidates)
{
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs the desktop component alone into a temporary prefix, so nothing on the system is
    // touched. KELVO_BUILD_DIR must be a configured build folder.
    install.start("cmake", {"--install", KELVO_BUILD_DIR, "--component", "desktop", "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString entry = prefix.filePath("share/applications/kelvo.desktop");
    ASSERT_TRUE(QFile::exists(entry));
    const QString text = readFile(entry);
    // The line breaks on both sides make this match a whole line: a longer key or an extra
    // argument would fail. %U lets the desktop pass several URLs to one launch.
    EXPECT_TRUE(text.contains("\nExec=kelvo %U\n"));
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/kelvo;text/markdown;\n"));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {entry});
    // Checked apart from the exit code, so that a missing tool is told from an invalid entry.
    ASSERT_TRUE(validate.waitForStarted(10000)) << "desktop-file-validate is missing: run scripts/setup.sh";
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
}

} // namespace
