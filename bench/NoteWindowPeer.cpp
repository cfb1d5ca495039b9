// The live editor's side of the typing measurement under Xvfb
// (bench/type-under-xvfb.sh) while the main window does not host the editor
// yet: the one-note editor window with the application's services, holding
// the given note and writing it back as `kelvo NOTE.md` did.
#include <Kelvo/App/NoteEditorWindow.h>

#include <Platform/Core/FileURL.h>

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    Kelvo::NoteEditorWindow window(Editor::MarkdownFile(Platform::FileURL::fromPath(QString::fromLocal8Bit(argv[1]))));
    if (!window.load())
        return 1;
    window.resize(800, 1000);
    window.show();
    return application.exec();
}
