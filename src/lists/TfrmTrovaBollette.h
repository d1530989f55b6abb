#pragma once
#include "lists/Listing.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

class CardListPanel;
class PictureBox;
class ShapeRect;

// The search: up to ten filter boxes on the first panel; Cerca lists every card in which all
// the filled-in filters occur, on the result panel that replaces it.
class TfrmTrovaBollette : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTrovaBollette(QWidget *owner = nullptr);

    QWidget *panAvvio;
    ShapeRect *shpSpiega, *shpSfondoCampi, *shpCampi;
    PictureBox *imgSpiega, *icoTrova01, *icoTrova02, *icoTrova03;
    QLabel *lblRigo04, *lblRigo05, *lblRigo06;
    // The filter boxes in search order: txtConto, txtImporto, txtIntestatario, txtEsecutore,
    // txtCausale, txtTipoBolletta, txtDataSca, txtDataPag, txtTimbro, txtNote.
    std::array<QLineEdit *, lists::kFilterCount> filters{};
    std::array<ShapeRect *, lists::kFilterCount> highlights{};
    QLineEdit *txtConto, *txtImporto, *txtIntestatario, *txtEsecutore, *txtCausale,
        *txtTipoBolletta, *txtDataSca, *txtDataPag, *txtTimbro, *txtNote;
    QPushButton *btnAnnulla, *btnCerca;
    QLabel *lblAttendere, *lblConta;
    QLabel *lblMemory; // the caller's mark: "bolletta" lets a double click fill the editor

    CardListPanel *panContainer;
    QLabel *lblTrovate;

public slots:
    void FormShow();
    void filterEnter(int index);
    void filterExit(int index);
    void btnCercaMouseDown();
    void btnCercaClick();
    void btnTrovaClick();
    void lstRecordsDblClick();
    void btnStampaClick();
    void btnAnnullaClick();
    void btnChiudiClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
