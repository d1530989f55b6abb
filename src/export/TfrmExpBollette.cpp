/*
 * Builds the export window, fills its grid from the archive and writes the grid's rows to a
 * spreadsheet. The constructor lays out the widgets by fixed coordinates; the first show event
 * loads the model through FormShow, and cmdEsportaClick later hands that model's table to the
 * writer, so cells typed over go out as typed. Mouse moves over the window, its panels, the grid
 * and the buttons pass through eventFilter, which sets or clears the hint line at the bottom.
 */
#include "export/TfrmExpBollette.h"

#include "archive/ProgramFolder.h"
#include "export/ExportGridModel.h"
#include "export/SpreadsheetWriter.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"
#include "ui/Tools.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>

namespace {

// Shown only until the pointer first moves over or enters a watched widget, which puts a button's
// hint in its place or clears it.
const QString kStartHint = QStringLiteral("Esportazione archivio in Microsoft Excel.");
const QString kAskExport = QStringLiteral(
    "L'esportazione dei dati in Excel pu\u00f2 richiedere diversi minuti a seconda del numero di "
    "schede presenti in archivio.\r\n\r\nSi vuole esportare i dati adesso?");
const QString kAskOpen = QStringLiteral(
    "Le schede in archivio sono state esportate con successo.\r\n\r\nSi vuole aprire il file di "
    "Excel?");
const QString kExportFailed = QStringLiteral(
    "Attenzione: il sistema non permette di esportare i dati.\n\r\n\rAccertarsi che il file di "
    "Excel non sia gi\u00e0 aperto.");

// Mouse tracking makes Qt send moves while no mouse button is held; without it the hints would
// change only on entering or dragging.
PictureBox *pictureButton(QWidget *parent, const QString &name, const QString &resource, QRect r) {
    auto *b = new PictureBox(parent, name);
    b->setGeometry(r);
    b->setSvg(resource, true);
    b->setScaling(PictureBox::Scaling::Fit);
    b->setClickable(true);
    b->setMouseTracking(true);
    return b;
}

} // namespace

// The widget pointers have no initial value, and eventFilter compares against the three buttons,
// so the filters are installed last, once every widget exists.
TfrmExpBollette::TfrmExpBollette(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmExpBollette"));
    setWindowTitle(QStringLiteral(" Esporta archivio bollette in Microsoft Excel"));
    // CustomizeWindowHint drops the default title bar controls and only the title is asked for
    // again, so the bar has no close button and cmdEsci is the visible way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(862, 560);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xED, 0xED));
    setPalette(pal);
    setMouseTracking(true);

    panContainer = new QWidget(this);
    panContainer->setObjectName(QStringLiteral("panContainer"));
    // Centres the panel with whole-number division: (862 - 837) / 2 is 12 and (560 - 533) / 2 is
    // 13, which leaves 13 pixels on the right and 14 below. A new window size has to be changed
    // here as well as in setFixedSize.
    panContainer->setGeometry((862 - 837) / 2, (560 - 533) / 2, 837, 533);
    panContainer->setMouseTracking(true);

    shpSfondo = new ShapeRect(panContainer, QStringLiteral("shpSfondo"), QRect(8, 8, 821, 65),
                              Qt::white, QColor(), QColor(0xC8, 0xC8, 0xC8));
    shpSfondo->setMouseTracking(true);
    imgLogo = new PictureBox(shpSfondo, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(5, 5, 460, 55);
    imgLogo->setSvg(QStringLiteral(":/export/banner.svg"));
    imgLogo->setMouseTracking(true);
    icoHand = new PictureBox(shpSfondo, QStringLiteral("icoHand"));
    icoHand->setGeometry(600, 17, 40, 32);
    icoHand->setSvg(QStringLiteral(":/export/mano.svg"), true);
    icoHand->setScaling(PictureBox::Scaling::Fit);
    icoHand->setMouseTracking(true);
    cmdEsporta = pictureButton(shpSfondo, QStringLiteral("cmdEsporta"),
                               QStringLiteral(":/export/excel.svg"), QRect(652, 8, 48, 48));
    cmdGuida = pictureButton(shpSfondo, QStringLiteral("cmdGuida"),
                             QStringLiteral(":/export/guida.svg"), QRect(710, 8, 48, 48));
    cmdEsci = pictureButton(shpSfondo, QStringLiteral("cmdEsci"),
                            QStringLiteral(":/export/esci.svg"), QRect(766, 8, 48, 48));

    m_model = new ExportGridModel(this);
    grdRecords = new QTableView(panContainer);
    grdRecords->setObjectName(QStringLiteral("grdRecords"));
    grdRecords->setGeometry(8, 81, 821, 409);
    // The header has no sections until a model is set, so this must come before the column widths
    // below, which would otherwise be ignored.
    grdRecords->setModel(m_model);
    grdRecords->setAlternatingRowColors(true);
    grdRecords->verticalHeader()->hide();
    grdRecords->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdRecords->verticalHeader()->setDefaultSectionSize(21);
    grdRecords->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < ExportGridModel::kColumnCount; ++c)
        grdRecords->setColumnWidth(c, ExportGridModel::column(c).width);
    // Double click, the platform's edit key or plain typing opens an editor; a second single click
    // on the selected cell does not, as SelectedClicked is left out.
    grdRecords->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    grdRecords->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRecords->setMouseTracking(true);
    // In a scroll area the viewport, not the view, receives the mouse, so it needs tracking of its
    // own and is the object given the event filter.
    grdRecords->viewport()->setMouseTracking(true);

    shpInfo = new ShapeRect(panContainer, QStringLiteral("shpInfo"), QRect(8, 493, 821, 32),
                            QColor(0x6A, 0x5A, 0xCD));
    shpInfo->setMouseTracking(true);
    panInfo = new QLabel(kStartHint, shpInfo);
    panInfo->setObjectName(QStringLiteral("panInfo"));
    panInfo->setGeometry(10, 0, 801, 32);
    panInfo->setFont(QFont(QStringLiteral("Tahoma"), 12));
    panInfo->setStyleSheet(QStringLiteral("color: white;"));
    panInfo->setMouseTracking(true);

    // Names for a screen reader, and Tab from the grid to the buttons; in the grid the arrows
    // move between cells and Tab leaves it.
    const struct {
        PictureBox *button;
        const char *name, *hint;
    } names[] = {
        {cmdEsporta, "Esporta", "Esporta l'archivio in formato Microsoft Excel."},
        {cmdGuida, "Guida", "Visualizza la pagina della guida sensibile al contesto."},
        {cmdEsci, "Esci", "Esci da questo ambiente di lavoro."},
    };
    // The hints repeat the sentences set by the three MouseMove methods for the buttons; a change
    // of wording has to be made in both places.
    for (const auto &n : names) {
        n.button->setAccessibleName(QString::fromUtf8(n.name));
        n.button->setToolTip(QString::fromUtf8(n.hint));
    }
    imgLogo->setAccessibleName(QStringLiteral("Esporta archivio bollette in Microsoft Excel"));
    grdRecords->setAccessibleName(QStringLiteral("Schede in archivio"));
    grdRecords->setTabKeyNavigation(false);
    setTabOrder(grdRecords, cmdEsporta);
    setTabOrder(cmdEsporta, cmdGuida);
    setTabOrder(cmdGuida, cmdEsci);

    connect(cmdEsporta, &PictureBox::clicked, this, &TfrmExpBollette::cmdEsportaClick);
    connect(cmdGuida, &PictureBox::clicked, this, &TfrmExpBollette::cmdGuidaClick);
    connect(cmdEsci, &PictureBox::clicked, this, &TfrmExpBollette::cmdEsciClick);

    for (QWidget *w : {static_cast<QWidget *>(this), panContainer,
                       static_cast<QWidget *>(shpSfondo), static_cast<QWidget *>(shpInfo),
                       grdRecords->viewport(), static_cast<QWidget *>(cmdEsporta),
                       static_cast<QWidget *>(cmdGuida), static_cast<QWidget *>(cmdEsci)})
        w->installEventFilter(this);
}

// Centres the window at every show but loads only at the first, so showing it again does not read
// the archive again. On a free area of 1920 by 1040 at 0,0 the centres are 959,519 and 430,279,
// which puts the window at 529,240.
void TfrmExpBollette::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (!m_filled) {
        // Set before the load, so a show event arriving while FormShow runs cannot start a second
        // one.
        m_filled = true;
        FormShow();
    }
}

// Enter is handled like a move, so the hint is right as soon as the pointer arrives. Only moves
// over a button are swallowed, and the button itself does not see them either; Enter is not passed
// up to parents by Qt, so it goes on as usual.
bool TfrmExpBollette::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        bool overButton = true;
        if (watched == cmdEsporta)
            cmdEsportaMouseMove();
        else if (watched == cmdGuida)
            cmdGuidaMouseMove();
        else if (watched == cmdEsci)
            cmdEsciMouseMove();
        else
            overButton = false;
        if (!overButton)
            FormMouseMove();
        // A move over a button would otherwise travel on to the box behind it and clear the
        // hint just set.
        else if (event->type() == QEvent::MouseMove)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmExpBollette::FormShow() {
    // A read failure part way keeps the rows read so far, without a message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on the interface thread, so the window does not respond until the load returns.
    // Override cursors stack: each one set needs its own restore.
    m_model->load(programfolder::path());
    QApplication::restoreOverrideCursor();
}

void TfrmExpBollette::cmdEsportaClick() {
    // A cell still being typed in belongs to the export: moving the focus to the grid makes
    // its editor hand the text over.
    if (QWidget *focus = QApplication::focusWidget(); focus && grdRecords->isAncestorOf(focus))
        grdRecords->setFocus();

    // Comes after the open editor has been committed, so answering no writes no file but keeps the
    // typed text in the grid.
    if (!seams::confirm(this, kAskExport))
        return;
    const QString path = programfolder::file(QString::fromLatin1(spreadsheet::kFileName));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // No error string is asked for: whatever the cause, the user gets the one fixed message, and a
    // previous file stays as it was.
    const bool written = spreadsheet::writeFile(path, m_model->table());
    QApplication::restoreOverrideCursor();
    if (!written) {
        seams::warning(this, kExportFailed);
        return;
    }
    // The path is passed inside double quotes, so a folder name with spaces still reads as one
    // item.
    if (seams::confirm(this, kAskOpen))
        TMisc::Open(QStringLiteral("\"") + path + QStringLiteral("\""));
}

void TfrmExpBollette::cmdGuidaClick() {
    tools::open(QStringLiteral("frmGuida.esportazione"), this);
}

void TfrmExpBollette::cmdEsciClick() {
    close();
}

void TfrmExpBollette::cmdEsportaMouseMove() {
    panInfo->setText(QStringLiteral("Esporta l'archivio in formato Microsoft Excel."));
}

void TfrmExpBollette::cmdGuidaMouseMove() {
    panInfo->setText(QStringLiteral("Visualizza la pagina della guida sensibile al contesto."));
}

void TfrmExpBollette::cmdEsciMouseMove() {
    panInfo->setText(QStringLiteral("Esci da questo ambiente di lavoro."));
}

void TfrmExpBollette::FormMouseMove() {
    panInfo->clear();
}
