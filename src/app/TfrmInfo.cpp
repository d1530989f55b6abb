#include "app/TfrmInfo.h"

TfrmInfo::TfrmInfo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral(" Informazioni su Cartuvia"));
}
