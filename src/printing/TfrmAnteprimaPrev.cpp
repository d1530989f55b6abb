#include "printing/TfrmAnteprimaPrev.h"

TfrmAnteprimaPrev::TfrmAnteprimaPrev(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAnteprimaPrev"));
    setWindowTitle(QStringLiteral(" Anteprima di stampa"));
    imgLogo = new PictureBox(this, QStringLiteral("imgLogo"));
}
