// Typing in the bill editor: key filters, the Enter chain, focus highlights, the amount
// normalised when its box is left, the read-only date boxes with their calendar, the erasers
// and the hint bar.
#include "Click.h"
#include "TestSupport.h"

#include "base/Clock.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "app/WindowSet.h"

#include <QAbstractItemView>
#include <QTest>

namespace {
// Sends a press and a release straight to the widget, with the character as text and no real key
// code. A filter therefore has to judge the text, and characters such as the euro sign, which
// keyClick cannot take as a Latin-1 char, can be typed as well.
void typeChar(QWidget *w, QChar ch) {
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
} // namespace

// Each test gets its own windows and the same fixed date. Keys go to the boxes of the editor, and
// where a box opens the calendar, the onModal handler of SeamDoubles plays the user inside that
// dialog and returns its result.
class TestEditorTyping : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

    // Finds a box by object name, so the data rows can name it as text. A name that matches
    // nothing gives a null pointer, and the tests use the result unchecked.
    QLineEdit *box(const QString &name) { return ed->findChild<QLineEdit *>(name); }

private slots:
    void init() {
        // Set before the windows are created, so that they see this date from the start. On the
        // last day of a year, one step forward in the calendar changes day, month and year at
        // once.
        appclock::setNow(QDateTime(QDate(2031, 12, 31), QTime(23, 59)));
        createWindowSet();
        ed = windowSet().frmBolletta;
        ed->show();
        ed->activateWindow();
        // Qt reports a focus widget only in the active window, and these tests depend on focus
        // arriving and leaving.
        QVERIFY(QTest::qWaitForWindowActive(ed));
    }
    void cleanup() {
        // The reverse of init: the windows go first, so they do not outlive the fixed clock they
        // were made under.
        destroyWindowSet();
        appclock::setNow({});
    }

    void keyFilters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed"); // letters typed; see the key names below
        QTest::addColumn<QString>("expected");
        // In "typed": < Left, > Right, # Backspace, ~ Delete, | Tab; other characters as text.
        // (Tab leaving the filtered boxes is tst_editor_amount's.)
        QTest::newRow("digits and comma") << "txtImporto"
                                          << ""
                                          << "12,5"
                                          << "12,5";
        // Refused characters are dropped one at a time and typing goes on: of "1a.b2x" only 1 and
        // 2 stay.
        QTest::newRow("letters and dot swallowed") << "txtImporto"
                                                   << ""
                                                   << "1a.b2x"
                                                   << "12";
        QTest::newRow("minus and blank swallowed") << "txtImporto"
                                                   << ""
                                                   << "-3 4"
                                                   << "34";
        QTest::newRow("euro sign swallowed") << "txtImporto"
                                             << ""
                                             << "5\u20ac"
                                             << "5";
        // The cursor is after the 3. Two steps left put it after the 1, Backspace leaves 23, the 9
        // makes 923, one step right passes the 2, and Delete removes the 3, which leaves 92.
        QTest::newRow("arrows and erasing") << "txtImporto"
                                            << ""
                                            << "123<<#9>~"
                                            << "92";
        // The thirteenth digit is refused, and so is the comma after it: the limit counts
        // characters of either sort.
        QTest::newRow("amount: at most twelve") << "txtImporto"
                                                << ""
                                                << "1234567890123,"
                                                << "123456789012";
        // The start text is set by code and may be longer than twelve. Three erasures bring its
        // fifteen characters down to twelve, so the first 5 is still refused. Four more leave
        // eight nines, and the second 5 is taken.
        QTest::newRow("amount: room made by erasing") << "txtImporto"
                                                      << "999999999999,00"
                                                      << "###5####5"
                                                      << "999999995";
        QTest::newRow("days: digits") << "txtPreavviso"
                                      << ""
                                      << "15"
                                      << "15";
        // The comma is dropped and the digits around it close up, so "1,5" becomes 15.
        QTest::newRow("days: no comma") << "txtPreavviso"
                                        << ""
                                        << "1,5"
                                        << "15";
        QTest::newRow("days: at most three") << "txtPreavviso"
                                             << ""
                                             << "12345"
                                             << "123";
        // The filters belong to the amount and days boxes; this row shows that they do not reach
        // the others.
        QTest::newRow("other box takes anything") << "txtNote"
                                                  << ""
                                                  << "a.b,-"
                                                  << "a.b,-";
        // Unlike the due and payment dates, this one is typed by hand and opens no calendar.
        QTest::newRow("invoice date is free text") << "txtDataFat"
                                                   << ""
                                                   << "3 marzo"
                                                   << "3 marzo";
    }
    void keyFilters() {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QLineEdit *b = box(name);
        // Focus comes first, because setText then clears any selection and puts the cursor at the
        // end. The rows with a start text count on erasing from there.
        b->setFocus();
        b->setText(start);
        for (QChar ch : typed) {
            switch (ch.unicode()) {
            case '<':
                QTest::keyClick(b, Qt::Key_Left);
                break;
            case '>':
                QTest::keyClick(b, Qt::Key_Right);
                break;
            case '#':
                QTest::keyClick(b, Qt::Key_Backspace);
                break;
            case '~':
                QTest::keyClick(b, Qt::Key_Delete);
                break;
            case '|':
                QTest::keyClick(b, Qt::Key_Tab);
                break;
            default:
                typeChar(b, ch);
            }
        }
        QCOMPARE(b->text(), expected);
        // No key in these rows may move the focus, whether it was accepted, refused or used for
        // erasing.
        QCOMPARE(QApplication::focusWidget(), b);
    }

    void enterChain_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Pairs of a box and the one Enter leads to. The due date and the payment date do not
        // appear as starting points, because Enter opens the calendar there; that is why the list
        // starts again at txtPreavviso. The last pair closes the ring.
        const char *chain[][2] = {
            {"txtConto", "txtImporto"},
            {"txtImporto", "txtIntestatario"},
            {"txtIntestatario", "txtCausale"},
            {"txtCausale", "txtCodContratto"},
            {"txtCodContratto", "txtCodPod"},
            {"txtCodPod", "txtEsecutore"},
            {"txtEsecutore", "txtCodCliente"},
            {"txtCodCliente", "txtCodMigrazione"},
            {"txtCodMigrazione", "txtTipoBolletta"},
            {"txtTipoBolletta", "txtFattura"},
            {"txtFattura", "txtDataFat"},
            {"txtDataFat", "txtUfficio"},
            {"txtUfficio", "txtNote"},
            {"txtNote", "txtDataSca"},
            {"txtPreavviso", "txtDataPag"},
            {"txtTimbro", "txtConto"},
        };
        for (auto &step : chain)
            QTest::newRow(step[0]) << step[0] << step[1];
    }
    void enterChain() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        SeamDoubles seams;
        QLineEdit *b = box(from);
        b->setFocus();
        // A single 1 is accepted as an amount, so leaving any box raises no complaint.
        b->setText(QStringLiteral("1"));
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QVERIFY(ed->highlightOf(box(to))->isVisible());
        QVERIFY(!ed->highlightOf(b)->isVisible());
        // This matters most for the step from the notes to the due date: the Enter that brings the
        // focus there must not open the calendar as well.
        QVERIFY(seams.modalClasses.isEmpty());
        // Leaving the amount box rewrites its text, so 1 becomes 1,00; the other boxes keep what
        // was typed.
        QCOMPARE(b->text(), from == QStringLiteral("txtImporto") ? QStringLiteral("1,00")
                                                                 : QStringLiteral("1"));
    }

    void amountNormalisedWhenLeft_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // At least two decimals are shown, so a missing one is filled with a zero.
        QTest::newRow("half") << "12,5"
                              << "12,50";
        QTest::newRow("whole") << "12"
                               << "12,00";
        QTest::newRow("leading comma") << ",5"
                                       << "0,50";
        QTest::newRow("leading zeros") << "0012,30"
                                       << "12,30";
        // More than two decimals are kept up to four, and the rest is rounded: 12,345678 gives
        // 12,3457.
        QTest::newRow("four decimals") << "12,345678"
                                       << "12,3457";
        // Not an amount: kept as typed (the complaint is tst_editor_amount's).
        QTest::newRow("two commas") << "1,2,3"
                                    << "1,2,3";
        // Leaving the box empty brings back the zero amount.
        QTest::newRow("empty") << ""
                               << "0,00";
        // Rounded to four decimals, 0,00004 is nothing, and what is left is shown with the usual
        // two.
        QTest::newRow("tiny") << "0,00004"
                              << "0,00";
        // The normalised text may pass the twelve characters that can be typed.
        QTest::newRow("twelve digits") << "999999999999"
                                       << "999999999999,00";
        // The typed text is exactly twelve characters long, so all of it is accepted, and the
        // added zero makes thirteen.
        QTest::newRow("ten digits and a half") << "1234567890,5"
                                               << "1234567890,50";
    }
    void amountNormalisedWhenLeft() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        SeamDoubles seams;
        ed->txtImporto->setFocus();
        // Removes the amount already in the box, so that only the typed characters are normalised.
        ed->txtImporto->clear();
        // Typed as keys rather than set, so the text passes the filter and the length limit as it
        // would for a user.
        for (QChar ch : typed)
            typeChar(ed->txtImporto, ch);
        QVERIFY(ed->highlightOf(ed->txtImporto)->isVisible());
        // Moving the focus away is what starts the normalising; no Enter is needed.
        ed->txtConto->setFocus();
        QCOMPARE(ed->txtImporto->text(), shown);
        QVERIFY(!ed->highlightOf(ed->txtImporto)->isVisible());
        QCoreApplication::processEvents(); // a complaint goes to the doubles, not to a real box
    }

    void dateBoxes() {
        SeamDoubles seams;
        // The handler below captures these variables by reference. The test changes picked and
        // annulla between openings to steer the next one, and reads back what the dialog showed.
        QDate picked = QDate(2026, 3, 5);
        QDate shownOnOpen;
        QString marker;
        bool annulla = false;
        seams.onModal = [&](QDialog *d) {
            auto *cal = qobject_cast<TfrmCalendario *>(d);
            if (!cal)
                return int(QDialog::Rejected);
            // Read before the date is replaced two lines below, so it is the date the picker
            // itself started on.
            shownOnOpen = cal->calAppuntamenti->selectedDate();
            // The picker holds the name of the box that asked for it in this label, and that
            // decides which box the date goes to.
            marker = cal->lblMemory->text();
            cal->calAppuntamenti->setSelectedDate(picked);
            QTest::mouseClick(annulla ? cal->btnAnnulla : cal->btnImportaData, Qt::LeftButton);
            return cal->result();
        };
        // Read-only boxes take no typed text, so a key can serve to open the calendar instead.
        QVERIFY(ed->txtDataSca->isReadOnly());
        QVERIFY(ed->txtDataPag->isReadOnly());

        // A letter opens the picker, which starts on today; Importa fills its own box only.
        ed->txtDataSca->setFocus();
        QTest::keyClick(ed->txtDataSca, Qt::Key_A);
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmCalendario")});
        QCOMPARE(shownOnOpen, QDate(2031, 12, 31));
        QCOMPARE(marker, QStringLiteral("datasca"));
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("05/03/2026"));
        QCOMPARE(ed->txtDataPag->text(), QString());

        picked = QDate(2026, 12, 24);
        ed->txtDataPag->setFocus();
        // Enter opens the calendar from a date box just as a letter does.
        QTest::keyClick(ed->txtDataPag, Qt::Key_Return);
        QCOMPARE(marker, QStringLiteral("datapag"));
        QCOMPARE(ed->txtDataPag->text(), QStringLiteral("24/12/2026"));
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("05/03/2026"));

        // Annulla leaves the box as it was.
        annulla = true;
        QTest::keyClick(ed->txtDataPag, Qt::Key_1);
        // The third opening so far: the picker did come up, and a date was selected in it before
        // "Annulla" dropped it.
        QCOMPARE(seams.modalClasses.size(), 3);
        QCOMPARE(ed->txtDataPag->text(), QStringLiteral("24/12/2026"));

        // Delete and Backspace empty a date box without opening the picker.
        QTest::keyClick(ed->txtDataPag, Qt::Key_Delete);
        QCOMPARE(ed->txtDataPag->text(), QString());
        ed->txtDataSca->setFocus();
        QTest::keyClick(ed->txtDataSca, Qt::Key_Backspace);
        QCOMPARE(ed->txtDataSca->text(), QString());
        // The count has not moved, so neither of the two erasing keys opened the picker.
        QCOMPARE(seams.modalClasses.size(), 3);

        // Enter in the notes box goes to the due date; Enter again there opens the calendar.
        annulla = false;
        ed->txtNote->setFocus();
        QTest::keyClick(ed->txtNote, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ed->txtDataSca);
        // The keypad Enter, where the step before used Return; both must work.
        QTest::keyClick(ed->txtDataSca, Qt::Key_Enter);
        QCOMPARE(seams.modalClasses.size(), 4);
        // picked still holds the date chosen for the payment box, so the same day now lands in the
        // due date.
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("24/12/2026"));
    }

    void erasers() {
        // setText works on a read-only box, so no calendar is needed to prepare the dates.
        ed->txtDataSca->setText(QStringLiteral("01/01/2026"));
        ed->txtDataPag->setText(QStringLiteral("02/01/2026"));
        // Both boxes are full at this point, so an eraser wired to the wrong one would show.
        QVERIFY(clickOn(ed->delDataPag));
        QCOMPARE(ed->txtDataPag->text(), QString());
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("01/01/2026"));
        QVERIFY(clickOn(ed->delDataSca));
        QCOMPARE(ed->txtDataSca->text(), QString());
    }

    void calendarWindow() {
        // Built directly rather than through a key in a date box, so onModal plays no part and the
        // marker can be set by hand.
        TfrmCalendario cal(ed);
        QCOMPARE(cal.windowTitle(), QStringLiteral(" Importazione data"));
        QCOMPARE(cal.size(), QSize(253, 294));
        QCOMPARE(cal.calAppuntamenti->size(), QSize(182, 164));
        QCOMPARE(cal.calAppuntamenti->selectedDate(), QDate(2031, 12, 31));
        // Another marker imports nothing and leaves the window open.
        cal.lblMemory->setText(QStringLiteral("altro"));
        cal.show();
        // Not a date, so any import into this box would be noticed.
        ed->txtDataSca->setText(QStringLiteral("x"));
        QTest::mouseClick(cal.btnImportaData, Qt::LeftButton);
        QVERIFY(cal.isVisible());
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("x"));
        QCOMPARE(ed->txtDataPag->text(), QString());
    }

    // The picker as a keyboard or mouse user meets it: Enter or a double click on a day picks
    // that day; digits typed on the days spell the date (dd, mm, yyyy), a month typed with its
    // leading zero included, and a digit no date can follow is left out.
    void pickerTakesEnterDoubleClickAndDigits_data() {
        QTest::addColumn<QString>("keys"); // > Right, * double click on the day before; digits
        QTest::addColumn<QString>("expected");
        // One day after 31/12/2031, which shows that the arrow crosses into the next month and
        // year.
        QTest::newRow("arrow and Enter") << ">" << "01/01/2032";
        QTest::newRow("double click") << "*" << "30/12/2031";
        // With no year typed, the year of the selected date stays: 31/03 becomes 31/03/2031.
        QTest::newRow("day and month") << "3103" << "31/03/2031";
        QTest::newRow("leading zeros") << "0502" << "05/02/2031";
        QTest::newRow("whole date") << "15082029" << "15/08/2029";
        // After 31 and 0, the 2 would make 31 February and is dropped. The 3 then completes month
        // 03.
        QTest::newRow("31 February left out") << "31023" << "31/03/2031";
        // After 10 and 1, the 3 would make month 13 and is dropped. The next 1 completes month 11.
        QTest::newRow("month 13 left out") << "10131" << "10/11/2031";
        // 29/02 is accepted although 2031 is a common year, because a year may still follow. After
        // 202 the 7 is dropped, as 2027 has no such day, and the 8 gives 2028.
        QTest::newRow("29 February of a common year left out") << "290220278" << "29/02/2028";
    }
    void pickerTakesEnterDoubleClickAndDigits() {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        SeamDoubles seams;
        seams.onModal = [&](QDialog *d) {
            auto *cal = qobject_cast<TfrmCalendario *>(d);
            if (!cal)
                return int(QDialog::Rejected);
            cal->show();
            cal->activateWindow();
            // Rejecting here leaves the due date empty, so the comparison at the end of the test
            // fails instead of the handler having to report anything.
            if (!QTest::qWaitForWindowActive(cal))
                return int(QDialog::Rejected);
            // The days have the picker's keyboard from the start.
            auto *days = qobject_cast<QAbstractItemView *>(cal->focusWidget());
            if (!days || !cal->calAppuntamenti->isAncestorOf(days))
                return int(QDialog::Rejected);
            for (QChar k : keys) {
                if (k == u'>') {
                    // Keys go to the window and not to the day view, so they reach whichever
                    // widget has the focus, as a user's would.
                    QTest::keyClick(cal->windowHandle(), Qt::Key_Right);
                } else if (k == u'*') {
                    // The day before is the cell to the left, which exists only if the current day
                    // is not in the first column. 31/12/2031 is a Wednesday, so it has a neighbour
                    // there.
                    const QModelIndex before = days->currentIndex().siblingAtColumn(
                        days->currentIndex().column() - 1);
                    // visualRect is in viewport coordinates, while the click below is sent to the
                    // whole window, so the point has to be converted.
                    const QPoint at = days->viewport()->mapTo(
                        cal, days->visualRect(before).center());
                    QTest::mouseDClick(cal->windowHandle(), Qt::LeftButton, {}, at);
                } else {
                    QTest::keyClick(cal->windowHandle(), k.toLatin1());
                }
            }
            // Arrows and digits only select a day, so Return is needed to confirm it. A double
            // click has already closed the picker, and a further key would have no window to go
            // to.
            if (cal->isVisible())
                QTest::keyClick(cal->windowHandle(), Qt::Key_Return);
            return cal->result();
        };
        ed->txtDataSca->setFocus();
        QTest::keyClick(ed->txtDataSca, Qt::Key_A);
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmCalendario")});
        QCOMPARE(ed->txtDataSca->text(), expected);
    }

    void hintBar() {
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Pronto per archiviare una nuova scheda..."));
        // The offscreen platform moves no real pointer: deliver the moves as the window would.
        auto hover = [&](QWidget *w) {
            // The middle of the widget, given below in all three forms a Qt enter event asks for:
            // relative to the widget, to the editor window and to the screen.
            const QPointF local(w->width() / 2, w->height() / 2);
            QEnterEvent enter(local, w->mapTo(ed, local), w->mapToGlobal(local));
            // Both an enter and a move are delivered, the move without any button pressed.
            QApplication::sendEvent(w, &enter);
            QMouseEvent move(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        };
        hover(ed->btnSalva);
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Salva la scheda corrente in archivio."));
        hover(ed->txtCausale); // boxes without a hint leave the bar as it was
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Salva la scheda corrente in archivio."));
        // A date box has a hint of its own, unlike the plain box before it.
        hover(ed->txtDataPag);
        QCOMPARE(ed->panInfo->text(),
                 QStringLiteral("Fai clic su questo campo e premi un tasto qualsiasi per "
                                "importare una data dal calendario."));
        hover(ed->delDataSca);
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Cancella la data."));
        hover(ed->cmdUltimo);
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Visualizza l'ultima scheda in archivio."));
        hover(ed->chkPagato);
        QCOMPARE(ed->panInfo->text(),
                 QStringLiteral("Contrassegna questa casella per indicare che il pagamento è "
                                "stato effettuato."));
        hover(ed->imgFoto); // the photo empties the bar
        QCOMPARE(ed->panInfo->text(), QString());
        hover(ed->btnAcquisisciFoto);
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Acquisisci la foto da WebCam."));
        // The button just before has put a hint in the bar, so an empty text here can only come
        // from the panel clearing it.
        hover(ed->imgFoto->parentWidget()); // the panel background
        QCOMPARE(ed->panInfo->text(), QString());
    }
};

QTEST_MAIN(TestEditorTyping)
#include "tst_editor_typing.moc"
