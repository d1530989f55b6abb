/*
 * Exercises the window in which a year, a period and two text filters are chosen before the cost
 * statement opens. Each test gets a fresh folder, test doubles, a fixed clock and a new set of
 * windows, then fills the boxes directly or by key events. The doubles record message boxes and
 * modal dialogs, so a click can be judged by what it would have shown. Focus is checked
 * throughout, which is why the window has to be active before a test begins.
 */
#include "TestSupport.h"

#include "app/TfrmAvvio.h"
#include "base/Clock.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "summary/TfrmRiepCosti.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Ending shared by the messages about a date that does not exist. The line breaks are compared
// character by character, so the order \n\r must stay as it is. The message for an end before the
// start closes with other words and does not use this.
const QString kValid =
    QStringLiteral("\n\r\n\rPer poter visualizzare il riepilogo \u00e8 necessario "
                   "indicare una data valida.");

// Focus on a widget inside w counts as well, so a box made of several parts passes whichever part
// holds it. With no focus at all the answer is false.
bool hasFocus(QWidget *w) {
    QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// A text the list holds is selected as an entry; another one goes into the edit part, as the empty
// strings of the rows with a missing part do.
void pick(QComboBox *box, const QString &text) {
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setEditText(text);
}

// Runs the box's focus-out handling without moving the real focus. sendEvent() delivers before it
// returns, so the event can live on the stack.
void leave(QWidget *w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// No test depends on another: init() and cleanup() surround every one of them and every row of
// their data.
class TestCriteria : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The folder and the doubles come before the windows, and cleanup() goes the other way
        // round, so no window outlives what it was created on.
        m_folder = std::make_unique<TempProgramFolder>();
        m_seams = std::make_unique<SeamDoubles>();
        // The last minute of 2031: the year the window proposes must come from this clock,
        // whatever the real date is.
        appclock::setNow(QDateTime(QDate(2031, 12, 31), QTime(23, 59)));
        createWindowSet();
        w = windowSet().frmMenuRiepCosti;
        w->show();
        QApplication::setActiveWindow(w);
        // Qt reports a focus widget only for an active window, so the focus checks would fail if a
        // test started before this.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup() {
        appclock::setNow({});
        destroyWindowSet();
        m_seams.reset();
        m_folder.reset();
    }

    void showingResetsTheCriteria();
    void checksOfTheClick_data();
    void checksOfTheClick();
    void acceptedPeriodOpensStatementWithCriteria();
    void yearBoxTakesDigitsAndEditingKeysOnly();
    void tabLeavesTheFilteredBoxes();
    void dropDownsTakeNoTypingAndEnterWalksTheChain();
    void leavingADropDown_data();
    void leavingADropDown();
    void closingShowsTheMainMenu();
    void trendOpensBesideTheButtons();

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<SeamDoubles> m_seams;
    // Belongs to the window set; valid from init() until cleanup() destroys the set.
    TfrmMenuRiepCosti *w = nullptr;
};

void TestCriteria::showingResetsTheCriteria() {
    const QString year = QStringLiteral("2031");
    QCOMPARE(w->txtAnno->text(), year);
    QCOMPARE(w->lblAnnoInizio->text(), year);
    QCOMPARE(w->lblAnnoFine->text(), year);
    QVERIFY(hasFocus(w->txtEsecutore));
    QVERIFY(w->lblAttendere->isHidden());

    // Boxes of each sort are changed, then the window is hidden and shown again. Showing it must
    // bring back the proposed year and empty the rest.
    w->txtAnno->setText("1999");
    w->txtEsecutore->setText("Rossi");
    w->txtCCP->setText("Gas");
    pick(w->txtGiornoInizio, "05");
    pick(w->txtMeseFine, "Maggio");
    w->hide();
    w->show();
    QCOMPARE(w->txtAnno->text(), year);
    QCOMPARE(w->lblAnnoInizio->text(), year);
    QVERIFY(w->txtEsecutore->text().isEmpty());
    QVERIFY(w->txtCCP->text().isEmpty());
    QVERIFY(w->txtGiornoInizio->currentText().isEmpty());
    // The empty text alone would not prove the reset: an entry could still be selected behind it.
    QCOMPARE(w->txtGiornoInizio->currentIndex(), -1);
    QVERIFY(w->txtMeseFine->currentText().isEmpty());
    QCOMPARE(w->txtMeseFine->count(), 12);
    QCOMPARE(w->txtMeseFine->itemText(0), QString("Gennaio"));
    // The day list has 31 entries with no month chosen. A day the month lacks is refused at the
    // click, as the rows on February show.
    QCOMPARE(w->txtGiornoFine->count(), 31);
    QCOMPARE(w->txtGiornoFine->itemText(30), QString("31"));
}

void TestCriteria::checksOfTheClick_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QStringList>("period"); // start day, start month, end day, end month
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // empty: accepted, the statement opens
    QTest::addColumn<QString>("focus");

    // The kinds are held as int because the column has that type; the test converts the recorded
    // kind in the same way.
    const int warning = int(seams::MessageKind::Warning);
    const int plain = int(seams::MessageKind::Plain);
    const QStringList full = {"01", "Marzo", "31", "Marzo"};
    QTest::newRow("year of three")
        << "202" << full << warning
        << "Attenzione: indicare l'anno solare utilizzando quattro cifre."
        << "txtAnno";
    QTest::newRow("no start day") << "2026" << QStringList{"", "Marzo", "31", "Marzo"} << warning
                                  << "Attenzione: indicare il giorno di inizio intervallo "
                                     "selezionandolo dall'elenco a cascata."
                                  << "txtGiornoInizio";
    // Three parts are missing here and the message speaks of the start month, the first of them,
    // so the checks go from start to end and stop at the first failure.
    QTest::newRow("no start month") << "2026" << QStringList{"01", "", "", ""} << warning
                                    << "Attenzione: indicare il mese di inizio intervallo "
                                       "selezionandolo dall'elenco a cascata."
                                    << "txtMeseInizio";
    QTest::newRow("no end day") << "2026" << QStringList{"01", "Marzo", "", "Marzo"} << warning
                                << "Attenzione: indicare il giorno di fine intervallo "
                                   "selezionandolo dall'elenco a cascata."
                                << "txtGiornoFine";
    QTest::newRow("no end month") << "2026" << QStringList{"01", "Marzo", "31", ""} << warning
                                  << "Attenzione: indicare il mese di fine intervallo "
                                     "selezionandolo dall'elenco a cascata."
                                  << "txtMeseFine";
    // The named month and the year are put together into 31/02/2026 and checked as a date, and the
    // message quotes the result.
    QTest::newRow("31 February") << "2026" << QStringList{"31", "Febbraio", "31", "Marzo"} << plain
                                 << "Attenzione: la data 31/02/2026 di inizio intervallo non "
                                    "esiste." +
                                        kValid
                                 << "txtGiornoInizio";
    // An accepted row has no message, so its kind of 0 and its empty focus are never looked at.
    QTest::newRow("29 February 2024")
        << "2024" << QStringList{"29", "Febbraio", "01", "Marzo"} << 0 << ""
        << "";
    QTest::newRow("29 February 2023")
        << "2023" << QStringList{"29", "Febbraio", "01", "Marzo"} << plain
        << "Attenzione: la data 29/02/2023 di inizio intervallo "
           "non esiste." +
               kValid
        << "txtGiornoInizio";
    // 2100 can be divided by 4 but is a century not divisible by 400, so it has no 29 February. A
    // check by four alone would let this row through.
    QTest::newRow("29 February 2100 at the end")
        << "2100" << QStringList{"01", "Febbraio", "29", "Febbraio"} << plain
        << "Attenzione: la data 29/02/2100 di fine intervallo non esiste." + kValid
        << "txtGiornoFine";
    // Both dates exist, but 28/02/2026 comes before 01/03/2026. Focus stays on the button here and
    // does not move to a box.
    QTest::newRow("end before start")
        << "2026" << QStringList{"01", "Marzo", "28", "Febbraio"} << plain
        << "Attenzione: la data di fine intervallo (28/02/2026) non pu\u00f2 essere anteriore a "
           "quella di inizio intervallo (01/03/2026).\n\r\n\rPer poter visualizzare il "
           "riepilogo \u00e8 necessario indicare un intervallo di tempo valido."
        << "btnVisualizza";
    // Start and end on the same day are accepted; what is refused is an end strictly before the
    // start.
    QTest::newRow("one day") << "2026" << QStringList{"15", "Luglio", "15", "Luglio"} << 0 << ""
                             << "";
}

void TestCriteria::checksOfTheClick() {
    QFETCH(QString, year);
    QFETCH(QStringList, period);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    w->txtAnno->setText(year);
    leave(w->txtAnno); // the year labels follow the box when it is left
    pick(w->txtGiornoInizio, period[0]);
    pick(w->txtMeseInizio, period[1]);
    pick(w->txtGiornoFine, period[2]);
    pick(w->txtMeseFine, period[3]);
    bool waitShownDuringStatement = false;
    // Called in place of running the dialog, so the waiting label can be read at the moment the
    // statement would be on screen. Returning at once keeps the test from blocking.
    m_seams->onModal = [&](QDialog *) {
        waitShownDuringStatement = w->lblAttendere->isVisible();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->btnVisualizza, Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(m_seams->messages.isEmpty());
        QCOMPARE(m_seams->modalClasses, QStringList{"TfrmRiepCosti"});
        QVERIFY(waitShownDuringStatement);
    } else {
        // One message and no dialog: the click must stop at the first check that fails.
        QCOMPARE(m_seams->messages.size(), 1);
        QCOMPARE(int(m_seams->messages[0].kind), kind);
        QCOMPARE(m_seams->messages[0].text, message);
        QVERIFY(m_seams->modalClasses.isEmpty());
        // The focus column holds object names, so renaming a widget breaks its rows here.
        QWidget *expected = w->findChild<QWidget *>(focus);
        QVERIFY(expected);
        QVERIFY2(hasFocus(expected), qPrintable(QApplication::focusWidget()->objectName()));
    }
    // The label must be gone after a refusal as well as after the statement has closed.
    QVERIFY(w->lblAttendere->isHidden());
}

void TestCriteria::acceptedPeriodOpensStatementWithCriteria() {
    // The year proposed by the window (the fixed clock's), as the labels show it.
    QCOMPARE(w->txtAnno->text(), QString("2031"));
    // The blanks are deliberate: both filters must reach the statement just as typed, untrimmed,
    // as compared below.
    w->txtEsecutore->setText(" ross");
    w->txtCCP->setText("Luce ");
    pick(w->txtGiornoInizio, "01");
    pick(w->txtMeseInizio, "Gennaio");
    pick(w->txtGiornoFine, "31");
    pick(w->txtMeseFine, "Dicembre");
    StatementCriteria seen;
    QWidget *owner = nullptr;
    m_seams->onModal = [&](QDialog *d) {
        // The criteria are copied while the dialog is there to be asked. A dialog of another class
        // would leave owner null and fail the first comparison.
        if (auto *s = qobject_cast<TfrmRiepCosti *>(d)) {
            seen = s->criteria();
            owner = s->parentWidget();
        }
        return int(QDialog::Rejected);
    };
    w->btnVisualizzaClick();
    QCOMPARE(owner, w);
    QCOMPARE(seen.esecutore, QString(" ross"));
    QCOMPARE(seen.tipo, QString("Luce "));
    // The month names become numbers and the year comes from the box: "01", "Gennaio" and 2031
    // give 01/01/2031.
    QCOMPARE(seen.from, QString("01/01/2031"));
    QCOMPARE(seen.to, QString("31/12/2031"));
    QCOMPARE(w->lblDataInizio->text(), QString("01/01/2031"));
    QCOMPARE(w->lblDataFine->text(), QString("31/12/2031"));
}

void TestCriteria::yearBoxTakesDigitsAndEditingKeysOnly() {
    w->txtAnno->setFocus();
    w->txtAnno->selectAll();
    QTest::keyClick(w->txtAnno, Qt::Key_Delete);
    // Traced key by key: 2 is kept, a dropped, 0 kept, the space dropped, 2 and 5 kept, the hyphen
    // dropped, and the 9 finds the box full.
    QTest::keyClicks(w->txtAnno, "2a0 25-9");
    QCOMPARE(w->txtAnno->text(), QString("2025")); // at most four characters
    // Typed keys move the labels at once, with no need to leave the box, unlike the setText() in
    // checksOfTheClick().
    QCOMPARE(w->lblAnnoInizio->text(), QString("2025"));
    // The cursor goes from the end to just before the 5, so Backspace takes the second 2 and
    // leaves 205.
    QTest::keyClick(w->txtAnno, Qt::Key_Left);
    QTest::keyClick(w->txtAnno, Qt::Key_Backspace);
    QCOMPARE(w->txtAnno->text(), QString("205"));
    QCOMPARE(w->lblAnnoFine->text(), QString("205"));
    // The cursor therefore stays between 0 and 5, and Delete removes the 5. Had Home worked, the
    // first 2 would have gone and left "05".
    QTest::keyClick(w->txtAnno, Qt::Key_Home); // not one of the editing keys kept
    QTest::keyClick(w->txtAnno, Qt::Key_Delete);
    QCOMPARE(w->txtAnno->text(), QString("20"));
}

// Tab and Shift+Tab, typed at the window, leave the filtered year box and the drop-downs as
// they leave every other box: no keyboard trap. The year box keeps what was typed.
void TestCriteria::tabLeavesTheFilteredBoxes() {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->txtAnno->setFocus();
    // Keys are sent to the native window, not to a widget, so Qt delivers them to whatever has the
    // focus, as it does for a real keyboard.
    QTest::keyClick(w->windowHandle(), '7');
    // Taken after the 7 was typed. Whatever the box made of that key, the same text must be there
    // after the trip through the chain and back.
    const QString year = w->txtAnno->text();
    const QList<QWidget *> chain = {w->txtAnno,        w->txtEsecutore, w->txtCCP,
                                    w->txtGiornoInizio, w->txtMeseInizio, w->txtGiornoFine,
                                    w->txtMeseFine};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        QVERIFY2(hasFocus(chain[i + 1]), qPrintable(chain[i]->objectName()));
    }
    // Back from the last box to the first, one step at a time; i stands for the box being left.
    for (int i = int(chain.size()) - 1; i > 0; --i) {
        QTest::keyClick(w->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(hasFocus(chain[i - 1]), qPrintable(chain[i]->objectName()));
    }
    QCOMPARE(w->txtAnno->text(), year);
    QVERIFY(m_seams->messages.isEmpty());
}

void TestCriteria::dropDownsTakeNoTypingAndEnterWalksTheChain() {
    w->txtAnno->setFocus();
    // Each entry is where Enter must lead next, starting from the year box, which is why that one
    // is not in the list.
    const QList<QWidget *> chain = {w->txtEsecutore,  w->txtCCP,        w->txtGiornoInizio,
                                    w->txtMeseInizio, w->txtGiornoFine, w->txtMeseFine,
                                    w->btnVisualizza};
    for (QWidget *next : chain) {
        QWidget *from = QApplication::focusWidget();
        QComboBox *box = qobject_cast<QComboBox *>(from);
        // The focus may be on the edit part inside a drop-down, so the parent is tried too. For
        // the plain text boxes both attempts give null and the typing check is skipped.
        if (!box && from->parentWidget())
            box = qobject_cast<QComboBox *>(from->parentWidget());
        if (box) {
            // Neither characters nor the Down key may put anything into a drop-down, digits
            // included.
            QTest::keyClicks(from, "12ab");
            QTest::keyClick(from, Qt::Key_Down);
            QVERIFY(box->currentText().isEmpty());
        }
        QTest::keyClick(from, Qt::Key_Return);
        QVERIFY2(hasFocus(next), qPrintable(next->objectName()));
    }
    // The drop-downs are still empty, so a press of the button would have left a message about the
    // missing start day.
    QVERIFY(m_seams->messages.isEmpty()); // Enter on the way never pressed the button
}

void TestCriteria::leavingADropDown_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("two digits") << "txtGiornoInizio"
                                << "07"
                                << "07";
    // A lone 7 is cleared although it could be a day: the text has to have the two-digit form used
    // in the list.
    QTest::newRow("one digit") << "txtGiornoInizio"
                               << "7"
                               << "";
    QTest::newRow("thirty-two") << "txtGiornoFine"
                                << "32"
                                << "";
    QTest::newRow("zero") << "txtGiornoFine"
                          << "00"
                          << "";
    // The month is recognised despite the capitals and the leading blank, and the text is left as
    // typed, not rewritten to the list's spelling.
    QTest::newRow("month any case") << "txtMeseInizio"
                                    << " MARZO"
                                    << " MARZO";
    QTest::newRow("no month") << "txtMeseFine"
                              << "Marz"
                              << "";
}

void TestCriteria::leavingADropDown() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto *c = w->findChild<QComboBox *>(box);
    QVERIFY(c);
    // Set directly, because the box ignores typed keys; the check made on leaving is thus tested
    // by itself.
    c->setEditText(typed);
    leave(c);
    QCOMPARE(c->currentText(), kept);
}

void TestCriteria::closingShowsTheMainMenu() {
    // The main menu must be hidden at the start, or its being visible after the click would prove
    // nothing.
    QVERIFY(!windowSet().frmAvvio->isVisible());
    QTest::mouseClick(w->btnEsci, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QVERIFY(windowSet().frmAvvio->isVisible());
}

// The spending trend opens from a button of its own in the free space left of the two buttons,
// which keep their places.
void TestCriteria::trendOpensBesideTheButtons() {
    // Fixed positions in pixels: moving either button to make room for the third one fails here.
    QCOMPARE(w->btnVisualizza->geometry(), QRect(416, 540, 220, 40));
    QCOMPARE(w->btnEsci->geometry(), QRect(656, 540, 140, 40));
    // findChildren() goes down through all levels, so the parent is compared to keep just the
    // siblings, whose geometry uses the same coordinates. The widget named shpSfondo is left out
    // of the overlap check.
    for (QWidget *other : w->btnAndamento->parentWidget()->findChildren<QWidget *>())
        if (other != w->btnAndamento && other->isVisibleTo(w) &&
            other->parentWidget() == w->btnAndamento->parentWidget() &&
            other->objectName() != QLatin1String("shpSfondo"))
            QVERIFY2(!other->geometry().intersects(w->btnAndamento->geometry()),
                     qPrintable(other->objectName()));
    QCOMPARE(w->btnAndamento->accessibleName(), QStringLiteral("Andamento delle spese"));
    QTest::mouseClick(w->btnAndamento, Qt::LeftButton);
    QCOMPARE(m_seams->modalClasses, QStringList{QStringLiteral("TfrmAndamento")});
    // The criteria window stays open behind the dialog, unlike when it is closed with btnEsci.
    QVERIFY(w->isVisible());
}

QTEST_MAIN(TestCriteria)
#include "tst_criteria.moc"
