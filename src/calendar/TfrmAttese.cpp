/*
 * Lists the bills the archive's series lead one to expect and turns a chosen one into a new card
 * in the editor. The constructor lays out the widgets and connects the signals. Showing the dialog
 * runs FormShow, which scans the archive, fills m_shown and adds one row per entry in the same
 * order. btnCreaClick depends on that shared order, because it uses the row's index as the index
 * into m_shown. It then reads the series' last card from the archive and passes the card derived
 * from it to the current editor.
 */
#include "calendar/TfrmAttese.h"

#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "lists/Listing.h"
#include "lists/CardListPanel.h"
#include "lists/DeadlineListDialog.h"
#include "ui/Seams.h"
#include "ui/CardEditor.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidget>

TfrmAttese::TfrmAttese(QWidget *owner) : QDialog(owner) {
    using namespace listui;
    setObjectName(QStringLiteral("frmAttese"));
    setWindowTitle(QStringLiteral(" Bollette attese"));
    QWidget *panel = frameDialog(this, QSize(760, 420), QSize(740, 400), kToolFrameTop);
    auto *back = new QWidget(panel);
    back->setGeometry(0, 0, 740, 400);
    fillBackground(back);

    lblRigo01 = label(back, QStringLiteral("lblRigo01"),
                      QStringLiteral("Bollette che dovrebbero arrivare entro 60 giorni, o in "
                                     "ritardo (data in rosso), secondo il ritmo delle schede in "
                                     "archivio."),
                      QRect(12, 10, 716, 20));
    lstAttese = new QTreeWidget(back);
    lstAttese->setObjectName(QStringLiteral("lstAttese"));
    lstAttese->setGeometry(12, 36, 716, 290);
    lstAttese->setRootIsDecorated(false);
    lstAttese->setUniformRowHeights(true);
    lstAttese->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAttese->setHeaderLabels({QStringLiteral("Intestatario"), QStringLiteral("Tipo bolletta"),
                                QStringLiteral("Attesa il"), QStringLiteral("Stima \u20ac"),
                                QStringLiteral("Ogni"), QStringLiteral("Ultime schede")});
    lstAttese->setFont(verdana(9));
    // Five widths for six columns: they take 570 of the list's 716 pixels, and the last column
    // stretches over the rest, as a tree view's header does by default. The loop bound must stay
    // equal to the array's length.
    const int widths[] = {200, 130, 90, 80, 70};
    for (int i = 0; i < 5; ++i)
        lstAttese->header()->resizeSection(i, widths[i]);
    lstAttese->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    lstAttese->headerItem()->setTextAlignment(4, Qt::AlignCenter);
    // Lies inside the list's own rectangle (y 70, where the list runs from 36 to 326), so it may
    // be visible only while the list has no rows.
    lblVuoto = label(back, QStringLiteral("lblVuoto"),
                     QStringLiteral("Nessuna bolletta attesa nei prossimi 60 giorni."),
                     QRect(24, 70, 690, 20));
    lblVuoto->hide();
    lblRigo02 = label(back, QStringLiteral("lblRigo02"),
                      QStringLiteral("Per preparare la scheda di una bolletta attesa, "
                                     "selezionarla con un doppio clic o premere Crea scheda."),
                      QRect(12, 332, 716, 20), kHintColor);
    btnChiudi = button(back, QStringLiteral("btnChiudi"), QStringLiteral("Chiudi"),
                       QRect(12, 360, 120, 30));
    btnCrea = button(back, QStringLiteral("btnCrea"), QStringLiteral("Crea scheda"),
                     QRect(588, 360, 140, 30));
    // Nothing is selected yet and no selection signal has been sent, so the starting state has to
    // be set by hand.
    btnCrea->setEnabled(false);
    lstAttese->setAccessibleName(QStringLiteral("Bollette attese"));
    lstAttese->setAccessibleDescription(lblRigo01->text());

    connect(btnChiudi, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCrea, &QPushButton::clicked, this, &TfrmAttese::btnCreaClick);
    // The signal's item and column are dropped: the click has already made its row current, and
    // btnCreaClick goes by the current row.
    connect(lstAttese, &QTreeWidget::itemDoubleClicked, this, &TfrmAttese::lstAtteseDblClick);
    connect(lstAttese, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnCrea->setEnabled(!lstAttese->selectedItems().isEmpty()); });
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Skipping them avoids a new scan and keeps the user's selection.
void TfrmAttese::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// Rebuilds everything from the archive, so it can be called again. The list and m_shown are
// emptied together to keep rows and entries matched.
void TfrmAttese::FormShow() {
    lstAttese->clear();
    m_shown.clear();
    // Read once, so that the scan, the choice of expected bills and the late test below use the
    // same day even if midnight passes meanwhile.
    const QDate today = DeadlineListDialog::today();
    const QString folder = programfolder::path();
    // No archive yet: nothing is expected, and nothing is created just for looking.
    if (QFileInfo::exists(folder + QLatin1String(Archive::kFileName))) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const series::Scan scan = series::scanArchive(folder, today.year());
        // Restored before the result is looked at, so that the warning box does not open under the
        // wait cursor. Each override must be paired with one restore, since Qt keeps them on a
        // stack.
        QApplication::restoreOverrideCursor();
        if (!scan.ok)
            seams::warning(this, lists::kArchiveAccessMessage);
        else
            m_shown = series::expected(scan.series, today);
    }
    for (const series::Series &s : m_shown) {
        // Rows are appended in m_shown's order, and the values follow the header labels. Sorting
        // the list would make btnCreaClick pick the wrong series.
        auto *item = new QTreeWidgetItem(
            lstAttese, {s.holder, s.type, datetext::write(s.expected), series::estimateText(s),
                        series::periodText(s.months), series::positionsText(s)});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(4, Qt::AlignCenter);
        // A late bill (lost in the post, most likely) is the one to ask the supplier about.
        if (s.expected < today) {
            // The test is strict: with today at 10 March, a bill expected on the 9th is marked and
            // one expected on the 10th is not.
            item->setForeground(2, listui::kHintColor);
            item->setToolTip(2, QStringLiteral("In ritardo: la bolletta non è ancora in archivio"));
        }
    }
    lblVuoto->setVisible(m_shown.empty());
    // Making the first row current also selects it, which enables btnCrea through the selection
    // handler.
    if (!m_shown.empty())
        lstAttese->setCurrentItem(lstAttese->topLevelItem(0));
    lstAttese->setFocus();
}

void TfrmAttese::lstAtteseDblClick() {
    btnCreaClick();
}

void TfrmAttese::btnCreaClick() {
    QTreeWidgetItem *item = lstAttese->currentItem();
    const int row = item ? lstAttese->indexOfTopLevelItem(item) : -1;
    // Returns silently when no row is current, when the row has no entry in m_shown or when there
    // is no editor to receive the card.
    if (row < 0 || size_t(row) >= m_shown.size() || !cardeditor::current())
        return;
    // A reference into m_shown, so the vector must not be refilled before nextCard has used it.
    const series::Series &s = m_shown[size_t(row)];
    Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
    // A failed open and a failed read both end as an empty value, so one error path serves both.
    // The series must hold at least one position for last() to be valid.
    const auto last = archive.open() ? archive.readCard(s.positions.last()) : std::nullopt;
    archive.close();
    if (!last) {
        seams::error(this, lists::kArchiveAccessMessage);
        return;
    }
    // Reached only with a card in hand. After a read error the dialog stays open instead, and
    // another row can be tried.
    cardeditor::current()->startNewCard(series::nextCard(*last, s));
    accept();
}
