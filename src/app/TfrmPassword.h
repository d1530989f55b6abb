#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class PictureBox;
class ShapeRect;

// The login window: the program's main window and the first one shown. The right password
// (a-z in any case, blanks at either end ignored) shows the main menu.
class TfrmPassword : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget *owner = nullptr);

    PictureBox *imgLogo;
    QLabel *lblRigo05;
    ShapeRect *effPassword;
    QLineEdit *txtPassword;
    QPushButton *cmdOK, *cmdEsci, *btnCambiaPassword;
    QLabel *lblMemory; // hidden working value

public slots:
    void txtPasswordChange();
    void txtPasswordReturn();
    void cmdOKClick();
    void cmdEsciClick();
    void btnCambiaPasswordClick();

protected:
    void showEvent(QShowEvent *e) override;
};
