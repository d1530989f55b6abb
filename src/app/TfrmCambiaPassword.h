#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class PictureBox;
class ShapeRect;

// The change-password window, reached from the login window: old password, new password and
// its confirmation. Closing it brings back the emptied login window.
class TfrmCambiaPassword : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCambiaPassword(QWidget *owner = nullptr);

    PictureBox *imgLogo;
    QLabel *lblRigo05, *lblRigo06, *lblRigo07;
    ShapeRect *effPasswordOld, *effPasswordNew, *effConferma;
    QLineEdit *txtPasswordOld, *txtPasswordNew, *txtConferma;
    QPushButton *cmdOK, *cmdEsci;
    QLabel *lblMemory; // hidden working value

public slots:
    void txtChange();
    void cmdOKClick();
    void cmdEsciClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
