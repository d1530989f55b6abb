#include "ui/WindowSet.h"

#include "app/TfrmPassword.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Draw with the software renderer: no graphics-card acceleration.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // The FFmpeg camera backend is quiet on machines without a camera; the user may override.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Cartuvia"));
    createWindowSet();
    windowSet().frmPassword->show();
    const int rc = app.exec();
    destroyWindowSet();
    return rc;
}
