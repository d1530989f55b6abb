#include "lists/TfrmSospesi.h"

TfrmSospesi::TfrmSospesi(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSospesi"));
    setWindowTitle(QStringLiteral(" Riepilogo bollette in scadenza o scadute"));
}
