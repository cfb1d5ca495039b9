// The peer of the typing measurement under Xvfb (bench/type-under-xvfb.sh): a
// window with a QPlainTextEdit holding the given note, the caret at its start,
// as the editor window opens a note.
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromUtf8(file.readAll()));
    edit.setWindowTitle(QStringLiteral("PlainTextEditPeer"));
    edit.resize(800, 1000);
    edit.show();
    return application.exec();
}
