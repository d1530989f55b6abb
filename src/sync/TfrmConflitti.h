#pragma once
#include "sync/Merge.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;

// "Copie in conflitto": what merging the conflict copies that a synchronising program left in
// the folder will do, card by card; for a card changed differently on both computers the two
// versions side by side, field by field, to pick one of each (or keep both cards). "Unisci"
// merges once every such card has its answer.
class TfrmConflitti : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConflitti(QWidget *owner = nullptr);

    QLabel *lblRigo01, *lblScelta, *lblStato;
    QTreeWidget *lstVoci;
    QTableWidget *grdCampi;
    QCheckBox *chkEntrambe, *chkDoppione, *chkPassword;
    QPushButton *btnTutteMie, *btnTutteAltre, *btnUnisci, *btnChiudi;
    QProgressBar *barProgresso;

    const syncing::Plan &plan() const { return m_plan; }
    const syncing::Choices &choices() const { return m_choices; }
    bool busy() const { return m_busy; }

public slots:
    void FormShow();
    void lstVociChange();
    void btnUnisciClick();

signals:
    void merged(bool ok);

protected:
    void reject() override;

private:
    void refresh();
    void showChoice();
    void pickAll(syncing::Pick side);
    void updateState();
    const syncing::Item *selectedItem() const;
    const syncing::Item *selectedConflict() const;

    syncing::Plan m_plan;
    syncing::Choices m_choices;
    QList<QButtonGroup *> m_groups;
    bool m_busy = false;
    bool m_filling = false;
};
