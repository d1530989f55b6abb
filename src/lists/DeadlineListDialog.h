#pragma once
#include "lists/Listing.h"

#include <QDialog>

class CardListPanel;
class QAction;
class QMenu;

// The window of the due list and of the overdue list: lists the selected cards when shown,
// finds text in them, prints them and brings a card into the editor on a double click.
class DeadlineListDialog : public QDialog {
    Q_OBJECT
public:
    DeadlineListDialog(QWidget *owner, lists::Deadline list, const QString &objectName,
                       const QString &caption, const QString &printTitle, const QString &banner);

    CardListPanel *panContainer;
    // The list's context menu (right click on the card lines). Each entry is one addAction()
    // in the constructor; nothing else in the window changes.
    QMenu *mnuLista;
    QAction *actCalendario; // "Esporta nel calendario..."
    QAction *actAttese;     // "Bollette attese...": the bills expected from their series

public slots:
    void FormShow();
    void btnTrovaClick();
    void lstRecordsDblClick();
    void btnStampaClick();
    void btnChiudiClick();
    void FormClose();
    void actAtteseClick();
    void lstRecordsContextMenu(const QPoint &pos);
    // Writes the due dates of every unpaid card as an iCalendar file chosen by the user.
    void actCalendarioClick();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    lists::Deadline m_list;
    QString m_printTitle;
};
