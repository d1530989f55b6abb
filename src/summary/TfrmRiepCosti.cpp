/*
 * Shows the payment statement for one set of criteria in a dialog. The first show computes it and
 * fills the list, the period and the total, then names the cards that had to be left out. Finding
 * and printing work on that loaded list and on the labels, without reading the archive again.
 * Closing empties the list and takes down the wait notice of the criteria screen. The criteria
 * must therefore be set before the first show, and each statement needs a new window.
 */
#include "summary/TfrmRiepCosti.h"

#include "archive/ProgramFolder.h"
#include "archive/Text.h"
#include "lists/CardListModel.h"
#include "lists/CardListPanel.h"
#include "lists/ListPrint.h"
#include "printing/ReportOutput.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Riepilogo versamenti");
// Remains on the screen when the archive could not be read to its end, because FormShow then
// leaves the period label alone.
const QString kIntervalPlaceholder = QStringLiteral("Dal gg/mm/aaaa al gg/mm/aaaa");

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect r,
              int pointSize = 10, bool bold = false) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setFont(QFont(QStringLiteral("Verdana"), pointSize, bold ? QFont::Bold : QFont::Normal));
    return l;
}

// Push buttons in a QDialog are auto-default unless told otherwise, so a button made without this
// helper could react to Enter in the find box.
QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect r) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
    b->setCursor(Qt::PointingHandCursor);
    // Enter in the find box does nothing here: no button is the dialog's default.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// One finder serves all windows of this class. It is created at the first call and lives until the
// program ends, so whatever it keeps between searches outlasts the window that made them.
FindNext &TfrmRiepCosti::finder() {
    static FindNext shared;
    return shared;
}

TfrmRiepCosti::TfrmRiepCosti(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmRiepCosti"));
    setWindowTitle(QStringLiteral(" Cartuvia - Riepilogo versamenti"));
    setWindowState(Qt::WindowMaximized);
    resize(1024, 720);

    auto *host = new CentredPanelHost(this, QColor(0x46, 0x82, 0xB4), QColor(0xF4, 0xF8, 0xFC),
                                      QSize(980, 660));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host);
    QWidget *pan = host->panel();
    pan->setObjectName(QStringLiteral("panContainer"));
    new ShapeRect(pan, QStringLiteral("shpSfondo"), QRect(0, 0, 980, 660),
                  QColor(255, 255, 255, 235), QColor(), QColor(0x70, 0x80, 0x90));

    imgLogo = new PictureBox(pan, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(10, 10, 800, 64);
    imgLogo->setSvg(QStringLiteral(":/summary/banner.svg"));
    imgGuida = new PictureBox(pan, QStringLiteral("imgGuida"));
    imgGuida->setGeometry(920, 18, 48, 48);
    imgGuida->setSvg(QStringLiteral(":/export/guida.svg"), true);
    imgGuida->setScaling(PictureBox::Scaling::Fit);
    imgGuida->setClickable(true);
    imgGuida->setToolTip(QStringLiteral("Guida"));

    lblTipologia =
        label(pan, QStringLiteral("lblTipologia"), QStringLiteral("Esecutore selezionato:"),
              QRect(20, 86, 200, 24), 11, true);
    titTipologia = label(pan, QStringLiteral("titTipologia"), QStringLiteral("- - -"),
                         QRect(224, 86, 736, 24), 11, true);
    titTipologia->setStyleSheet(QStringLiteral("color: #1B4A80;"));
    lblRigo01 = label(pan, QStringLiteral("lblRigo01"),
                      QStringLiteral("Immettere una o pi\u00f9 parole consecutive presenti nella "
                                     "scheda in elenco da cercare e premere il pulsante Trova."),
                      QRect(20, 116, 940, 20), 9);
    lblRigo02 = label(pan, QStringLiteral("lblRigo02"),
                      QStringLiteral("Per spostarsi sulla voce successiva contenente la stessa "
                                     "chiave di ricerca, fare di nuovo clic su Trova."),
                      QRect(20, 136, 940, 20), 9);
    txtTrova = new QLineEdit(pan);
    txtTrova->setObjectName(QStringLiteral("txtTrova"));
    txtTrova->setGeometry(20, 162, 780, 32);
    txtTrova->setFont(QFont(QStringLiteral("Verdana"), 12, QFont::Bold));
    btnTrova =
        button(pan, QStringLiteral("btnTrova"), QStringLiteral("Trova"), QRect(816, 162, 144, 32));

    // The view and the model are used as a pair: a row number found in the model is selected as
    // the same row in the view.
    lstRecords = listui::cardListView(pan, QRect(20, 204, 940, 330), model);

    infIntervallo =
        label(pan, QStringLiteral("infIntervallo"), QStringLiteral("Intervallo selezionato:"),
              QRect(20, 546, 220, 26), 11, true);
    lblIntervallo = label(pan, QStringLiteral("lblIntervallo"), kIntervalPlaceholder,
                          QRect(244, 546, 420, 26), 11);
    // Stops Qt from guessing whether the text is rich text, so it is drawn literally.
    lblIntervallo->setTextFormat(Qt::PlainText);
    infTotKmPercorsi =
        label(pan, QStringLiteral("infTotKmPercorsi"), QStringLiteral("Totale importi versati:"),
              QRect(560, 546, 230, 26), 11, true);
    infTotKmPercorsi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotCosti = label(pan, QStringLiteral("lblTotCosti"), QStringLiteral("0,00"),
                        QRect(796, 546, 164, 26), 13, true);
    lblTotCosti->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotCosti->setStyleSheet(QStringLiteral("color: #800000;"));
    // Not visible: it only carries the number of filters in use, from 0 to 2.
    lblConta = label(pan, QStringLiteral("lblConta"), QStringLiteral("0"), QRect(0, 0, 10, 10));
    lblConta->hide();

    btnEsci =
        button(pan, QStringLiteral("btnEsci"), QStringLiteral("Esci"), QRect(20, 600, 160, 40));
    btnStampa = button(pan, QStringLiteral("btnStampa"), QStringLiteral("Stampa riepilogo"),
                       QRect(760, 600, 200, 40));

    imgLogo->setAccessibleName(QStringLiteral("Riepilogo versamenti"));
    imgGuida->setAccessibleName(QStringLiteral("Guida"));
    imgGuida->setAccessibleDescription(
        QStringLiteral("Visualizza la pagina della guida sensibile al contesto."));
    txtTrova->setAccessibleName(QStringLiteral("Parole da cercare nell'elenco"));
    // Reuses the text of the two instruction labels, so they must exist by now and a change to
    // their wording reaches assistive tools as well.
    txtTrova->setAccessibleDescription(lblRigo01->text() + u' ' + lblRigo02->text());
    lstRecords->setAccessibleName(QStringLiteral("Elenco dei versamenti"));
    lblTotCosti->setAccessibleDescription(infTotKmPercorsi->text());
    lblIntervallo->setAccessibleDescription(infIntervallo->text());
    // The boxes and buttons first, then the picture of the guide.
    setTabOrder(txtTrova, btnTrova);
    setTabOrder(btnTrova, lstRecords);
    setTabOrder(lstRecords, btnEsci);
    setTabOrder(btnEsci, btnStampa);
    setTabOrder(btnStampa, imgGuida);

    connect(btnTrova, &QPushButton::clicked, this, &TfrmRiepCosti::btnTrovaClick);
    connect(btnStampa, &QPushButton::clicked, this, &TfrmRiepCosti::btnStampaClick);
    connect(btnEsci, &QPushButton::clicked, this, &TfrmRiepCosti::btnEsciClick);
    connect(imgGuida, &PictureBox::clicked, this, &TfrmRiepCosti::imgGuidaClick);
}

void TfrmRiepCosti::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_loaded) {
        // Set before loading, because FormShow can put up a warning and a further show event in
        // the meantime must not start a second load. Restoring the window later keeps the list and
        // the selection.
        m_loaded = true;
        FormShow();
    }
}

void TfrmRiepCosti::FormShow() {
    // Uses the default mode, which opens the archive for reading and writing, and does not ask for
    // whole cards, so st.cards stays empty; the list needs only the prepared lines.
    const Statement st = statement::compute(programfolder::path(), m_criteria);
    lblConta->setText(QString::number(st.filterCount));
    const QString payer = text::trim(m_criteria.esecutore);
    // Trimmed for display only, the statement having been computed with the text as typed. A payer
    // of blanks is no filter and shows as "- - -".
    titTipologia->setText(payer.isEmpty() ? QStringLiteral("- - -") : payer);
    model->setEntries(statement::sortedLines(st));
    // Items are wider than the 940 of the view, so long card lines are reached by scrolling
    // sideways.
    model->setItemWidth(1600);
    lstRecords->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstRecords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (st.complete) {
        lblIntervallo->setText(st.interval);
        lblTotCosti->setText(st.total);
    } else {
        // The archive could not be read: what was read stays, but no total is claimed.
        lblTotCosti->setText(QStringLiteral("0,00"));
    }
    txtTrova->setFocus();
    // Comes last, so the list and the total are already in place when the message appears. With
    // three matching cards and one unreadable amount, the total covers two and the message names
    // the third.
    if (!st.leftOut.isEmpty())
        seams::warning(this, statement::leftOutMessage(st.leftOut));
}

void TfrmRiepCosti::btnTrovaClick() {
    // The search starts from the selected row, or from -1 when nothing is selected. The finder
    // sees the list only through the row count and the callback that returns a line.
    const QModelIndexList sel = lstRecords->selectionModel()->selectedIndexes();
    const auto r = finder().next(model->rowCount(), sel.isEmpty() ? -1 : sel.first().row(),
                                 txtTrova->text(), [this](int i) { return model->line(i); });
    if (r.outcome == FindNext::EmptyList) {
        seams::plain(this, lists::kEmptyListMessage);
        return;
    }
    const QModelIndex idx = model->index(r.row);
    lstRecords->setCurrentIndex(idx);
    // Leaves the found row as the only selected one; the next click on Trova reads it back as its
    // starting point.
    lstRecords->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
    lstRecords->scrollTo(idx);
}

// The period and the total come from the labels, so the paper agrees with the screen, the
// placeholder and "0,00" after an incomplete read included.
QStringList TfrmRiepCosti::printedLines() const {
    QStringList lines = model->lines();
    lines << QStringLiteral("- - - - - - - - - - - - - - - -")
          << QStringLiteral("INTERVALLO SELEZIONATO:  ") + text::trim(lblIntervallo->text())
          << QStringLiteral("TOTALE IMPORTI VERSATI:  \u20ac ") + text::trim(lblTotCosti->text());
    return lines;
}

void TfrmRiepCosti::btnStampaClick() {
    // Has to be asked of the model: printedLines adds its three closing lines even to an empty
    // list, so its result is never empty.
    if (model->rowCount() == 0) {
        seams::warning(this,
                       QStringLiteral("Operazione di stampa non applicabile: il riepilogo non "
                                      "contiene nessuna voce."));
        return;
    }
    if (!seams::confirm(this, QStringLiteral("Si vuole stampare il presente riepilogo?")))
        return;
    report::Report rep = lists::listPrintTemplate();
    rep.name = kTitle;
    // The page text is set before prepare() is called; the bracketed words are passed on as they
    // stand and are not replaced here.
    rep.memo(QStringLiteral("txtPagina"))
        ->setText(QStringLiteral("Stampa eseguita in data [DATE] alle ore [TIME]"));
    lists::fillListPrint(rep, kTitle, printedLines());
    seams::printReport(this, rep.prepare());
}

void TfrmRiepCosti::btnEsciClick() {
    close();
}

void TfrmRiepCosti::imgGuidaClick() {
    tools::open(QStringLiteral("frmGuida.riepilogo"), this);
}

void TfrmRiepCosti::closeEvent(QCloseEvent *event) {
    // The loaded flag stays set, so showing this same window again would not refill the list.
    model->clear();
    // The owner may be another widget or none; the cast then gives null and there is no notice to
    // hide.
    if (auto *criteria = qobject_cast<TfrmMenuRiepCosti *>(parentWidget()))
        criteria->lblAttendere->hide();
    QDialog::closeEvent(event);
}
