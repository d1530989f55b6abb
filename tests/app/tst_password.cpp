// The login and change-password windows, driven as a person would.
#include "FileSizeLimit.h"
#include "ProgramEnd.h"
#include "ReadOnly.h"
#include "TestSupport.h"

#include "app/Crypt.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "ui/ScreenFrame.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace {

// These texts are compared whole with what the windows show, so a change of wording in a window
// must be repeated here, down to the punctuation.
const QString kWrong = QStringLiteral("Attenzione: password errata.");
const QString kReadError =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di lettura della "
                   "password. Si consiglia di reinstallare il software.");
const QString kOldWrong = QStringLiteral("Attenzione: vecchia password errata.");
const QString kNotConfirmed =
    QStringLiteral("Attenzione: la nuova password non è stata confermata correttamente. E' "
                   "necessario reinserire entrambi i valori.");
const QString kChangeError =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di modifica della "
                   "password. Si consiglia di reinstallare il software.");
const QString kChanged = QStringLiteral("Modifica della password completata con successo.");

// Gives the exact bytes of a store file, CRLF line ends included, so that a test can write one or
// compare one byte for byte. The cipher text is hexadecimal, two digits to a character, so Latin-1
// loses nothing: the 7 characters of "PROVA 1" become the 14 digits seen in changeSucceeds.
QByteArray storeBytes(const QString &cipher) {
    return "[Accesso]\r\nValore=" + cipher.toLatin1() + "\r\n";
}

// Types text as keystrokes, accented letters and symbols included.
void type(QWidget *w, const QString &text) {
    // The character travels as the text of the event and the key code stays unknown, which lets
    // letters such as é through without a key of their own. The events go straight to the given
    // widget, so it takes the text even when it does not have the focus.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void press(QWidget *w, Qt::Key key) {
    QTest::keyClick(w, key);
}

// Focus checks need an active window, because hasFocus is false for a box in a window that is not
// active. The QVERIFY returns from this helper alone, yet it still marks the running test as
// failed.
void showAndActivate(QWidget *w) {
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

// Drives the login window and the change-password window through their boxes and buttons, then
// looks at the messages, the visible window, the focus and the bytes of the store. QtTest calls
// init before and cleanup after each test, and again for each row of a _data table, so no row sees
// the windows, store or messages of another. The store is unins000.dll in a temporary program
// folder; a test that needs one writes it before pressing OK.
class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginCheck_data();
    void loginCheck();
    void loginTypedWithEnter();
    void okFollowsTrimmedText_data();
    void okFollowsTrimmedText();
    void loginReadErrors_data();
    void loginReadErrors();
    void loginFocusHighlight();
    void loginLayout();
    void esciEndsProgram();

    void changeWindowOpensEmpty();
    void changeSucceeds();
    void changeRefusals_data();
    void changeRefusals();
    void changeRefusesWideCharacters();
    void changeWriteFailureKeepsOldStore_data();
    void changeWriteFailureKeepsOldStore();
    void changeReadErrors_data();
    void changeReadErrors();
    void changeOkEnabling_data();
    void changeOkEnabling();
    void changeEnterWalksTheBoxes();
    void changeChiudiBringsBackEmptyLogin();

private:
    void writeStore(const QString &plain);
    // The message doubles and the folder outlive the windows: init makes them first and cleanup
    // drops them last.
    std::unique_ptr<SeamDoubles> seamDoubles;
    std::unique_ptr<TempProgramFolder> folder;
    // Borrowed from the window set, not owned. Both pointers are stale once cleanup has destroyed
    // the set, until the next init fetches them again.
    TfrmPassword *login = nullptr;
    TfrmCambiaPassword *change = nullptr;
};

// The doubles and the folder are in place before the windows are built. The login is then shown
// and active, so tests may check its focus straight away; if that fails, QtTest skips the test
// itself.
void TestPassword::init() {
    seamDoubles = std::make_unique<SeamDoubles>();
    folder = std::make_unique<TempProgramFolder>();
    createWindowSet();
    login = windowSet().frmPassword;
    change = windowSet().frmCambiaPassword;
    showAndActivate(login);
}

// Takes things down in the reverse order of init, so the windows go while the folder and the
// message doubles still stand.
void TestPassword::cleanup() {
    destroyWindowSet();
    folder.reset();
    seamDoubles.reset();
}

// Enciphers the text just as given, without trimming or upper-casing it. That lets a row put a
// password in the store that the change window would not write, such as lower case or with blanks
// around it.
void TestPassword::writeStore(const QString &plain) {
    folder->write(QStringLiteral("unins000.dll"), storeBytes(Crypt::Encrypt(plain)));
}

// The rows fix how the two texts meet: the typed one is trimmed and its plain letters a to z are
// raised to capitals; the stored one is trimmed but keeps its case. What remains must be equal
// from end to end.
void TestPassword::loginCheck_data() {
    QTest::addColumn<QString>("stored"); // plain text in the store
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");
    QTest::newRow("same case") << "CARTUVIA"
                               << "CARTUVIA" << true;
    QTest::newRow("lower case") << "CARTUVIA"
                                << "cartuvia" << true;
    QTest::newRow("mixed case") << "CARTUVIA"
                                << "CarTuVia" << true;
    // Trimming takes off tabs and control characters as well as blanks, so what is left is
    // "cartuvia", raised to "CARTUVIA".
    QTest::newRow("blanks and controls at the ends") << "CARTUVIA"
                                                     << " \t cartuvia\x01 " << true;
    // Trimming does not touch the inside: "PROVA" is not "PRO VA".
    QTest::newRow("inner blank counts") << "PRO VA"
                                        << "prova" << false;
    QTest::newRow("inner blank kept") << "PRO VA"
                                      << "pro va" << true;
    // The accented letter is not raised: "perché" becomes "PERCHé", which differs from the stored
    // "PERCHÉ" and equals the stored text of the next row.
    QTest::newRow("accent case must match")
        << QStringLiteral("PERCHÉ") << QStringLiteral("perché") << false;
    QTest::newRow("accent as stored")
        << QStringLiteral("PERCHé") << QStringLiteral("perché") << true;
    // The typed text becomes "CARTUVIA" while the stored one stays "cartuvia", so even the very
    // same word is refused.
    QTest::newRow("lower case in the store") << "cartuvia"
                                             << "cartuvia" << false;
    QTest::newRow("blanks around the stored text") << "  CARTUVIA "
                                                   << "cartuvia" << true;
    QTest::newRow("prefix only") << "CARTUVIA"
                                 << "cartuvi" << false;
}

void TestPassword::loginCheck() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    writeStore(stored);
    const QByteArray before = folder->read(QStringLiteral("unins000.dll"));
    login->txtPassword->setText(typed);
    // A disabled button ignores the click, so this check tells a button that stayed off apart from
    // a password check that went wrong.
    QVERIFY(login->cmdOK->isEnabled());
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    if (right) {
        QVERIFY(seamDoubles->messages.isEmpty());
        QVERIFY(windowSet().frmAvvio->isVisible());
        QVERIFY(!login->isVisible());
        // The box is emptied on success too, so the password does not wait in the hidden window.
        QVERIFY(login->txtPassword->text().isEmpty());
    } else {
        QCOMPARE(seamDoubles->messages.size(), 1);
        QCOMPARE(seamDoubles->lastKind(), seams::MessageKind::Plain);
        QCOMPARE(seamDoubles->lastMessage(), kWrong);
        QVERIFY(login->isVisible());
        QVERIFY(!windowSet().frmAvvio->isVisible());
        QVERIFY(login->txtPassword->text().isEmpty());
        // Follows from the emptied box: with nothing to check, OK goes off again.
        QVERIFY(!login->cmdOK->isEnabled());
        QVERIFY(login->txtPassword->hasFocus());
    }
    // Nothing of the password stays in the window, and the login never writes the store.
    QCOMPARE(login->lblMemory->text(), QString());
    QVERIFY(!login->lblMemory->isVisible());
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), before);
}

// The same check reached by keyboard alone: the box already has the focus when the window opens,
// and Return stands for a click on OK.
void TestPassword::loginTypedWithEnter() {
    writeStore(QStringLiteral("CARTUVIA"));
    QVERIFY(login->txtPassword->hasFocus());
    type(login->txtPassword, QStringLiteral("carTUVIA"));
    press(login->txtPassword, Qt::Key_Return);
    QVERIFY(seamDoubles->messages.isEmpty());
    QVERIFY(windowSet().frmAvvio->isVisible());
    QVERIFY(!login->isVisible());
}

// OK depends on what trimming leaves, by the same trimming as the password check, so blanks and
// control characters alone do not enable it.
void TestPassword::okFollowsTrimmedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("control characters") << "\t\x01" << false;
    QTest::newRow("one letter") << "a" << true;
    QTest::newRow("letter among blanks") << "  a  " << true;
}

void TestPassword::okFollowsTrimmedText() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    writeStore(QStringLiteral("CARTUVIA"));
    // A new window starts with OK off, before its box has ever changed.
    QVERIFY(!login->cmdOK->isEnabled());
    login->txtPassword->setText(text);
    QCOMPARE(login->cmdOK->isEnabled(), enabled);
    // Enter runs the check only when there is something to check.
    press(login->txtPassword, Qt::Key_Enter);
    // The texts that enable OK are not the password, so a check that ran shows up as one
    // wrong-password message, and one that did not run as none.
    QCOMPARE(seamDoubles->messages.size(), enabled ? 1 : 0);
    QVERIFY(login->isVisible());
}

// A value that cannot be read as hexadecimal is a read error, here because of the two Z. A missing
// section, key or value is not: it ends as an ordinary wrong password.
void TestPassword::loginReadErrors_data() {
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("message");
    QTest::newRow("not hexadecimal") << QByteArray("[Accesso]\r\nValore=8DZZ\r\n") << kReadError;
    QTest::newRow("missing key") << QByteArray("[Accesso]\r\nAltro=8F\r\n") << kWrong;
    QTest::newRow("missing section") << QByteArray("[Altro]\r\nValore=8F\r\n") << kWrong;
    QTest::newRow("empty value") << QByteArray("[Accesso]\r\nValore=\r\n") << kWrong;
}

void TestPassword::loginReadErrors() {
    QFETCH(QByteArray, store);
    QFETCH(QString, message);
    folder->write(QStringLiteral("unins000.dll"), store);
    // One letter is enough to enable OK; it matches none of the stores.
    login->txtPassword->setText(QStringLiteral("a"));
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->messages.size(), 1);
    QCOMPARE(seamDoubles->lastKind(), seams::MessageKind::Plain);
    QCOMPARE(seamDoubles->lastMessage(), message);
    QVERIFY(login->isVisible());
    QVERIFY(!windowSet().frmAvvio->isVisible());
    // A read error leaves the window as it was; a wrong password empties the box.
    QCOMPARE(login->txtPassword->text(), message == kReadError ? QStringLiteral("a") : QString());
    // The login does not repair or rewrite a damaged store.
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), store);
}

// The effPassword mark is shown while the box has the focus and hidden when the focus moves to
// another widget, in both directions.
void TestPassword::loginFocusHighlight() {
    QVERIFY(login->txtPassword->hasFocus());
    QVERIFY(login->effPassword->isVisible());
    login->cmdEsci->setFocus();
    QVERIFY(!login->effPassword->isVisible());
    login->txtPassword->setFocus();
    QVERIFY(login->effPassword->isVisible());
}

// Pins the look of a freshly opened window, before anything is typed.
void TestPassword::loginLayout() {
    QCOMPARE(login->size(), QSize(388, 405));
    // Only the beginning is compared; the rest of the title is left open.
    QVERIFY(login->windowTitle().startsWith(QStringLiteral(" Cartuvia - ")));
    QCOMPARE(login->lblRigo05->text(), QStringLiteral("Immetti la password e premi OK."));
    QCOMPARE(login->txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(login->cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(login->cmdEsci->text(), QStringLiteral("Esci"));
    QCOMPARE(login->btnCambiaPassword->text(), QStringLiteral("Cambia password"));
    // The title bar is expected to have no close button.
    QVERIFY(!(login->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!login->lblMemory->isVisible());
    // The label still holds its design text here, out of sight. It becomes empty after a password
    // check or a return from the change window, as other tests expect.
    QCOMPARE(login->lblMemory->text(), QStringLiteral("lblMemory"));
}

void TestPassword::esciEndsProgram() {
    QWidget bystander; // so that the end is not merely the last window closing
    bystander.show();
    // The click is passed in as an action, so the helper can watch whether the program ends
    // because of it.
    QVERIFY(endsTheProgram([this] { QTest::mouseClick(login->cmdEsci, Qt::LeftButton); }));
    QVERIFY(!login->isVisible());
    QVERIFY(!windowSet().frmAvvio->isVisible());
}

void TestPassword::changeWindowOpensEmpty() {
    // Leftovers of an earlier use.
    change->txtPasswordOld->setText(QStringLiteral("x"));
    change->txtConferma->setText(QStringLiteral("z"));
    change->lblMemory->setText(QStringLiteral("y"));
    // The change window is filled above while still hidden, so it is the opening itself that must
    // empty the boxes and the label.
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    QVERIFY(change->isVisible());
    QVERIFY(!login->isVisible());
    QCOMPARE(change->txtPasswordOld->text(), QString());
    QCOMPARE(change->txtConferma->text(), QString());
    QCOMPARE(change->lblMemory->text(), QString());
    QVERIFY(!change->cmdOK->isEnabled());
    // The focus and highlight checks below hold only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(change));
    QVERIFY(change->txtPasswordOld->hasFocus());
    QVERIFY(change->effPasswordOld->isVisible());
    QVERIFY(!change->effPasswordNew->isVisible());
    QCOMPARE(change->size(), QSize(411, 418));
    QCOMPARE(change->windowTitle(), QStringLiteral(" Cambia password"));
    QCOMPARE(change->cmdEsci->text(), QStringLiteral("Chiudi"));
    QCOMPARE(change->lblRigo07->text(), QStringLiteral("Conferma nuova password:"));
}

// Follows a change from end to end: old password accepted, new one written, login back, and the
// new password tried there.
void TestPassword::changeSucceeds() {
    writeStore(QStringLiteral("CARTUVIA"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    // Trimmed and raised, this equals the stored "CARTUVIA".
    type(change->txtPasswordOld, QStringLiteral(" Cartuvia "));
    // The blanks sit at different ends of the two entries, yet both trim to "Prova 1" and so
    // confirm each other. The blank before the 1 is inside the text and is kept.
    type(change->txtPasswordNew, QStringLiteral("Prova 1 "));
    type(change->txtConferma, QStringLiteral("  Prova 1"));
    QVERIFY(change->cmdOK->isEnabled());
    QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->messages.size(), 1);
    QCOMPARE(seamDoubles->lastKind(), seams::MessageKind::Plain);
    QCOMPARE(seamDoubles->lastMessage(), kChanged);
    // "PROVA 1" enciphered with the default build constants.
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")),
             storeBytes(QStringLiteral("9E25935DB177B9")));
    QVERIFY(!change->isVisible());
    QVERIFY(login->isVisible());
    // Neither window holds on to a password after the change: the login box and both hidden labels
    // are empty.
    QCOMPARE(login->txtPassword->text(), QString());
    QCOMPARE(login->lblMemory->text(), QString());
    QCOMPARE(change->lblMemory->text(), QString());

    // The old password no longer opens the program, the new one does.
    login->txtPassword->setText(QStringLiteral("cartuvia"));
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->lastMessage(), kWrong);
    login->txtPassword->setText(QStringLiteral("prova 1"));
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    // One message from the change and one from the refused old password; the login with the new
    // password adds none.
    QCOMPARE(seamDoubles->messages.size(), 2);
    QVERIFY(windowSet().frmAvvio->isVisible());
}

// In no row are both the old password and the confirmation wrong, so these rows do not fix which
// of the two is checked first.
void TestPassword::changeRefusals_data() {
    QTest::addColumn<QString>("oldTyped");
    QTest::addColumn<QString>("newTyped");
    QTest::addColumn<QString>("confirmTyped");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong old") << "sbagliata"
                               << "nuova"
                               << "nuova" << kOldWrong;
    QTest::newRow("confirmation differs") << "cartuvia"
                                          << "nuova"
                                          << "nuovo" << kNotConfirmed;
    // The two entries are compared as typed, before capitals: both would be stored as "NUOVA", but
    // "Nuova" and "nuova" still do not confirm each other.
    QTest::newRow("confirmation differs in case") << "cartuvia"
                                                  << "Nuova"
                                                  << "nuova" << kNotConfirmed;
}

void TestPassword::changeRefusals() {
    QFETCH(QString, oldTyped);
    QFETCH(QString, newTyped);
    QFETCH(QString, confirmTyped);
    QFETCH(QString, message);
    writeStore(QStringLiteral("CARTUVIA"));
    const QByteArray before = folder->read(QStringLiteral("unins000.dll"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    // Waits because the end of the test checks which box has the focus.
    QVERIFY(QTest::qWaitForWindowActive(change));
    type(change->txtPasswordOld, oldTyped);
    type(change->txtPasswordNew, newTyped);
    type(change->txtConferma, confirmTyped);
    QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->messages.size(), 1);
    QCOMPARE(seamDoubles->lastKind(), seams::MessageKind::Plain);
    QCOMPARE(seamDoubles->lastMessage(), message);
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), before);
    QVERIFY(change->isVisible());
    // In both cases at least one box has been emptied, and OK needs text in all three.
    QVERIFY(!change->cmdOK->isEnabled());
    // Just the entry at fault is emptied and gets the focus: the old password alone, or the new
    // one together with its confirmation, since it is not known which of those two was mistyped.
    if (message == kOldWrong) {
        QCOMPARE(change->txtPasswordOld->text(), QString());
        QCOMPARE(change->txtPasswordNew->text(), newTyped);
        QCOMPARE(change->txtConferma->text(), confirmTyped);
        QVERIFY(change->txtPasswordOld->hasFocus());
    } else {
        QCOMPARE(change->txtPasswordOld->text(), oldTyped);
        QCOMPARE(change->txtPasswordNew->text(), QString());
        QCOMPARE(change->txtConferma->text(), QString());
        QVERIFY(change->txtPasswordNew->hasFocus());
    }
}

// A character must fit in one byte to be enciphered. The euro sign is U+20AC and does not; é is
// U+00E9 and does. The new password is refused before the store is touched.
void TestPassword::changeRefusesWideCharacters() {
    writeStore(QStringLiteral("CARTUVIA"));
    const QByteArray before = folder->read(QStringLiteral("unins000.dll"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    type(change->txtPasswordOld, QStringLiteral("cartuvia"));
    type(change->txtPasswordNew, QStringLiteral("cento€"));
    type(change->txtConferma, QStringLiteral("cento€"));
    QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->messages.size(), 1);
    QVERIFY(
        seamDoubles->lastMessage().startsWith(QStringLiteral("Attenzione: la nuova password "
                                                             "contiene caratteri non ammessi")));
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), before);
    QVERIFY(change->isVisible());
    // Only the new pair is emptied. The old password stays in its box, which is why the second
    // attempt below types just the other two.
    QCOMPARE(change->txtPasswordNew->text(), QString());
    QCOMPARE(change->txtConferma->text(), QString());

    // Accented letters fit the cipher and are accepted.
    type(change->txtPasswordNew, QStringLiteral("perché"));
    type(change->txtConferma, QStringLiteral("perché"));
    QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->lastMessage(), kChanged);
    // "perché" was stored as "PERCHé", because the accent is not raised to a capital. Typing it in
    // that form matches too.
    login->txtPassword->setText(QStringLiteral("PERCHé"));
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    QVERIFY(windowSet().frmAvvio->isVisible());
}

// The number picks the fault that the test sets up: 0 limits the file size, 1 locks the folder, 2
// locks the store file.
void TestPassword::changeWriteFailureKeepsOldStore_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("disk full") << 0;
    QTest::newRow("read-only program folder") << 1;
    QTest::newRow("read-only store") << 2;
}

void TestPassword::changeWriteFailureKeepsOldStore() {
    QFETCH(int, fault);
    writeStore(QStringLiteral("CARTUVIA"));
    const QByteArray before = folder->read(QStringLiteral("unins000.dll"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    type(change->txtPasswordOld, QStringLiteral("cartuvia"));
    type(change->txtPasswordNew, QStringLiteral("nuova"));
    type(change->txtConferma, QStringLiteral("nuova"));
    // The fault is set up after the typing and just around the click, so opening the window and
    // filling the boxes run under normal conditions.
    if (fault == 0) {
        // The limit lives to the end of this block, so the checks below run without it.
        FileSizeLimit limit(4);
        QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    } else {
        // Must be a named object: a temporary would be gone before the click.
        const ReadOnly guard(fault == 1 ? folder->path()
                                        : folder->file(QStringLiteral("unins000.dll")));
        // If the lock could not be set, the write might succeed and the test would fail for a
        // misleading reason, so it stops here and says why.
        if (!guard.ok())
            QFAIL(qPrintable(guard.why()));
        QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    }
    QCOMPARE(seamDoubles->messages.size(), 1);
    QCOMPARE(seamDoubles->lastKind(), seams::MessageKind::Plain);
    QCOMPARE(seamDoubles->lastMessage(), kChangeError);
    // A failed write must leave the old password usable, so the store is compared byte for byte
    // and not just for being there.
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), before);
    // The store is the one file left in the folder, so no half-written or temporary file was left
    // beside it.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{"unins000.dll"});
    QVERIFY(change->isVisible());
    // Unlike a refusal, a failed write empties no box: nothing typed was wrong, and OK can be
    // pressed again without retyping.
    QCOMPARE(change->txtPasswordOld->text(), QStringLiteral("cartuvia"));
    QCOMPARE(change->txtPasswordNew->text(), QStringLiteral("nuova"));
    QCOMPARE(change->txtConferma->text(), QStringLiteral("nuova"));
    QCOMPARE(change->lblMemory->text(), QString());
}

// Without a store the old password cannot match, so the change is refused as a wrong old password.
// A value that is not hexadecimal gives the message of a failed change, not the one the login
// shows for the same kind of damage.
void TestPassword::changeReadErrors_data() {
    QTest::addColumn<QByteArray>("store"); // empty: no store at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no store") << QByteArray() << kOldWrong;
    QTest::newRow("not hexadecimal") << QByteArray("[Accesso]\r\nValore=XY\r\n") << kChangeError;
}

void TestPassword::changeReadErrors() {
    QFETCH(QByteArray, store);
    QFETCH(QString, message);
    // The first row leaves the folder without a store.
    if (!store.isEmpty())
        folder->write(QStringLiteral("unins000.dll"), store);
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    type(change->txtPasswordOld, QStringLiteral("cartuvia"));
    type(change->txtPasswordNew, QStringLiteral("nuova"));
    type(change->txtConferma, QStringLiteral("nuova"));
    QTest::mouseClick(change->cmdOK, Qt::LeftButton);
    QCOMPARE(seamDoubles->lastMessage(), message);
    // For the row without a store this expects empty bytes, so the refused change must not have
    // created one.
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), store);
    QVERIFY(change->isVisible());
}

// OK needs something other than blanks in all three boxes. The first row enables it although "b"
// and "c" differ: whether they agree is checked when OK is pressed.
void TestPassword::changeOkEnabling_data() {
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("confirmText");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all three") << "a"
                               << "b"
                               << "c" << true;
    QTest::newRow("old missing") << ""
                                 << "b"
                                 << "c" << false;
    QTest::newRow("new blank") << "a"
                               << "   "
                               << "c" << false;
    QTest::newRow("confirmation blank") << "a"
                                        << "b"
                                        << " " << false;
}

// No store is written here, as the state of the button depends on the boxes alone.
void TestPassword::changeOkEnabling() {
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, confirmText);
    QFETCH(bool, enabled);
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    type(change->txtPasswordOld, oldText);
    type(change->txtPasswordNew, newText);
    type(change->txtConferma, confirmText);
    QCOMPARE(change->cmdOK->isEnabled(), enabled);
}

// Enter moves the focus from the old password to the new one, then to the confirmation, and from
// there round to the old password again. Both the main Return key and the keypad Enter key are
// used on the way.
void TestPassword::changeEnterWalksTheBoxes() {
    writeStore(QStringLiteral("CARTUVIA"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(change));
    type(change->txtPasswordOld, QStringLiteral("cartuvia"));
    press(change->txtPasswordOld, Qt::Key_Return);
    QVERIFY(change->txtPasswordNew->hasFocus());
    // The highlight moves along with the focus, one box on and the previous one off.
    QVERIFY(change->effPasswordNew->isVisible());
    QVERIFY(!change->effPasswordOld->isVisible());
    type(change->txtPasswordNew, QStringLiteral("nuova"));
    press(change->txtPasswordNew, Qt::Key_Return);
    QVERIFY(change->txtConferma->hasFocus());
    type(change->txtConferma, QStringLiteral("nuova"));
    // Without this the last step would prove little: with OK disabled, Enter could not have run it
    // anyway.
    QVERIFY(change->cmdOK->isEnabled());
    press(change->txtConferma, Qt::Key_Enter);
    QVERIFY(change->txtPasswordOld->hasFocus());
    // Enter never runs OK in this window.
    QVERIFY(seamDoubles->messages.isEmpty());
    QCOMPARE(folder->read(QStringLiteral("unins000.dll")), storeBytes(Crypt::Encrypt("CARTUVIA")));
}

// Leaves a half-typed password in the login and another in the change window, then closes with
// Chiudi. The login must come back empty, with no question or message on the way.
void TestPassword::changeChiudiBringsBackEmptyLogin() {
    login->txtPassword->setText(QStringLiteral("mezza"));
    // Set by hand, since the label is not filled by typing, to show that coming back clears it
    // too.
    login->lblMemory->setText(QStringLiteral("resto"));
    QTest::mouseClick(login->btnCambiaPassword, Qt::LeftButton);
    type(change->txtPasswordOld, QStringLiteral("qualcosa"));
    QTest::mouseClick(change->cmdEsci, Qt::LeftButton);
    QVERIFY(!change->isVisible());
    QVERIFY(login->isVisible());
    QCOMPARE(login->txtPassword->text(), QString());
    QCOMPARE(login->lblMemory->text(), QString());
    // OK was on while "mezza" stood in the box and must go off with the emptying.
    QVERIFY(!login->cmdOK->isEnabled());
    // The box that takes the keys (the offscreen platform does not report the re-activation
    // of a window that kept the platform focus).
    QCOMPARE(login->focusWidget(), login->txtPassword);
    QVERIFY(seamDoubles->messages.isEmpty());
}

// Supplies main with the application object. The moc file comes after it because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestPassword)
#include "tst_password.moc"
