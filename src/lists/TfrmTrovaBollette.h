#pragma once
#include "lists/Listing.h"
#include "search/TextIndex.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <array>

class CardListPanel;
class PictureBox;
class ShapeRect;

// The search: up to ten filter boxes on the first panel, and the words to find in the cards'
// documents and photos; Cerca lists every card in which all the filled-in filters occur, on the
// result panel that replaces it. Under the line of a card found by its text, the document that
// matched and the words around the match; Ctrl+Invio opens that document.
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
    // The words looked for in the full-text index, and how far the index is built.
    QLabel *lblTesto, *lblIndice;
    QLineEdit *txtTesto;

    CardListPanel *panContainer;
    QLabel *lblTrovate;
    QLabel *lblIncompleto; // on the result panel: the index was still being built

    // The matches of the cards found by their text, by position.
    const QMap<qint64, QList<search::Match>> &textMatches() const { return m_matches; }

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
    // Opens the document or photo that matched the selected card's text.
    void lstRecordsOpenDocument();
    void indexProgress(qint64 done, qint64 total);
    void indexFinished(bool complete);
    void btnChiudiClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMap<qint64, QList<search::Match>> m_matches;
    bool m_indexing = false;
    QString m_indexState; // "Indicizzazione: 120 di 900 documenti" while the index is built
};
