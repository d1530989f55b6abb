#include "editor/TfrmBolletta.h"

#include <QCloseEvent>

// Placeholder bodies until the editor is built.
TfrmBolletta::TfrmBolletta(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmBolletta"));
    setWindowTitle(QStringLiteral(" Cartuvia - Registrazione Ricevute Bollette"));
}

void TfrmBolletta::showCard(const TScheda &, qint64) {}
TScheda TfrmBolletta::cardFromControls() const { return {}; }
void TfrmBolletta::clearCard() {}
QLineEdit *TfrmBolletta::fieldBox(Field) const { return nullptr; }
void TfrmBolletta::showEvent(QShowEvent *e) { QWidget::showEvent(e); }
void TfrmBolletta::closeEvent(QCloseEvent *e) { QWidget::closeEvent(e); }
void TfrmBolletta::cmdPrimoClick() {}
void TfrmBolletta::cmdIndietroClick() {}
void TfrmBolletta::cmdAvantiClick() {}
void TfrmBolletta::cmdUltimoClick() {}
void TfrmBolletta::btnNuovoClick() {}
void TfrmBolletta::btnDuplicaClick() {}
void TfrmBolletta::btnSalvaClick() {}
void TfrmBolletta::btnTrovaClick() {}
void TfrmBolletta::btnAllegatiClick() {}
void TfrmBolletta::btnAnteprimaClick() {}
void TfrmBolletta::btnStampaClick() {}
void TfrmBolletta::btnScadenzeClick() {}
void TfrmBolletta::btnScaduteClick() {}
void TfrmBolletta::btnEsportaClick() {}
void TfrmBolletta::btnGuidaClick() {}
void TfrmBolletta::btnEsciClick() {}
void TfrmBolletta::btnCaricaFotoClick() {}
void TfrmBolletta::btnSalvaFotoClick() {}
void TfrmBolletta::btnCancFotoClick() {}
void TfrmBolletta::btnZoomFotoClick() {}
void TfrmBolletta::btnAcquisisciFotoClick() {}
