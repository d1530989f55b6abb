#include "editor/TfrmCalendario.h"

TfrmCalendario::TfrmCalendario(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCalendario"));
    setWindowTitle(QStringLiteral(" Importazione data"));
    lblMemory = new QLabel(this);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();
}
