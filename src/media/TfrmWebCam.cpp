#include "media/TfrmWebCam.h"

TfrmWebCam::TfrmWebCam(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmWebCam"));
    setWindowTitle(QStringLiteral(" Cattura foto con webcam"));
}
