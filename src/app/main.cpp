#include "BuildConfig.h"
#include "ui/WindowSet.h"

#include "app/TfrmPassword.h"

#include <QApplication>
#include <QIcon>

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
    // The login window is the main window: it is the one shown when the loop starts.
    windowSet().frmPassword->show();
    const int rc = app.exec();
    destroyWindowSet();
    return rc;
}
