// The floor of bench/launch-under-xvfb.sh: a bare Qt widgets window of the
// main window's size, built as Kelvo is, so that the script's times for it
// show what any Qt program pays here (libraries, the application object, the
// first font and the first paint) before Kelvo's own work.
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("LaunchFloor"));
    window.resize(1100, 720);
    window.setCentralWidget(new QLabel(QStringLiteral("A bare window"), &window));
    window.show();
    return application.exec();
}
