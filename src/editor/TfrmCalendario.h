#pragma once
#include <QCalendarWidget>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

// The date picker of the bill editor: Importa, Enter or a double click on a day accepts the
// window when lblMemory names one of the editor's date boxes ("datasca" for the due date,
// "datapag" for the payment date); the editor then writes date() into that box.
class TfrmCalendario : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalendario(QWidget *owner = nullptr);

    QLabel *lblMemory; // hidden marker set by the editor
    QLabel *lblCaption;
    QCalendarWidget *calAppuntamenti;
    QPushButton *btnAnnulla, *btnImportaData;

    // The day chosen.
    QDate date() const { return calAppuntamenti->selectedDate(); }

public slots:
    void btnAnnullaClick();
    void btnImportaDataClick();

protected:
    void showEvent(QShowEvent *e) override;
    // Digits typed on the days pick a date as dd, mm, yyyy; Backspace takes the last back.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_typed; // the digits of the date being typed
    QElapsedTimer m_typing;
};
