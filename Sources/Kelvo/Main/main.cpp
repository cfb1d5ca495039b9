#include <Kelvo/App/KelvoApplication.h>

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setDesktopFileName(QStringLiteral("kelvo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvo keeps notes as plain Markdown files in a folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("items"),
                                 QStringLiteral("Folders to open as the workspace, notes to open, kelvo: links."),
                                 QStringLiteral("[folder | note.md | kelvo://…]"));
    parser.process(app);

    Kelvo::KelvoApplication kelvo;
    if (const auto exitCode = kelvo.launch(parser.positionalArguments()))
        return *exitCode;
    const int result = QApplication::exec();
    kelvo.finish();
    return result;
}
