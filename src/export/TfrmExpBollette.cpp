#include "export/TfrmExpBollette.h"

TfrmExpBollette::TfrmExpBollette(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExpBollette"));
    setWindowTitle(QStringLiteral(" Esporta archivio bollette in Microsoft Excel"));
}
