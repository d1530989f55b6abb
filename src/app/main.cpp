#include "BuildConfig.h"
#include "ui/WindowSet.h"

#include "app/TfrmPassword.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QTimer>

#include <cstdio>

namespace {

// For the start-up benchmark: with CARTUVIA_STARTUP_PROBE set, the program prints the wall
// clock (milliseconds since the epoch) once the login window has been painted, and ends.
class StartupProbe : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
    // Draw with the software renderer: no graphics-card acceleration.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // The FFmpeg camera backend is quiet on machines without a camera; the user may override.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Cartuvia"));
    app.setApplicationVersion(QStringLiteral(CARTUVIA_VERSION));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    createWindowSet();
    StartupProbe probe;
    if (qEnvironmentVariableIsSet("CARTUVIA_STARTUP_PROBE"))
        windowSet().frmPassword->installEventFilter(&probe);
    // The login window is the main window: it is the one shown when the loop starts.
    windowSet().frmPassword->show();
    const int rc = app.exec();
    destroyWindowSet();
    return rc;
}
