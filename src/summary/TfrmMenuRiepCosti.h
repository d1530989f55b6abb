#pragma once
#include <QWidget>

class CentredPanelHost;
class PictureBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The summary criteria screen: a year, the payer and bill-type filters and a start and end
// day and month within that year. "Visualizza riepilogo" checks them and opens the statement.
class TfrmMenuRiepCosti : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMenuRiepCosti(QWidget *owner = nullptr);

    QLineEdit *txtAnno;
    QLineEdit *txtEsecutore;
    QLineEdit *txtCCP;
    QLabel *lblCodFisc;
    QComboBox *txtGiornoInizio;
    QComboBox *txtMeseInizio;
    QLabel *lblAnnoInizio;
    QLabel *lblDataInizio;
    QComboBox *txtGiornoFine;
    QComboBox *txtMeseFine;
    QLabel *lblAnnoFine;
    QLabel *lblDataFine;
    QLabel *lblAttendere;
    QPushButton *btnVisualizza;
    QPushButton *btnEsci;
    QPushButton *btnAndamento; // the spending trend (the main menu's tool of that name)
    QGroupBox *grpInizio;
    QGroupBox *grpFine;
    PictureBox *imgLogo;

    void FormShow();
    void btnVisualizzaMouseDown();
    void btnVisualizzaClick();
    void btnEsciClick();
    void btnAndamentoClick();
    void txtAnnoKeyUp();
    void txtAnnoExit();
    void txtGiornoExit(QComboBox *day);
    void txtMeseExit(QComboBox *month);

    // "gennaio" .. "dicembre" (trimmed, a-z folded) -> "01" .. "12"; empty for any other text.
    static QString monthNumber(const QString &monthText);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterKey(QObject *watched, QKeyEvent *key);
    void failStep(QWidget *focus);
    bool runChecks();
    QWidget *nextInChain(QObject *watched) const;

    CentredPanelHost *m_host;
};
