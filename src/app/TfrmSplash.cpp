#include "app/TfrmSplash.h"

TfrmSplash::TfrmSplash(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("<about caption>"));
}
