/*
 * Asks for the password at login and opens the main menu when it matches the stored one. The typed
 * text decides whether OK can be pressed; OK or Enter leads to cmdOKClick, which reads the store
 * through lblMemory and compares. The other windows come from the shared window set, and this one
 * is hidden, not destroyed, so the change-password window can show it again.
 */
#include "app/TfrmPassword.h"

#include "app/PasswordStore.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "archive/Text.h"
#include "ui/DialogFrame.h"
#include "ui/FocusHighlight.h"
#include "app/PasswordWindow.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "app/WindowSet.h"

#include <QCoreApplication>

TfrmPassword::TfrmPassword(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral(" Cartuvia - Accesso"));
    setFixedFrame(this, QSize(388, 405));
    auto *bg = passwordwindow::background(this);

    imgLogo = passwordwindow::banner(bg, QRect(0, 0, 388, 96));
    lblRigo05 = passwordwindow::label(bg, QStringLiteral("lblRigo05"),
                                      QStringLiteral("Immetti la password e premi OK."),
                                      QRect(24, 128, 340, 24));
    lblRigo05->setAlignment(Qt::AlignCenter);
    effPassword =
        passwordwindow::highlight(bg, QStringLiteral("effPassword"), QRect(40, 164, 308, 46));
    txtPassword = passwordwindow::box(bg, QStringLiteral("txtPassword"), QRect(44, 168, 300, 38));
    new FocusHighlight(txtPassword, effPassword);
    txtPassword->setAccessibleName(QStringLiteral("Password"));
    txtPassword->setAccessibleDescription(lblRigo05->text());
    lblRigo05->setBuddy(txtPassword);

    cmdOK = passwordwindow::button(bg, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                                   QRect(44, 240, 140, 36));
    // The box starts empty and textChanged has not fired yet, so the state is set by hand.
    cmdOK->setEnabled(false);
    cmdEsci = passwordwindow::button(bg, QStringLiteral("cmdEsci"), QStringLiteral("Esci"),
                                     QRect(204, 240, 140, 36));
    btnCambiaPassword =
        passwordwindow::button(bg, QStringLiteral("btnCambiaPassword"),
                               QStringLiteral("Cambia password"), QRect(44, 300, 300, 36));
    lblMemory = passwordwindow::memory(bg);

    connect(txtPassword, &QLineEdit::textChanged, this, &TfrmPassword::txtPasswordChange);
    connect(txtPassword, &QLineEdit::returnPressed, this, &TfrmPassword::txtPasswordReturn);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmPassword::cmdOKClick);
    connect(cmdEsci, &QPushButton::clicked, this, &TfrmPassword::cmdEsciClick);
    connect(btnCambiaPassword, &QPushButton::clicked, this, &TfrmPassword::btnCambiaPasswordClick);
}

// Does not empty the box: that is done by cmdOKClick and by the change-password window as it
// closes.
void TfrmPassword::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    centreWindow(this);
    activateWindow();
    txtPassword->setFocus();
}

void TfrmPassword::txtPasswordChange() {
    cmdOK->setEnabled(!text::trim(txtPassword->text()).isEmpty());
}

// Enter reaches this slot even while OK is disabled, so the test for empty text is repeated here.
void TfrmPassword::txtPasswordReturn() {
    if (!text::trim(txtPassword->text()).isEmpty())
        cmdOKClick();
}

void TfrmPassword::cmdOKClick() {
    const std::optional<QString> stored = passwordwindow::readStoredPassword(lblMemory);
    if (!stored) {
        seams::plain(this, QStringLiteral("Attenzione: si è verificato un errore durante la "
                                          "procedura di lettura della password. Si consiglia di "
                                          "reinstallare il software."));
        return;
    }
    // Only the typed side is normalised here; the stored one arrives already trimmed.
    if (*stored != passwordstore::normalise(txtPassword->text())) {
        seams::plain(this, QStringLiteral("Attenzione: password errata."));
        txtPassword->clear();
        txtPassword->setFocus();
        return;
    }
    // The password has done its work: nothing of it stays in the hidden window.
    txtPassword->clear();
    // The menu is shown before this window hides, so the program is not left without a window on
    // screen, and is activated last, so that it gets the keyboard.
    windowSet().frmAvvio->show();
    hide();
    windowSet().frmAvvio->activateWindow();
}

void TfrmPassword::cmdEsciClick() {
    close();
    QCoreApplication::exit(0);
}

// Text typed so far stays in the box while this window is hidden; TfrmCambiaPassword::closeEvent
// empties it on the way back.
void TfrmPassword::btnCambiaPasswordClick() {
    windowSet().frmCambiaPassword->show();
    hide();
    windowSet().frmCambiaPassword->activateWindow();
}
