// The example script of the README, run as it stands: the real program,
// headless, in a temporary home, its PDF drawn by the render helper (ctest
// label "webengine"). What the README promises must stay true.

#include "Support/PDFWords.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The shell block that follows the README's example marker.
QString exampleScript()
{
    const QString readme = readAll(QStringLiteral(KELVO_SOURCE_DIR "/README.md"));
    const qsizetype marker = readme.indexOf(u"<!-- example script -->"_qs);
    if (marker < 0)
        return {};
    const qsizetype open = readme.indexOf(u"```sh\n"_qs, marker);
    const qsizetype close = readme.indexOf(u"\n```"_qs, open + 6);
    if (open < 0 || close < 0)
        return {};
    return readme.mid(open + 6, close - open - 6);
}

TEST(ReadmeScriptTest, TheExampleScriptOpensSearchesTypesSavesExportsAndDumps)
{
    QString script = exampleScript();
    ASSERT_FALSE(script.isEmpty()) << "the README lost its example script";
    // The README runs the program of the test build; this test runs the one it was built with.
    script.replace(u"build/test/bin/kelvo"_qs, QStringLiteral(KELVO_BUILD_DIR "/bin/kelvo"));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u".config"_qs));
    environment.insert(u"XDG_DATA_HOME"_qs, home.filePath(u".local/share"_qs));
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
    environment.remove(u"KELVO_SUPPORT_DIR"_qs);
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(QStringLiteral(KELVO_SOURCE_DIR));
    shell.start(u"bash"_qs, {u"-euo"_qs, u"pipefail"_qs, u"-c"_qs, script});
    ASSERT_TRUE(shell.waitForStarted(10000));
    ASSERT_TRUE(shell.waitForFinished(120000)) << "the script did not end";
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const QString dump = readAll(home.filePath(u"kelvo-dump.txt"_qs));
    ASSERT_FALSE(dump.isEmpty());
    const QString note = readAll(home.filePath(u"Notes/Ideas.md"_qs));
    // The search found "alpha" on line 3 and the script typed over it.
    EXPECT_TRUE(note.contains(u"The beta plan"_qs)) << note.toStdString();
    EXPECT_FALSE(note.contains(u"alpha"_qs)) << note.toStdString();
    const QString summary = dump.mid(dump.lastIndexOf(u"========== summary"_qs));
    for (const QString& reply :
         {u"→ folder Notes notes=1"_qs, u"→ search visible true query alpha"_qs, u"→ revealed Ideas:3"_qs,
          u"type:beta → inserted 4 characters"_qs, u"save → saved"_qs, u"export pdf -> "_qs, u"dump → dump"_qs})
        EXPECT_TRUE(summary.contains(reply)) << reply.toStdString() << "\n" << summary.toStdString();
    EXPECT_FALSE(dump.contains(u"unknown command"_qs));
    // The state section shows the open note.
    EXPECT_TRUE(summary.contains(u"Ideas"_qs));

    // The PDF holds the note as typed.
    QFile pdfFile(home.filePath(u"Ideas.pdf"_qs));
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    KelvoTest::PDFWords pdf(pdfFile.readAll());
    ASSERT_TRUE(pdf.isReady());
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.text(0).contains(u"The beta plan"_qs)) << pdf.text(0).toStdString();

    const QImage picture(home.filePath(u"kelvo.png"_qs));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 700);
    if (const QByteArray keep = qgetenv("KELVO_README_PICTURE"); !keep.isEmpty())
        picture.save(QString::fromLocal8Bit(keep));
}

} // namespace
