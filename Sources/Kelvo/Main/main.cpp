#include <Kelvo/Shell/KelvoApplication.h>
#include <Kelvo/Shell/Relaunch.h>

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <malloc.h>

int main(int argc, char** argv)
{
    // glibc gives each thread that allocates an arena of its own, up to eight
    // per core, and keeps what they freed. Two arenas keep the main thread
    // apart from the pools and helpers; MALLOC_ARENA_MAX still decides.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setDesktopFileName(QStringLiteral("kelvo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvo keeps notes as plain Markdown files in a folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("items"),
                                 QStringLiteral("Folders to open as the workspace, notes to open, kelvo: links."),
                                 QStringLiteral("[folder | note.md | kelvo://…]"));
    QCommandLineOption relaunchAfter(Kelvo::Relaunch::option,
                                     QStringLiteral("Start once the Kelvo with this process id has ended."),
                                     QStringLiteral("pid"));
    relaunchAfter.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(relaunchAfter);
    parser.process(app);
    // A relaunch: the old instance is still saving and holds the
    // single-instance server until it ends.
    if (const auto old = Kelvo::Relaunch::processID(parser.value(relaunchAfter)))
        Kelvo::Relaunch::waitForExit(*old);

    Kelvo::KelvoApplication kelvo;
    if (const auto exitCode = kelvo.launch(parser.positionalArguments()))
        return *exitCode;
    const int result = QApplication::exec();
    kelvo.finish();
    return result;
}
