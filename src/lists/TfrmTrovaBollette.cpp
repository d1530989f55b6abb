#include "lists/TfrmTrovaBollette.h"

#include "archive/Text.h"
#include "lists/CardListPanel.h"
#include "ui/KeyAccess.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>

namespace {
struct FilterRow {
    const char *label;
    const char *box;
    const char *highlight;
};
// Search order; the left column takes rows 1, 3, 5, 7, 9 and the right one rows 2, 4, 6, 8, 10.
const FilterRow kRows[lists::kFilterCount] = {
    {"Conto corrente n.", "txtConto", "effCampo01"},
    {"Importo in euro:", "txtImporto", "effCampo02"},
    {"Intestatario C/C:", "txtIntestatario", "effCampo09"},
    {"Esecutore:", "txtEsecutore", "effCampo10"},
    {"Causale:", "txtCausale", "effCampo05"},
    {"Tipo bolletta:", "txtTipoBolletta", "effCampo06"},
    {"Data scadenza (gg/mm/aaaa):", "txtDataSca", "effCampo07"},
    {"Data pagamento (gg/mm/aaaa):", "txtDataPag", "effCampo08"},
    {"Estremi timbro:", "txtTimbro", "effCampo03"},
    {"Note:", "txtNote", "effCampo04"},
};
const QColor kDarkCyan(0x00, 0x8B, 0x8B);
} // namespace

TfrmTrovaBollette::TfrmTrovaBollette(QWidget *owner) : QDialog(owner) {
    using namespace listui;
    setObjectName(QStringLiteral("frmTrovaBollette"));
    setWindowTitle(QStringLiteral(" Trova bollette in archivio"));
    QWidget *panel = frameDialog(this, QSize(862, 560), QSize(833, 529));

    panAvvio = new QWidget(panel);
    panAvvio->setObjectName(QStringLiteral("panAvvio"));
    panAvvio->setGeometry(0, 0, 833, 529);
    fillBackground(panAvvio);

    shpSpiega = new ShapeRect(panAvvio, QStringLiteral("shpSpiega"), QRect(8, 8, 817, 76),
                              Qt::white, QColor(), QColor(0x90, 0x90, 0x90));
    imgSpiega = new PictureBox(panAvvio, QStringLiteral("imgSpiega"));
    imgSpiega->setGeometry(18, 18, 56, 56);
    imgSpiega->setSvg(QStringLiteral(":/lists/spiega.svg"));
    lblRigo04 =
        label(panAvvio, QStringLiteral("lblRigo04"),
              QStringLiteral(
                  "Immettere nei campi prescelti una o pi\u00f9 parole consecutive presenti nelle "
                  "schede da trovare e premere il pulsante Cerca."),
              QRect(86, 14, 730, 34));
    lblRigo04->setWordWrap(true);
    lblRigo05 =
        label(panAvvio, QStringLiteral("lblRigo05"),
              QStringLiteral("Lasciare in bianco tutti gli altri campi."), QRect(86, 46, 730, 16));
    lblRigo06 =
        label(panAvvio, QStringLiteral("lblRigo06"),
              QStringLiteral("Per ogni ricerca \u00e8 possibile utilizzare uno o pi\u00f9 campi "
                             "contemporaneamente."),
              QRect(86, 62, 730, 16));

    shpSfondoCampi =
        new ShapeRect(panAvvio, QStringLiteral("shpSfondoCampi"), QRect(8, 92, 817, 372),
                      QColor(0xC8, 0xD6, 0xE3), QColor(0xF4, 0xF7, 0xFA), QColor(0x90, 0x90, 0x90));
    shpCampi =
        new ShapeRect(panAvvio, QStringLiteral("shpCampi"), QRect(16, 100, 76, 356), Qt::white);
    const char *icons[3] = {":/lists/lente.svg", ":/lists/documento.svg", ":/lists/calendario.svg"};
    PictureBox **icoBoxes[3] = {&icoTrova01, &icoTrova02, &icoTrova03};
    for (int i = 0; i < 3; ++i) {
        *icoBoxes[i] = new PictureBox(panAvvio, QStringLiteral("icoTrova0%1").arg(i + 1));
        (*icoBoxes[i])->setGeometry(30, 130 + i * 110, 48, 48);
        (*icoBoxes[i])->setScaling(PictureBox::Scaling::Fit);
        (*icoBoxes[i])->setSvg(QString::fromLatin1(icons[i]), true);
    }

    for (int i = 0; i < lists::kFilterCount; ++i) {
        const int col = i % 2, row = i / 2;
        const int x = 112 + col * 358, y = 104 + row * 70;
        QLabel *caption =
            label(panAvvio, QStringLiteral("lblFiltro%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                  QString::fromUtf8(kRows[i].label), QRect(x, y, 330, 18), Qt::black, 10);
        highlights[i] = new ShapeRect(panAvvio, QString::fromLatin1(kRows[i].highlight),
                                      QRect(x - 3, y + 19, 336, 34), QColor(0xFF, 0xFF, 0x00));
        highlights[i]->hide();
        filters[i] = new QLineEdit(panAvvio);
        filters[i]->setObjectName(QString::fromLatin1(kRows[i].box));
        filters[i]->setGeometry(x, y + 22, 330, 28);
        filters[i]->setFont(verdana(12, true));
        filters[i]->installEventFilter(this);
        keyaccess::nameByCaption(caption, filters[i]);
    }
    txtConto = filters[0];
    txtImporto = filters[1];
    txtIntestatario = filters[2];
    txtEsecutore = filters[3];
    txtCausale = filters[4];
    txtTipoBolletta = filters[5];
    txtDataSca = filters[6];
    txtDataPag = filters[7];
    txtTimbro = filters[8];
    txtNote = filters[9];

    btnAnnulla = button(panAvvio, QStringLiteral("btnAnnulla"), QStringLiteral("Chiudi"),
                        QRect(16, 479, 137, 34));
    btnCerca = button(panAvvio, QStringLiteral("btnCerca"), QStringLiteral("Cerca"),
                      QRect(680, 479, 137, 34));
    lblAttendere = label(panAvvio, QStringLiteral("lblAttendere"),
                         QStringLiteral("Ricerca schede in corso. Attendere..."),
                         QRect(170, 486, 500, 20), kDarkCyan, 10, true);
    lblAttendere->setAlignment(Qt::AlignCenter);
    lblAttendere->hide();
    lblConta =
        label(panAvvio, QStringLiteral("lblConta"), QStringLiteral("0"), QRect(0, 0, 10, 10));
    lblConta->hide();
    lblMemory = label(panAvvio, QStringLiteral("lblMemory"), QStringLiteral("lblMemory"),
                      QRect(0, 0, 10, 10));
    lblMemory->hide();

    panContainer = new CardListPanel(panel, QStringLiteral("panContainer"),
                                     QStringLiteral(":/lists/banner_trova.svg"));
    lblTrovate = label(panContainer, QStringLiteral("lblTrovate"),
                       QStringLiteral("Il presente elenco contiene 0 schede."),
                       QRect(170, 486, 500, 20), kDarkCyan, 10, true);
    lblTrovate->setAlignment(Qt::AlignCenter);
    panContainer->hide();

    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmTrovaBollette::btnAnnullaClick);
    connect(btnCerca, &QPushButton::pressed, this, &TfrmTrovaBollette::btnCercaMouseDown);
    connect(btnCerca, &QPushButton::clicked, this, &TfrmTrovaBollette::btnCercaClick);
    connect(panContainer->btnTrova, &QPushButton::clicked, this, &TfrmTrovaBollette::btnTrovaClick);
    connect(panContainer->btnStampa, &QPushButton::clicked, this,
            &TfrmTrovaBollette::btnStampaClick);
    connect(panContainer->btnChiudi, &QPushButton::clicked, this,
            &TfrmTrovaBollette::btnChiudiClick);
    connect(panContainer->lstRecords, &QAbstractItemView::doubleClicked, this,
            &TfrmTrovaBollette::lstRecordsDblClick);
}

void TfrmTrovaBollette::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TfrmTrovaBollette::FormShow() {
    panContainer->clearLastSearch();
    panContainer->txtTrova->clear();
    txtConto->setFocus();
}

bool TfrmTrovaBollette::eventFilter(QObject *watched, QEvent *event) {
    const auto it = std::find(filters.begin(), filters.end(), watched);
    if (it != filters.end()) {
        const int i = int(it - filters.begin());
        if (event->type() == QEvent::FocusIn) {
            filterEnter(i);
        } else if (event->type() == QEvent::FocusOut) {
            filterExit(i);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                filters[(i + 1) % lists::kFilterCount]->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTrovaBollette::filterEnter(int index) {
    highlights[index]->show();
}
void TfrmTrovaBollette::filterExit(int index) {
    highlights[index]->hide();
}

void TfrmTrovaBollette::btnCercaMouseDown() {
    lblAttendere->show();
    lblAttendere->repaint();
}

void TfrmTrovaBollette::btnCercaClick() {
    lists::Filters f;
    for (int i = 0; i < lists::kFilterCount; ++i)
        f[i] = filters[i]->text();
    lblConta->setText(QString::number(lists::requiredCount(f)));
    panContainer->clearList();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lists::Listing found = lists::search(f);
    QApplication::restoreOverrideCursor();
    if (!found.ok) {
        seams::warning(this, lists::kArchiveAccessMessage);
        return;
    }
    const int n = int(found.entries.size());
    panContainer->fill(std::move(found.entries));
    lblTrovate->setText(QStringLiteral("Il presente riepilogo contiene %1 schede.").arg(n));
    panContainer->show();
    panAvvio->hide();
    panContainer->txtTrova->clear();
    panContainer->txtTrova->setFocus();
}

void TfrmTrovaBollette::btnTrovaClick() {
    panContainer->findNext();
}

void TfrmTrovaBollette::lstRecordsDblClick() {
    if (text::trim(lblMemory->text()) == QLatin1String("bolletta"))
        panContainer->openSelectedInEditor();
    close();
}

void TfrmTrovaBollette::btnStampaClick() {
    panContainer->printList(QStringLiteral("Riepilogo bollette in archivio"));
}

void TfrmTrovaBollette::btnAnnullaClick() {
    close();
}
void TfrmTrovaBollette::btnChiudiClick() {
    close();
}

void TfrmTrovaBollette::FormClose() {
    panContainer->clearList();
    lblAttendere->hide();
}

void TfrmTrovaBollette::done(int r) {
    FormClose();
    QDialog::done(r);
}
