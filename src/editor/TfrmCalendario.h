#pragma once
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The date picker of the bill editor: Importa writes the chosen date into the editor's due
// date ("datasca" in lblMemory) or payment date ("datapag").
class TfrmCalendario : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalendario(QWidget *owner = nullptr);

    QLabel *lblMemory; // hidden marker set by the editor
    QLabel *lblCaption;
    QCalendarWidget *calAppuntamenti;
    QPushButton *btnAnnulla, *btnImportaData;

public slots:
    void btnAnnullaClick();
    void btnImportaDataClick();

protected:
    void showEvent(QShowEvent *e) override;
};
