#include <Kelvo/App/KelvoApplication.h>

#include <Editor/Rendering/WebDiagramPage.h>

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    // Diagrams are drawn by the web engine: its URL scheme and shared GL
    // contexts must be set before the application object exists.
    Editor::WebDiagramPage::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
