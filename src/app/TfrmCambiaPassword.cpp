#include "app/TfrmCambiaPassword.h"

TfrmCambiaPassword::TfrmCambiaPassword(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmCambiaPassword"));
    setWindowTitle(QStringLiteral(" Cambia password"));
}
