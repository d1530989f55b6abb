#pragma once
#include "trend/Trend.h"

#include <QDialog>
#include <QFutureWatcher>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace charts {
class Charts;
}

// "Andamento delle spese": what the bills cost month by month and type by type (a stacked bar
// chart and its table with row and column totals), each year against the year before, and the
// bills of an unusual amount. The sums are made off the window's thread.
class TfrmAndamento : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAndamento(QWidget *owner = nullptr);
    ~TfrmAndamento() override;

    QDateEdit *txtDal, *txtAl;
    QLineEdit *txtEsecutore, *txtIntestatario, *txtTipo;
    QCheckBox *chkPagate;
    QPushButton *btnAggiorna;
    QTabWidget *tabViste;
    QWidget *chtMesi = nullptr; // the chart, from the charts module
    QWidget *chtAnni = nullptr; // this year's months beside last year's
    QLabel *lblPuntatore, *lblModulo;
    QLabel *lblPuntatoreAnni; // the same for the year-over-year chart
    QTableWidget *tblMesi, *tblAnni, *tblConfronto;
    QTreeWidget *lstInsolite;
    QLabel *lblInsolite;
    QPushButton *btnCopia, *btnStampa, *btnSalvaImmagine, *btnChiudi;

    // The month range and filters as the controls give them.
    trend::Criteria criteria() const;
    // True while the sums are being made.
    bool busy() const { return m_computing; }
    const trend::Table &table() const { return m_table; }

public slots:
    void btnAggiornaClick();
    void btnCopiaClick();
    void btnStampaClick();
    void btnSalvaImmagineClick();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void computed();
    void fillMonths();
    void fillYears();
    void fillUnusual();
    std::vector<int> hiddenTypes() const;
    const charts::Charts *chartModule();

    QFutureWatcher<trend::Table> m_watcher;
    trend::Table m_table;
    trend::Table m_months; // the months the chart and its table show, as last filled
    bool m_computing = false;
    bool m_pending = false;
    QTableWidget *m_lastYearTable = nullptr;
    bool m_shownOnce = false;
    const charts::Charts *m_charts = nullptr;
    QString m_chartError;
};
