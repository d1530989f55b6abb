// cartuvia-bench-barewindow: the start-up baseline. A bare Qt Widgets program that shows one
// label, started the way the benchmark starts the program (offscreen, same build type): it
// prints the wall clock (milliseconds since the epoch) once the label's window has been
// painted, and ends. Against it, start-up shows what the program adds to Qt's own cost.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class PaintProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Cartuvia"));
    PaintProbe probe;
    label.installEventFilter(&probe);
    label.show();
    return app.exec();
}
