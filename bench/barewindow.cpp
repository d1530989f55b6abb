// cartuvia-bench-barewindow: the start-up baseline. A bare Qt Widgets program that shows one
// label, started the way the benchmark starts the program (offscreen, same build type): it
// prints the wall clock (milliseconds since the epoch) once the label's window has been
// painted, and ends. Against it, start-up shows what the program adds to Qt's own cost.
#include "app/StartupProbe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[]) {
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Cartuvia"));
    StartupProbe probe;
    label.installEventFilter(&probe);
    label.show();
    return app.exec();
}
