#pragma once
#include "app/HelpPages.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

class LinkLabel;
class PictureBox;

// The help window: shows one help page handed over by the calling screen, and opens the
// user's guide Guida.pdf from the program folder.
class TfrmGuida : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGuida(QWidget *owner = nullptr);

    // The help protocol: a fresh window owned by the caller, title and body set, shown
    // modally, destroyed when it closes.
    static void openPage(QWidget *owner, const HelpPage &page);

    PictureBox *imgLogo;
    QLabel *lblTitolo;
    QPlainTextEdit *txtGuida;
    QPushButton *btnChiudi;
    PictureBox *imgPDF;
    LinkLabel *lnkWeb;

public slots:
    void lnkWebClick();

protected:
    void showEvent(QShowEvent *e) override;
};
