#include "app/TfrmAvvio.h"

TfrmAvvio::TfrmAvvio(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmAvvio"));
    setWindowTitle(QStringLiteral(" Cartuvia"));
}
