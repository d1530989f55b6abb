#pragma once
#include "lists/FindNext.h"
#include "summary/Statement.h"

#include <QDialog>

class CardListModel;
class CentredPanelHost;
class PictureBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The payment statement for the criteria chosen on the criteria screen: the card lines of the
// paid cards of the period in list order, their total, find-next, printing and help.
class TfrmRiepCosti : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRiepCosti(QWidget *owner = nullptr);

    void setCriteria(const StatementCriteria &criteria) { m_criteria = criteria; }
    const StatementCriteria &criteria() const { return m_criteria; }

    PictureBox *imgLogo;
    QLabel *lblTipologia, *titTipologia;
    QLabel *lblRigo01, *lblRigo02;
    QLineEdit *txtTrova;
    QPushButton *btnTrova;
    PictureBox *imgGuida;
    QListView *lstRecords;
    CardListModel *model;
    QLabel *infIntervallo, *lblIntervallo;
    QLabel *infTotKmPercorsi, *lblTotCosti;
    QLabel *lblConta;
    QPushButton *btnStampa, *btnEsci;

    // The last search text of find-next, one for every statement window of the run.
    static FindNext &finder();

    void FormShow();
    void btnTrovaClick();
    void btnStampaClick();
    void btnEsciClick();
    void imgGuidaClick();
    // The printed memo: every line, then the separator, the period and the total.
    QStringList printedLines() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    StatementCriteria m_criteria;
    bool m_loaded = false;
};
