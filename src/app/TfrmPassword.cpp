#include "app/TfrmPassword.h"

TfrmPassword::TfrmPassword(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("<login caption>"));
}
