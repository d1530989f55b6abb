#pragma once
#include "calendar/Series.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// The bills expected from their series (the next one within 60 days, or late by less than one
// period): holder, type, expected date, estimate and the series' last cards. "Crea scheda" or
// a double click starts the new card in the editor from the series' last card, with the
// expected date as due date; nothing is stored until the user saves it there.
class TfrmAttese : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAttese(QWidget *owner = nullptr);

    QLabel *lblRigo01, *lblRigo02, *lblVuoto;
    QTreeWidget *lstAttese;
    QPushButton *btnChiudi, *btnCrea;

    const std::vector<series::Series> &shown() const { return m_shown; }

public slots:
    void FormShow();
    void btnCreaClick();
    void lstAtteseDblClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::vector<series::Series> m_shown;
};
