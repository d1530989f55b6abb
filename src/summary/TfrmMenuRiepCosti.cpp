#include "summary/TfrmMenuRiepCosti.h"

TfrmMenuRiepCosti::TfrmMenuRiepCosti(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmMenuRiepCosti"));
    setWindowTitle(QStringLiteral(" Cartuvia - Riepilogo versamenti"));
}
