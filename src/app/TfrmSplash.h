#pragma once
#include <QDialog>
#include <QPushButton>

class LinkLabel;
class PictureBox;

// The about window: the product's picture and a link to the maker's web site.
class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *owner = nullptr);

    PictureBox *imgLogo;
    QPushButton *btnChiudi;
    PictureBox *imgWeb;
    LinkLabel *lnkWeb;

public slots:
    void lnkWebClick();

protected:
    void showEvent(QShowEvent *e) override;
};
