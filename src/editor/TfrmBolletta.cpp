#include "editor/TfrmBolletta.h"

TfrmBolletta::TfrmBolletta(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmBolletta"));
    setWindowTitle(QStringLiteral(" Cartuvia - Registrazione Ricevute Bollette"));
}
