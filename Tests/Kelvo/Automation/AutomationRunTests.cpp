// The real program driven through the environment, offscreen, in the test's
// temporary home: scripts, single dumps, pictures, staying and refusing.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace {

QString frame(const QString& header)
{
    return u"\n\n========== "_qs + header + u" ==========\n"_qs;
}

class AutomationRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        dumpPath = folder.filePath(u"dump.txt"_qs);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
        environment.insert(u"KELVO_UI_DUMP"_qs, dumpPath);
        environment.insert(u"KELVO_UI_DUMP_DELAY"_qs, u"0.2"_qs);
        environment.insert(u"KELVO_UI_STEP_DELAY"_qs, u"0.05"_qs);
        process.setProgram(QStringLiteral(KELVO_BUILD_DIR "/bin/kelvo"));
        process.setWorkingDirectory(folder.path());
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    void start()
    {
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // The exit code, or -1 when the program did not end in time.
    int run()
    {
        start();
        if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
    // Waits while the program runs until its dump holds the script's summary.
    void waitForSummary() const
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!dump().contains(u"summary"_qs) && elapsed.elapsed() < 90000 && process.state() == QProcess::Running)
            QThread::msleep(50);
    }
    QString dump() const
    {
        QFile file(dumpPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void writeDump(const QByteArray& bytes) const
    {
        QFile file(dumpPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    QString dumpPath;
    QProcessEnvironment environment;
    QProcess process;
};

TEST_F(AutomationRunTest, AScriptAppendsOneSectionPerStepAndTheSummaryThenQuits)
{
    writeDump("earlier\n");
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u" first ;; second:x:y ;\n third\n"_qs);
    environment.insert(u"KELVO_UI_DUMP_LIGHT"_qs, u"1"_qs);
    ASSERT_EQ(run(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(dump(), u"earlier\n"_qs + frame(u"step 1: first \u2014 unknown command first"_qs)
                          + frame(u"step 2: second:x:y \u2014 unknown command second"_qs)
                          + frame(u"step 3: third \u2014 unknown command third"_qs)
                          + frame(u"summary\nfirst \u2192 unknown command first\n"
                                  u"second:x:y \u2192 unknown command second\nthird \u2192 unknown command third"_qs));
}

TEST_F(AutomationRunTest, EveryStepTakesAPictureAtTheWindowsPixelSize)
{
    const QString shots = folder.filePath(u"shots"_qs);
    ASSERT_TRUE(QDir().mkpath(shots));
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"a;b"_qs);
    environment.insert(u"KELVO_UI_SNAPSHOT_DIR"_qs, shots);
    ASSERT_EQ(run(), 0) << process.readAllStandardError().toStdString();

    // Full sections: the state section, then the windows with the main one,
    // whose view tree starts with the window's own size.
    const QString text = dump();
    EXPECT_EQ(text.count(u"\n== state ==\nwindowTitle: "_qs), 3);
    EXPECT_EQ(text.count(u"\n== configuration in force ==\n"_qs), 3);
    EXPECT_EQ(text.count(u"\n== windows ==\n"_qs), 3);
    const QRegularExpressionMatch main
        = QRegularExpression(
              uR"(\nMainWindow "[^"\n]*" frame=[^\n]* visible=true key=\w+ sheet=false\n(?:  [^ ][^\n]*\n)*)"
              uR"(  MainWindow frame=\{\{0, 0\}, \{(\d+), (\d+)\}\})"_qs)
              .match(text);
    ASSERT_TRUE(main.hasMatch()) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(u"\n== menus ==\nenforcer: touched="_qs));
    const QSize windowSize(main.captured(1).toInt(), main.captured(2).toInt());
    for (const QString& name : {u"01.png"_qs, u"02.png"_qs}) {
        const QImage picture(shots + u'/' + name);
        EXPECT_EQ(picture.size(), windowSize) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(shots + u"/03.png"_qs));
}

TEST_F(AutomationRunTest, ASingleDumpReplacesTheFileWhole)
{
    writeDump("old text that must go\n");
    environment.insert(u"KELVO_UI_SNAPSHOT"_qs, folder.filePath(u"missing/picture.png"_qs));
    ASSERT_EQ(run(), 0) << process.readAllStandardError().toStdString();
    const QString text = dump();
    EXPECT_TRUE(text.startsWith(u"== state ==\nwindowTitle: "_qs)) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(u"\n== windows ==\n"_qs));
    EXPECT_FALSE(text.contains(u"old text"_qs));
    EXPECT_FALSE(text.contains(u"=========="_qs));
}

TEST_F(AutomationRunTest, TheApplicationStaysAfterTheSummaryWhenToldTo)
{
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"only"_qs);
    environment.insert(u"KELVO_UI_DUMP_QUIT"_qs, u"0"_qs);
    environment.insert(u"KELVO_UI_DUMP_LIGHT"_qs, u"1"_qs);
    start();
    waitForSummary();
    ASSERT_TRUE(dump().endsWith(frame(u"summary\nonly \u2192 unknown command only"_qs)));
    EXPECT_FALSE(process.waitForFinished(1000)); // still running a second later
    process.terminate();                         // SIGTERM to its pid takes the usual quit path
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

// SIGTERM while a note cannot be saved (it has no write permission, which
// Kelvo respects even for root): the typed text is kept aside and the program
// ends, though the failed save put up its alert and the window would refuse
// to close.
TEST_F(AutomationRunTest, SIGTERMKeepsTheTextOfANoteThatCannotBeSavedAndEnds)
{
    const QString notes = folder.filePath(u"notes"_qs);
    const QString note = notes + u"/Locked.md"_qs;
    ASSERT_TRUE(QDir().mkpath(notes));
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Locked\n\n");
    }
    ASSERT_TRUE(QFile::setPermissions(note, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString support = folder.filePath(u"support"_qs);
    environment.insert(u"KELVO_SUPPORT_DIR"_qs, support);
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"openFolder:"_qs + notes + u";open:"_qs + note + u";type:precious"_qs);
    environment.insert(u"KELVO_UI_DUMP_QUIT"_qs, u"0"_qs);
    environment.insert(u"KELVO_UI_DUMP_LIGHT"_qs, u"1"_qs);
    start();
    waitForSummary();
    ASSERT_TRUE(dump().contains(u"summary"_qs));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000)) << "still running after SIGTERM";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    QFile kept(support + u"/Unsaved Text/Locked.md"_qs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("precious"));
    QFile locked(note);
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    EXPECT_EQ(locked.readAll(), QByteArray("# Locked\n\n"));
}

// The real program, as a user sent a note and a picture would: the HTML
// export embeds only pictures it may reach, pasting a link to a key named
// like a picture copies nothing, and the note's own text stays as written.
TEST_F(AutomationRunTest, ExportAndPastedFilesReachOnlyPictures)
{
    const QString notes = folder.filePath(u"notes"_qs);
    const QString outside = folder.filePath(u"outside"_qs);
    ASSERT_TRUE(QDir().mkpath(notes) && QDir().mkpath(outside));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
    put(outside + u"/id_rsa"_qs, key);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(outside + u"/real.png"_qs, "PNG"));
    ASSERT_TRUE(picture.save(notes + u"/inside.png"_qs, "PNG"));
    ASSERT_TRUE(QFile::link(u"../outside/id_rsa"_qs, notes + u"/key.png"_qs));
    const QByteArray text = "# Note\n\n![k](key.png)\n\n![p](/etc/passwd%00.png)\n\n![e](/proc/self/environ%00.gif)\n\n"
                            "![r](" + outside.toUtf8() + "/real.png)\n\n![i](inside.png)\n";
    put(notes + u"/Note.md"_qs, text);

    const QString exported = folder.filePath(u"Note.html"_qs);
    environment.insert(u"KELVO_UI_DUMP_LIGHT"_qs, u"1"_qs);
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"openFolder:"_qs + notes + u";open:"_qs + notes + u"/Note.md;pasteImage:"_qs
                                                  + notes + u"/key.png;export:html:"_qs + exported);
    ASSERT_EQ(run(), 0) << process.readAllStandardError().toStdString();

    QFile page(exported);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << dump().toStdString();
    const QByteArray html = page.readAll();
    EXPECT_EQ(html.count("src=\"data:image/png;base64,"), 1) << "only the picture inside the folder";
    // A picture outside the folder stays a link, and no src names it.
    EXPECT_TRUE(html.contains("<a href=\"" + outside.toUtf8() + "/real.png\">r</a>"));
    EXPECT_FALSE(html.contains("src=\"" + outside.toUtf8()));
    EXPECT_TRUE(html.contains("src=\"key.png\""));
    EXPECT_TRUE(html.contains("src=\"/etc/passwd%00.png\""));
    EXPECT_TRUE(html.contains("src=\"/proc/self/environ%00.gif\""));
    for (const QByteArray& secret : {key, QByteArray("root:x:0:0")})
        EXPECT_FALSE(html.contains(secret.toBase64().left(12))) << secret.left(10).constData();
    EXPECT_FALSE(QFileInfo::exists(notes + u"/assets"_qs)) << "the key was copied beside the note";
    // The refused paste adds no picture (it stays text, which may rename the
    // note after its first line); the export changes nothing.
    const QStringList saved = QDir(notes).entryList({u"*.md"_qs}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << saved.join(u", "_qs).toStdString();
    QFile note(notes + u'/' + saved[0]);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QByteArray written = note.readAll();
    EXPECT_TRUE(written.contains(text.mid(text.indexOf("![k]")))) << written.constData();
    EXPECT_FALSE(written.contains("assets/")) << written.constData();
}

TEST_F(AutomationRunTest, AMalformedScriptIsRefusedWithStatus2)
{
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"first;\nwait:1e999"_qs);
    environment.insert(u"KELVO_UI_DUMP_LIGHT"_qs, u"1"_qs);
    EXPECT_EQ(run(), 2);
    const QString error = u"script error: line 2, step 2: wait:1e999 \u2014 not a finite number: 1e999"_qs;
    EXPECT_EQ(dump(), frame(error));
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(error + u'\n'));
}

TEST_F(AutomationRunTest, ADumpRunNeverMeetsAnotherKelvoEitherWay)
{
    const auto waitForSummary = [this](const QString& path, QProcess& run) {
        QElapsedTimer elapsed;
        elapsed.start();
        const auto text = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        while (!text().contains(u"summary"_qs) && elapsed.elapsed() < 90000 && run.state() == QProcess::Running)
            QThread::msleep(50);
        return text().contains(u"summary"_qs);
    };

    // A staying script run first: a plain launch after it does not hand
    // its folder over to it but runs as the user's Kelvo.
    environment.insert(u"KELVO_UI_SCRIPT"_qs, u"only"_qs);
    environment.insert(u"KELVO_UI_DUMP_QUIT"_qs, u"0"_qs);
    start();
    ASSERT_TRUE(waitForSummary(dumpPath, process));

    QProcess plain;
    QProcessEnvironment plainEnvironment = environment;
    for (const QString& name : plainEnvironment.keys())
        if (name.startsWith(u"KELVO_UI_"_qs))
            plainEnvironment.remove(name);
    plain.setProcessEnvironment(plainEnvironment);
    plain.setProgram(process.program());
    plain.setArguments({folder.path()});
    plain.start();
    ASSERT_TRUE(plain.waitForStarted(10000));
    EXPECT_FALSE(plain.waitForFinished(3000)) << "the plain launch handed over to the script run";

    // A single dump beside the user's Kelvo writes its own file.
    QProcess single;
    QProcessEnvironment singleEnvironment = plainEnvironment;
    const QString singlePath = folder.filePath(u"single.txt"_qs);
    singleEnvironment.insert(u"KELVO_UI_DUMP"_qs, singlePath);
    singleEnvironment.insert(u"KELVO_UI_DUMP_DELAY"_qs, u"0.2"_qs);
    single.setProcessEnvironment(singleEnvironment);
    single.setProgram(process.program());
    single.setArguments({folder.path()});
    single.start();
    ASSERT_TRUE(single.waitForFinished(90000));
    EXPECT_EQ(single.exitCode(), 0);
    QFile singleDump(singlePath);
    ASSERT_TRUE(singleDump.open(QIODevice::ReadOnly));
    EXPECT_TRUE(singleDump.readAll().startsWith("== state ==\n"));

    EXPECT_EQ(plain.state(), QProcess::Running);
    for (QProcess* running : {&plain, &process}) {
        running->terminate();
        EXPECT_TRUE(running->waitForFinished(30000));
    }
}

} // namespace
