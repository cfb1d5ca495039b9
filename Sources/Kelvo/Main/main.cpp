#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QTextStream(stderr) << "Kelvo: the engine is being built; the main window is not there yet.\n";
    return 0;
}
