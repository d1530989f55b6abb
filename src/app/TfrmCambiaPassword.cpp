/*
 * Replaces the stored password after checking the old one. txtChange keeps OK off until all three
 * boxes hold something; cmdOKClick then reads the store, runs its checks in turn and writes the
 * enciphered new value. Reading, enciphering and writing pass through the hidden lblMemory, which
 * is emptied afterwards. Chiudi, Escape and a successful change all end in closeEvent, which wipes
 * the boxes and brings the login window back.
 */
#include "app/TfrmCambiaPassword.h"

#include "app/Crypt.h"
#include "app/PasswordStore.h"
#include "app/TfrmPassword.h"
#include "archive/Text.h"
#include "ui/DialogFrame.h"
#include "ui/FocusHighlight.h"
#include "app/PasswordWindow.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "app/WindowSet.h"

#include <QCloseEvent>
#include <QShortcut>

namespace {
// Shown both when the stored password cannot be read and when the new one cannot be written.
const QString kChangeFailed =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di modifica della "
                   "password. Si consiglia di reinstallare il software.");
}

TfrmCambiaPassword::TfrmCambiaPassword(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmCambiaPassword"));
    setWindowTitle(QStringLiteral(" Cambia password"));
    setFixedFrame(this, QSize(411, 418));
    auto *bg = passwordwindow::background(this);

    imgLogo = passwordwindow::banner(bg, QRect(0, 0, 411, 80));
    // Points at the member pointers themselves, so that one loop can create each row's widgets and
    // store them in the right fields.
    struct Row {
        QLabel **label;
        ShapeRect **eff;
        QLineEdit **box;
        const char *labelName, *effName, *boxName;
        QString text;
    };
    const Row rows[] = {
        {&lblRigo05, &effPasswordOld, &txtPasswordOld, "lblRigo05", "effPasswordOld",
         "txtPasswordOld", QStringLiteral("Vecchia password:")},
        {&lblRigo06, &effPasswordNew, &txtPasswordNew, "lblRigo06", "effPasswordNew",
         "txtPasswordNew", QStringLiteral("Nuova password:")},
        {&lblRigo07, &effConferma, &txtConferma, "lblRigo07", "effConferma", "txtConferma",
         QStringLiteral("Conferma nuova password:")},
    };
    // Rows start at 96, 178 and 260. The highlight stands out 4 pixels on each side of its box,
    // and the last one ends at 330, above the buttons at 356.
    int y = 96;
    for (const Row &r : rows) {
        *r.label = passwordwindow::label(bg, QString::fromLatin1(r.labelName), r.text,
                                         QRect(50, y, 311, 22));
        *r.eff = passwordwindow::highlight(bg, QString::fromLatin1(r.effName),
                                           QRect(46, y + 24, 319, 46));
        *r.box =
            passwordwindow::box(bg, QString::fromLatin1(r.boxName), QRect(50, y + 28, 311, 38));
        new FocusHighlight(*r.box, *r.eff);
        (*r.label)->setBuddy(*r.box);
        (*r.box)->setAccessibleName(QString(r.text).remove(u':'));
        // Also fires when code empties a box that held text, so OK goes off again after a check
        // that clears boxes.
        connect(*r.box, &QLineEdit::textChanged, this, &TfrmCambiaPassword::txtChange);
        y += 82;
    }
    cmdOK = passwordwindow::button(bg, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                                   QRect(50, 356, 145, 36));
    cmdOK->setEnabled(false);
    cmdEsci = passwordwindow::button(bg, QStringLiteral("cmdEsci"), QStringLiteral("Chiudi"),
                                     QRect(216, 356, 145, 36));
    lblMemory = passwordwindow::memory(bg);

    // Enter walks the three boxes in a ring and never runs OK.
    connect(txtPasswordOld, &QLineEdit::returnPressed, txtPasswordNew,
            qOverload<>(&QWidget::setFocus));
    connect(txtPasswordNew, &QLineEdit::returnPressed, txtConferma,
            qOverload<>(&QWidget::setFocus));
    connect(txtConferma, &QLineEdit::returnPressed, txtPasswordOld,
            qOverload<>(&QWidget::setFocus));
    // Escape leaves the window as Chiudi does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdEsci, &QPushButton::click);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmCambiaPassword::cmdOKClick);
    connect(cmdEsci, &QPushButton::clicked, this, &TfrmCambiaPassword::cmdEsciClick);
}

// The same window can be shown again, so it is emptied on each show as well as on closing.
void TfrmCambiaPassword::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    txtPasswordOld->clear();
    txtPasswordNew->clear();
    txtConferma->clear();
    lblMemory->clear();
    centreWindow(this);
    activateWindow();
    txtPasswordOld->setFocus();
}

void TfrmCambiaPassword::txtChange() {
    cmdOK->setEnabled(!text::trim(txtPasswordOld->text()).isEmpty() &&
                      !text::trim(txtPasswordNew->text()).isEmpty() &&
                      !text::trim(txtConferma->text()).isEmpty());
}

// The checks stop at the first that fails, and nothing is written before all have passed. After a
// wrong old password only that box is emptied; after a rejected new one the two new boxes are, and
// the old one stays.
void TfrmCambiaPassword::cmdOKClick() {
    const std::optional<QString> stored = passwordwindow::readStoredPassword(lblMemory);
    if (!stored) {
        seams::plain(this, kChangeFailed);
        return;
    }
    // The comparison is exact, so the typed text must go through the same normalise() as a
    // password on its way into the store.
    if (*stored != passwordstore::normalise(txtPasswordOld->text())) {
        seams::plain(this, QStringLiteral("Attenzione: vecchia password errata."));
        txtPasswordOld->clear();
        txtPasswordOld->setFocus();
        return;
    }
    if (text::trim(txtPasswordNew->text()) != text::trim(txtConferma->text())) {
        seams::plain(this, QStringLiteral("Attenzione: la nuova password non è stata confermata "
                                          "correttamente. E' necessario reinserire entrambi i "
                                          "valori."));
        txtPasswordNew->clear();
        txtConferma->clear();
        txtPasswordNew->setFocus();
        return;
    }
    // The cipher keeps 8 bits of a character: a wider one would be stored but never match.
    if (!passwordstore::fitsCipher(passwordstore::normalise(txtPasswordNew->text()))) {
        seams::plain(this, QStringLiteral("Attenzione: la nuova password contiene caratteri non "
                                          "ammessi (per esempio il simbolo dell'euro). Usare "
                                          "lettere, cifre e simboli comuni. E' necessario "
                                          "reinserire entrambi i valori."));
        txtPasswordNew->clear();
        txtConferma->clear();
        txtPasswordNew->setFocus();
        return;
    }
    lblMemory->setText(passwordstore::normalise(txtPasswordNew->text()));
    lblMemory->setText(Crypt::Encrypt(lblMemory->text()));
    const bool written = passwordstore::writeValue(text::trim(lblMemory->text()));
    // Emptied before the result is looked at, so that neither outcome leaves the enciphered value
    // in the label.
    lblMemory->clear();
    // The window stays open with the typed text in its boxes, so OK can be pressed again.
    if (!written) {
        seams::plain(this, kChangeFailed);
        return;
    }
    seams::plain(this, QStringLiteral("Modifica della password completata con successo."));
    close();
}

void TfrmCambiaPassword::cmdEsciClick() {
    close();
}

// The login window is emptied and shown before this one goes, so one of the two is on screen
// throughout. If there is no login window, this one just closes.
void TfrmCambiaPassword::closeEvent(QCloseEvent *e) {
    TfrmPassword *login = windowSet().frmPassword;
    txtPasswordOld->clear();
    txtPasswordNew->clear();
    txtConferma->clear();
    if (login) {
        login->txtPassword->clear();
        login->lblMemory->clear();
        login->show();
        login->txtPassword->setFocus();
        // Once this window is hidden, the login window takes the keyboard.
        QMetaObject::invokeMethod(login, &QWidget::activateWindow, Qt::QueuedConnection);
    }
    e->accept();
}
