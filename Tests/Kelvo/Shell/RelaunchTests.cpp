// A relaunched instance waits for the old one to end: the wait itself on a
// child process, and the real program, which takes the single-instance
// server only once the process it was started by has gone.

#include "Support/Waiting.h"

#include <Kelvo/Shell/Relaunch.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

using namespace Kelvo;

TEST(Relaunch, TheOptionNamesAProcess)
{
    EXPECT_EQ(Relaunch::arguments(4242), QStringList({"--relaunch-after", "4242"}));
    EXPECT_EQ(Relaunch::processID("4242"), 4242);
    for (const char* bad : {"", "0", "-3", "12x", "99999999999999"})
        EXPECT_EQ(Relaunch::processID(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(Relaunch, TheWaitEndsWithTheProcessOrAtItsLimit)
{
    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(old.waitForStarted());
    const qint64 id = old.processId();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Relaunch::waitForExit(old.processId(), 200));
    EXPECT_GE(timer.elapsed(), 190);

    // Ended but not reaped yet: a zombie counts as gone.
    ::kill(pid_t(id), SIGKILL);
    timer.restart();
    EXPECT_TRUE(Relaunch::waitForExit(id, 5000));
    EXPECT_LT(timer.elapsed(), 4000);
    // Reaped: no such process at all.
    old.waitForFinished();
    EXPECT_TRUE(Relaunch::waitForExit(id, 100));
}

// The program started with the option does not take the single-instance
// server while the old process lives, and takes it once it is gone.
TEST(Relaunch, TheNewInstanceWaitsForTheOldOneToEnd)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KELVO_UI_SCRIPT", "KELVO_UI_DUMP", "KELVO_UI_SNAPSHOT_DIR"})
        environment.remove(QString::fromUtf8(name));
    const QString runtime = home.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("HOME", home.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("home/.config"));
    environment.insert("XDG_DATA_HOME", home.filePath("home/.local/share"));
    environment.insert("KELVO_SUPPORT_DIR", home.filePath("support"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(home.filePath("home/.local/share"));
    const auto serverTaken = [&] {
        const QStringList sockets = QDir(runtime).entryList({"kelvo-*"}, QDir::System | QDir::Files);
        for (const QString& name : sockets)
            if (!name.endsWith(".lock"))
                return true;
        return false;
    };

    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(old.waitForStarted());
    QProcess relaunched;
    relaunched.setProcessEnvironment(environment);
    relaunched.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    relaunched.start(QStringLiteral(KELVO_BUILD_DIR "/bin/kelvo"), Relaunch::arguments(old.processId()));
    ASSERT_TRUE(relaunched.waitForStarted(10000));

    // Still waiting for the old one: no server, still running.
    EXPECT_FALSE(KelvoTest::waitUntil(serverTaken, 1500));
    EXPECT_EQ(relaunched.state(), QProcess::Running);

    old.kill();
    old.waitForFinished();
    EXPECT_TRUE(KelvoTest::waitUntil(serverTaken, 30000));
    EXPECT_EQ(relaunched.state(), QProcess::Running);

    relaunched.terminate(); // the terminate path
    if (!relaunched.waitForFinished(20000)) {
        relaunched.kill();
        relaunched.waitForFinished();
        ADD_FAILURE() << "the relaunched program did not end on SIGTERM";
    }
}

} // namespace
