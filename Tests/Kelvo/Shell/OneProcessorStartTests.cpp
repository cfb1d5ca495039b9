// The real program on one processor (its threads pinned to one core, as a
// one-vCPU machine or `taskset -c 0` gives): every thread pool has one thread,
// so a background task that waits for work of its own pool, or the window
// waiting on a pool that scans pin, freezes it for good.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

namespace {

void writeNote(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(OneProcessor, StartingOnAFolderWithANoteOpenPaintsAndQuits)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString notes = home.filePath(QStringLiteral("Notes"));
    ASSERT_TRUE(QDir().mkpath(notes + QStringLiteral("/Folder")));
    // Enough notes for the backlinks and mentions scans to split their work,
    // all linking to the note that opens, and a pipe among them.
    writeNote(notes + QStringLiteral("/Hub.md"), "# Hub\nThe centre.\n");
    for (int i = 0; i < 400; ++i)
        writeNote(notes + QStringLiteral("/Folder/Note %1.md").arg(i),
                  QStringLiteral("# Note %1\nSee [[Hub]] and the hub, #topic.\n").arg(i).toUtf8());
    ASSERT_EQ(::mkfifo(QFile::encodeName(notes + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    const QString shots = home.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KELVO_UI_SCRIPT"), QStringLiteral("wait:1;wait:1"));
    environment.insert(QStringLiteral("KELVO_UI_DUMP"), home.filePath(QStringLiteral("dump.txt")));
    environment.insert(QStringLiteral("KELVO_UI_DUMP_LIGHT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KELVO_UI_SNAPSHOT_DIR"), shots);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(KELVO_BUILD_DIR "/bin/kelvo"));
    process.setArguments({notes, notes + QStringLiteral("/Hub.md")});
    process.setChildProcessModifier([] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            ::_exit(90);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (::sched_setaffinity(0, sizeof one, &one) != 0)
                ::_exit(91);
            return;
        }
        ::_exit(92);
    });
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    const bool ended = process.waitForFinished(120000);
    if (!ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the program froze on one processor";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Each step painted the window into its picture.
    EXPECT_TRUE(QFile::exists(shots + QStringLiteral("/01.png")));
    EXPECT_TRUE(QFile::exists(shots + QStringLiteral("/02.png")));
}
