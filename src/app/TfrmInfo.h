#pragma once
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class LinkLabel;
class PictureBox;

// The information window: who makes the program and a link that starts a mail to the maker.
class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget *owner = nullptr);

    // The mail link handed to the shell, quotes excluded: address, subject and body unescaped.
    static QString mailLink();

    PictureBox *imgLogo;
    QLabel *lblDescrizione;
    QPushButton *btnChiudi;
    PictureBox *imgEmail;
    LinkLabel *lnkWeb;

public slots:
    void lnkWebClick();

protected:
    void showEvent(QShowEvent *e) override;
};
