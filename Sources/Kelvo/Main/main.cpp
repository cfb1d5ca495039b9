#include <Kelvo/App/NoteEditorWindow.h>

#include <Editor/Rendering/WebDiagramPage.h>

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

int main(int argc, char** argv)
{
    // Diagrams are drawn by the web engine: its URL scheme and shared GL
    // contexts must be set before the application object exists.
    Editor::WebDiagramPage::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvo edits a Markdown note live."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("note"), QStringLiteral("The note to open; a new one when it does not exist."),
                                 QStringLiteral("[note.md]"));
    parser.process(app);

    QString path = parser.positionalArguments().value(0);
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Open or Create a Note"), QDir::homePath(),
                                            QStringLiteral("Markdown notes (*.md *.markdown *.mdown *.txt)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty())
            return 0;
    }

    Kelvo::NoteEditorWindow window(Editor::MarkdownFile(Platform::FileURL::fromPath(QFileInfo(path).absoluteFilePath())));
    if (const auto loaded = window.load(); !loaded) {
        QTextStream(stderr) << "Kelvo: " << path << ": " << loaded.error().localizedDescription() << '\n';
        return 1;
    }
    window.show();
    window.editor().focusEditor();
    return QApplication::exec();
}
