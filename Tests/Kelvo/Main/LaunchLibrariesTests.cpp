#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The libraries the program maps before main(), as the dynamic loader lists
// them (without running the program).
QString librariesLoadedAtLaunch()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KELVO_BUILD_DIR "/bin/kelvo"), {});
    if (!program.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(program.readAllStandardOutput());
}

// What only code blocks, printing, PDF pictures and grammar use loads on
// first use: each of these cost a launch 10 to 30 ms, and resident memory
// for as long as it runs.
TEST(LaunchLibraries, TheLaunchMapsNoLibraryOfALaterFeature)
{
    const QString libraries = librariesLoadedAtLaunch();
    ASSERT_TRUE(libraries.contains(u"libQt6Widgets")) << qPrintable(libraries);
    for (const char* later :
         {"libmozjs", "libqpdf", "libQt6Pdf", "libgnutls", "liblink-grammar", "libsqlite3", "libQt6PrintSupport"})
        EXPECT_FALSE(libraries.contains(QLatin1String(later))) << later;
}

} // namespace
