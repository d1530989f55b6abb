/*
 * Shows one deadline list in a CardListPanel, from which the user can search, print, open a card,
 * export the due dates to a calendar file or go on to the expected bills. Each showing reads the
 * list anew (showEvent() to FormShow()), and closing clears it again (done() to FormClose()). The
 * list and the calendar export both take the current day from today(), so a date set with
 * setToday() moves the two together. Reading and writing run under a wait cursor, which is taken
 * away before a message appears.
 */
#include "ui/DeadlineListDialog.h"

#include "calendar/TfrmAttese.h"
#include "archive/ProgramFolder.h"
#include "calendar/CalendarFile.h"
#include "ui/CardListPanel.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QShowEvent>

namespace {
// Shared by all windows of this class; while it holds no valid date, today() follows the system
// clock.
QDate g_today;
}

// Passing an invalid QDate brings the system date back.
void DeadlineListDialog::setToday(const QDate &today) {
    g_today = today;
}
QDate DeadlineListDialog::today() {
    return g_today.isValid() ? g_today : QDate::currentDate();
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
    // Qt emits customContextMenuRequested under this policy; with the default one the menu would
    // not open.
    panContainer->lstRecords->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panContainer->lstRecords, &QWidget::customContextMenuRequested, this,
            &DeadlineListDialog::lstRecordsContextMenu);
}

// A scroll area reports the position in the coordinates of its viewport, so the viewport has to
// map it to the screen, not the list itself.
void DeadlineListDialog::lstRecordsContextMenu(const QPoint &pos) {
    // Not modal: the entries act when chosen, and the window keeps its own event loop.
    mnuLista->popup(panContainer->lstRecords->viewport()->mapToGlobal(pos));
}

void DeadlineListDialog::actCalendarioClick() {
    seams::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Esporta le scadenze nel calendario");
    request.folder = programfolder::path();
    request.fileName = QString::fromLatin1(calendarfile::kFileName);
    request.filter = QStringLiteral("Calendario iCalendar (*.ics)");
    request.defaultSuffix = QStringLiteral("ics");
    const QString path = seams::fileDialog(this, request);
    // An empty path means that no file was chosen: nothing is built and nothing is written.
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const calendarfile::Result cal = calendarfile::build(today(), false);
    // When the build fails, write() is not reached and written stays false too. That is why cal.ok
    // is tested first below: otherwise an archive failure would be reported as a write failure.
    const bool written = cal.ok && calendarfile::write(path, cal.ics);
    QApplication::restoreOverrideCursor();
    if (!cal.ok) {
        seams::warning(this, lists::kArchiveAccessMessage);
        return;
    }
    if (!written) {
        seams::warning(this, QStringLiteral("Attenzione: il sistema non permette di scrivere il "
                                            "file del calendario.\n\r\n\rAccertarsi di poter "
                                            "scrivere nella cartella scelta."));
        return;
    }
    // The file is already written here. This warning tells which cards were left out of it, and
    // the closing message still follows.
    if (!cal.unreadableDueDate.isEmpty()) {
        QStringList positions;
        for (qint64 p : cal.unreadableDueDate)
            positions << QString::number(p);
        seams::warning(this, QStringLiteral("Attenzione: alcune schede non sono nel calendario "
                                            "perch\u00e9 la data di scadenza non \u00e8 "
                                            "leggibile.\n\r\n\rPosizioni delle schede: %1.")
                                 .arg(positions.join(QStringLiteral(", "))));
    }
    // With 1 event and 0 expected the text is "La scadenza di 1 bolletta non pagata è stata
    // esportata nel calendario."; with 3 and 2 it is "Le scadenze di 3 bollette non pagate e 2
    // bollette attese sono state esportate nel calendario." Zero events take the plural.
    QString done = cal.events == 1
                       ? QStringLiteral("La scadenza di 1 bolletta non pagata")
                       : QStringLiteral("Le scadenze di %1 bollette non pagate").arg(cal.events);
    if (cal.expected > 0)
        done += cal.expected == 1 ? QStringLiteral(" e 1 bolletta attesa")
                                  : QStringLiteral(" e %1 bollette attese").arg(cal.expected);
    // The verb is singular just when the whole sentence speaks of one bill: 1 event with 1
    // expected bill already needs the plural.
    done += cal.events == 1 && cal.expected == 0
                ? QStringLiteral(" \u00e8 stata esportata nel calendario.")
                : QStringLiteral(" sono state esportate nel calendario.");
    if (seams::confirm(this, done + QStringLiteral("\r\n\r\nSi vuole aprire il file con il "
                                                   "programma del calendario?")))
        TMisc::Open(QLatin1Char('"') + path + QLatin1Char('"'));
}

void DeadlineListDialog::showEvent(QShowEvent *e) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the list and the search text are kept then.
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void DeadlineListDialog::FormShow() {
    panContainer->clearLastSearch();
    panContainer->txtTrova->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lists::Listing listing = lists::listDeadlines(m_list, today());
    // Just the entries are moved away; ok and unreadable are still read below.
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

// The card must be opened first: close() ends in done(), which clears the list.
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
    // The dialog is a child of this window and could be destroyed with it while its event loop
    // runs. QPointer then turns null, and deleting null does nothing.
    QPointer<QDialog> d = new TfrmAttese(this);
    const int result = seams::runModal(d);
    delete d.data();
    if (result == QDialog::Accepted)
        close();
}

// accept(), reject() and the closing of a visible dialog all pass through here, so the list is
// cleared whichever way the window goes.
void DeadlineListDialog::done(int r) {
    FormClose();
    QDialog::done(r);
}
