#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo"));
    QTextStream(stderr) << "Kelvo: the engine is being built; the main window is not there yet.\n";
    return 0;
}
