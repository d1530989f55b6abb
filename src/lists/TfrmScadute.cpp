#include "lists/TfrmScadute.h"

TfrmScadute::TfrmScadute(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmScadute"));
    setWindowTitle(QStringLiteral(" Riepilogo bollette scadute e non pagate"));
}
