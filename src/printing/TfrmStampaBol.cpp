#include "printing/TfrmStampaBol.h"

TfrmStampaBol::TfrmStampaBol(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmStampaBol"));
    setWindowTitle(QStringLiteral(" Stampa scheda"));
    imgLogo = new PictureBox(this, QStringLiteral("imgLogo"));
}
