#include "summary/TfrmRiepCosti.h"

TfrmRiepCosti::TfrmRiepCosti(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmRiepCosti"));
    setWindowTitle(QStringLiteral(" Cartuvia - Riepilogo versamenti"));
}
