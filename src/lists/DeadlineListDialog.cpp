/*
 * Runs the window behind both deadline lists; the constructor's list argument decides which cards
 * it asks for, while the panel owns the controls. A show that the program itself starts leads to
 * FormShow, which reads the archive afresh and fills the panel. Closing goes through done(), which
 * empties the panel again, so a hidden window keeps no lines from its last showing.
 */
#include "lists/DeadlineListDialog.h"

#include "base/Clock.h"
#include "lists/CardListPanel.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QShowEvent>

namespace {
// One date for the whole process, shared by both kinds of window. A default QDate is invalid, and
// that state means "use the clock".
QDate g_today;
}

void DeadlineListDialog::setToday(const QDate &today) {
    g_today = today;
}
// Asked again at each FormShow, so a window reopened after midnight lists by the new day. Passing
// an invalid date to setToday() returns to the clock.
QDate DeadlineListDialog::today() {
    return g_today.isValid() ? g_today : appclock::today();
}

DeadlineListDialog::DeadlineListDialog(QWidget *owner, lists::Deadline list,
                                       const QString &objectName, const QString &caption,
                                       const QString &printTitle, const QString &banner)
    : QDialog(owner), m_list(list), m_printTitle(printTitle) {
    setObjectName(objectName);
    setWindowTitle(caption);
    QWidget *panel = listui::frameDialog(this, QSize(862, 560), QSize(833, 529));
    panContainer = new CardListPanel(panel, QStringLiteral("panContainer"), banner);
    connect(panContainer->btnTrova, &QPushButton::clicked, this,
            &DeadlineListDialog::btnTrovaClick);
    connect(panContainer->btnStampa, &QPushButton::clicked, this,
            &DeadlineListDialog::btnStampaClick);
    connect(panContainer->btnChiudi, &QPushButton::clicked, this,
            &DeadlineListDialog::btnChiudiClick);
    connect(panContainer->lstRecords, &QAbstractItemView::doubleClicked, this,
            &DeadlineListDialog::lstRecordsDblClick);

    mnuLista = new QMenu(this);
    mnuLista->setObjectName(QStringLiteral("mnuLista"));
    actCalendario = mnuLista->addAction(QStringLiteral("Esporta nel calendario..."), this,
                                        &DeadlineListDialog::actCalendarioClick);
    actCalendario->setObjectName(QStringLiteral("actCalendario"));
    actAttese = mnuLista->addAction(QStringLiteral("Bollette attese..."), this,
                                    &DeadlineListDialog::actAtteseClick);
    actAttese->setObjectName(QStringLiteral("actAttese"));
    // Without this policy the list would not emit customContextMenuRequested and the menu would
    // never open.
    panContainer->lstRecords->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panContainer->lstRecords, &QWidget::customContextMenuRequested, this,
            &DeadlineListDialog::lstRecordsContextMenu);
}

// A scroll area reports pos in its viewport's coordinates, so the mapping starts from the viewport
// and not from the list widget itself.
void DeadlineListDialog::lstRecordsContextMenu(const QPoint &pos) {
    // Not modal: the entries act when chosen, and the window keeps its own event loop.
    mnuLista->popup(panContainer->lstRecords->viewport()->mapToGlobal(pos));
}

void DeadlineListDialog::actCalendarioClick() {
    tools::open(QStringLiteral("btnCalendario"), this);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Reloading on those would discard the user's selection and search text.
void DeadlineListDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// The forgotten search key makes the first "Trova" start at the top line. Messages wait until the
// list is filled and the normal cursor is back, because a warning box would otherwise stand under
// the wait cursor. At most one appears: an archive failure takes precedence over unreadable cards.
void DeadlineListDialog::FormShow() {
    panContainer->clearLastSearch();
    panContainer->txtTrova->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lists::Listing listing = lists::listDeadlines(m_list, today());
    panContainer->fill(std::move(listing.entries));
    QApplication::restoreOverrideCursor();
    panContainer->txtTrova->setFocus();
    if (!listing.ok)
        seams::warning(this, lists::kArchiveAccessMessage);
    else if (!listing.unreadable.isEmpty())
        seams::warning(this, lists::unreadableWarning(listing.unreadable));
}

void DeadlineListDialog::btnTrovaClick() {
    panContainer->findNext();
}

void DeadlineListDialog::lstRecordsDblClick() {
    panContainer->openSelectedInEditor();
    close();
}

void DeadlineListDialog::btnStampaClick() {
    panContainer->printList(m_printTitle);
}

void DeadlineListDialog::btnChiudiClick() {
    close();
}

void DeadlineListDialog::FormClose() {
    panContainer->clearList();
}

// A card started from an expected bill is waiting in the editor: this list closes as it does
// after bringing a card there.
void DeadlineListDialog::actAtteseClick() {
    if (tools::open(QStringLiteral("btnAttese"), this) == QDialog::Accepted)
        close();
}

// QDialog brings close(), reject() and accept() here, which makes this the one place to empty the
// list. A new way of closing should end here too.
void DeadlineListDialog::done(int r) {
    FormClose();
    QDialog::done(r);
}
