#include "lists/TfrmTrovaBollette.h"

TfrmTrovaBollette::TfrmTrovaBollette(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTrovaBollette"));
    setWindowTitle(QStringLiteral(" Trova bollette in archivio"));
    lblMemory = new QLabel(this);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();
}
