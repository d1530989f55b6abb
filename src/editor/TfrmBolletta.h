#pragma once
#include "archive/TScheda.h"
#include "media/Attachments.h"
#include "printing/SheetTemplates.h"
#include "reading/PageOffer.h"
#include "scan/CodeReader.h"
#include "scan/PaymentCode.h"
#include "ui/CardEditor.h"
#include "ui/PictureBox.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class CentredPanelHost;
class QAction;
class QDialog;

// The bill editor: its controls are the current card; lblPosizione tells which stored card
// they show (empty for a card not stored yet). Other windows bring a card in through
// showCard(); the editor's dialogs (date picker, attachments, webcam, sheet) are handed what
// they show and give back what they made, which the editor applies.
class TfrmBolletta : public QWidget, public CardEditor {
    Q_OBJECT
public:
    explicit TfrmBolletta(QWidget *owner = nullptr);

    // Puts a card into the controls, its position into lblPosizione and its photo file
    // (position + ".jpg" in the program folder, or the placeholder) into imgFoto.
    void showCard(const TScheda &card, qint64 position) override;
    // The card as the controls hold it now (all 25 fields, Pagato from the check box).
    TScheda cardFromControls() const;
    // Empties the screen for a new card (used by Nuovo and when the editor is shown).
    void clearCard();
    // Puts the fields of a card not stored yet on screen (a bill expected from its series, an
    // imported invoice): no position, the card's attachment slots, the placeholder photo, the
    // focus on the amount, or on the box of the field to complete first. Nothing is stored
    // until Salva.
    void startNewCard(const TScheda &card) override;
    std::optional<qint64> shownPosition() const override;
    TScheda cardOnScreen() const override { return cardFromControls(); }
    void leave() override;
    void startCardToComplete(const TScheda &card, Field first) override;

    // The eighteen field boxes, in record order.
    QLineEdit *txtConto, *txtImporto, *txtIntestatario, *txtCausale, *txtCodContratto, *txtCodPod,
        *txtEsecutore, *txtCodCliente, *txtCodMigrazione, *txtTipoBolletta, *txtFattura,
        *txtDataFat, *txtUfficio, *txtNote, *txtDataSca, *txtPreavviso, *txtDataPag, *txtTimbro;
    QCheckBox *chkPagato;
    // Hidden attachment fields of the shown card.
    QLabel *lblFile01, *lblFile02, *lblFile03, *lblDesc01, *lblDesc02, *lblDesc03;
    QLabel *lblPosizione;
    QLabel *panInfo; // hint bar
    PictureBox *imgFoto;
    PictureBox *imgBianco; // hidden placeholder picture
    PictureBox *imgTitolo;

    PictureBox *btnZoomFoto, *btnCancFoto, *btnCaricaFoto, *btnAcquisisciFoto, *btnSalvaFoto;
    PictureBox *cmdPrimo, *cmdIndietro, *cmdAvanti, *cmdUltimo;
    PictureBox *btnNuovo, *btnDuplica, *btnSalva, *btnTrova, *btnAllegati, *btnAnteprima,
        *btnStampa, *btnScadenze, *btnScadute, *btnEsporta, *btnGuida, *btnEsci;

    // The eighteen boxes in record order (Field::Conto .. Field::Timbro).
    QLineEdit *fieldBox(Field f) const;

    // "Importa bollette..." (Ctrl+I, and the context menu of the editor's background): the
    // import window, also opened by bills and invoices dropped on the editor.
    QAction *actImporta;

    // Erasers beside the two date boxes, and the picture beside the paid flag.
    PictureBox *delDataSca, *delDataPag, *icoPagato;
    // The yellow highlight shown around a field box while it has the focus.
    QWidget *highlightOf(const QLineEdit *box) const { return m_highlights.value(box); }

    // The two photo routines: the photo file of the position in lblPosizione.
    void loadPhotoByPosition();
    bool savePhotoByPosition();
    // imgFoto gets a copy of the placeholder picture of imgBianco.
    void showPlaceholder();

    // Payment codes: a photo just put into imgFoto, or documents just attached to the card,
    // are read off the window's thread (busy cursor meanwhile); a valid code is offered in a
    // confirmation, and "Sì" fills the boxes that are still empty. No code, no question.
    void scanPictureForCode(const QImage &picture);
    void scanDocumentsForCode(const QStringList &names);
    bool isScanningForCode() const { return m_scansRunning > 0; }
    // Fills only the empty boxes (the amount box's "0,00" counts as empty).
    void fillFromCode(const scan::PaymentCode &code);
    // The page's own words are read too (reading/): what they give for the boxes still empty,
    // with a code's values over theirs, is offered in one question, and a receipt's date of
    // payment asks, on its own, to tick Pagato. With a code, the reading ends (codeScanFinished)
    // once that offer is made.
    bool isReadingPage() const { return m_pagesRunning > 0; }

    // The attachment slots of the card on screen, as the hidden labels hold them.
    attachments::Slots attachmentSlots() const;
    // The sheet the print and preview windows get: the boxes as they stand and the photo.
    sheet::SheetValues sheetValues() const;

signals:
    // A reading has ended, whether or not it asked anything.
    void codeScanFinished();
    // The reading of a page's words has ended, whether or not it asked anything.
    void pageReadFinished();

public slots:
    void cmdPrimoClick();
    void cmdIndietroClick();
    void cmdAvantiClick();
    void cmdUltimoClick();
    void btnNuovoClick();
    void btnDuplicaClick();
    void btnSalvaClick();
    void btnTrovaClick();
    void btnAllegatiClick();
    void btnAnteprimaClick();
    void btnStampaClick();
    void btnScadenzeClick();
    void btnScaduteClick();
    void btnEsportaClick();
    void btnGuidaClick();
    void btnEsciClick();
    void btnCaricaFotoClick();
    void btnSalvaFotoClick();
    void btnCancFotoClick();
    void btnZoomFotoClick();
    void btnAcquisisciFotoClick();
    void delDataScaClick();
    void delDataPagClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    enum class Step { First, Previous, Next, Last };
    void navigate(Step step);
    // The eighteen boxes, the paid flag and the attachment labels from a card.
    void putFields(const TScheda &card);
    void buildLayout();
    void setHint(QWidget *control, const QString &hint);
    // Names, tab order and keys for the keyboard and screen readers.
    void nameForReaders();
    bool filterKey(QLineEdit *box, QKeyEvent *key);
    void openDatePicker(const QString &marker);
    // Shows the highlight of the box that holds this window's focus, and no other.
    void syncHighlights();
    // The amount box's text when it cannot be read as an amount (an empty box can).
    std::optional<QString> unreadableAmount() const;
    void tellUnreadableAmount(const QString &typed);
    void leaveAmount();
    // Runs a fresh dialog owned by the editor modally and destroys it afterwards; onAccepted
    // runs first when the dialog was accepted, to take what it made.
    void runDialog(QDialog *dialog, const std::function<void()> &onAccepted = {});
    // Reads a page's words; given the payment codes already read there, it does not look for
    // them again.
    using PageJob = std::function<reading::BillReading(const QList<scan::PaymentCode> *codes)>;
    void startCodeScan(std::function<scan::Reading()> job, std::function<bool()> stillCurrent,
                       PageJob pageJob = {});
    // `offer` gets the page read, or null when the page is no longer the card's.
    void startPageRead(std::function<reading::BillReading()> job,
                       std::function<bool()> stillCurrent,
                       std::function<void(const reading::BillReading *)> offer);
    TScheda boxesNow() const;
    void offerPage(const reading::BillReading &page);
    void offerCodeWithPage(const scan::PaymentCode &code, const reading::BillReading &page);
    void takeOffer(const reading::PageOffer &offer);
    void offerCode(const scan::PaymentCode &code);

    CentredPanelHost *m_host = nullptr;
    QLineEdit *m_boxes[18] = {};
    QHash<const QLineEdit *, QWidget *> m_highlights;
    QHash<const QObject *, QString> m_hints; // controls that set the hint bar
    QSet<const QObject *> m_hintClearers;    // background pieces that empty it
    QHash<const QObject *, QLineEdit *> m_enterNext;
    int m_scanGeneration = 0;
    int m_scansRunning = 0;
    int m_pagesRunning = 0;
    bool m_amountComplaintQueued = false;
};
