#include "media/TfrmZoom.h"

TfrmZoom::TfrmZoom(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmZoom"));
    setWindowTitle(QStringLiteral(" Fai clic sulla foto per chiudere questa finestra"));
    imgFoto = new PictureBox(this, QStringLiteral("imgFoto"));
}
