/*
 * Drives the due, overdue and search windows with real clicks and key presses, over an archive
 * written into a temporary program folder. Each test builds the folder and the message doubles
 * first, writes its cards, opens a window, then checks the listed lines, the recorded messages and
 * the printed pages. A double click on a line ends in the editor of the shared window set, so that
 * set is created before each test and destroyed after it. Row numbers in the lists start at 0,
 * while card positions in messages and in the editor start at 1.
 */
#include "Click.h"
#include "TestSupport.h"
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "lists/CardListPanel.h"
#include "printing/ReportOutput.h"
#include "ui/ScreenFrame.h"
#include "app/WindowSet.h"

#include <QDir>
#include <QtTest>

namespace {

// Gives an unpaid card with no notice days unless told otherwise. Values are stored as text, with
// the date as dd/MM/yyyy, so 1 June 2024 becomes 01/06/2024; this lets a test overwrite a field
// with something unreadable.
TScheda card(const QString &tipo, const QDate &sca, const QString &pagato = QStringLiteral("No"),
             const QString &importo = QStringLiteral("10,00")) {
    TScheda c;
    c[Field::TipoBolletta] = tipo;
    c[Field::Importo] = importo;
    c[Field::DataSca] = sca.toString(QStringLiteral("dd/MM/yyyy"));
    c[Field::Preavviso] = QStringLiteral("0");
    c[Field::Pagato] = pagato;
    c[Field::Intestatario] = QStringLiteral("Enel");
    c[Field::Esecutore] = QStringLiteral("Mario Rossi");
    return c;
}

// Records what a window hands to the printer or the preview.
struct Outputs {
    std::vector<report::PreparedReport> printed;
    Outputs() {
        // The hook keeps a pointer to this object, so it must not be copied or moved, and the
        // destructor has to take the hook away before the vector is gone.
        seams::setReportHook(
            [this](seams::ReportAction, const report::PreparedReport &r) { printed.push_back(r); });
    }
    ~Outputs() { seams::setReportHook(nullptr); }
};

QStringList listLines(CardListPanel *p) {
    return p->model->lines();
}

// The row counts from 0. The layout is forced because visualRect gives an empty rectangle for a
// row not yet laid out. A failed check returns only from this helper: it marks the test as failed,
// but the caller goes on with its next line.
void doubleClickRow(CardListPanel *p, int row) {
    const QModelIndex idx = p->model->index(row);
    p->lstRecords->setCurrentIndex(idx);
    p->lstRecords->doItemsLayout();
    const QRect r = p->lstRecords->visualRect(idx);
    QVERIFY(r.isValid());
    QVERIFY(doubleClickOn(p->lstRecords->viewport(), QPoint(r.left() + 20, r.center().y())));
}

} // namespace

// The real date is read once, when the object is built; the test that depends on exact days pins
// its own date through setToday.
class TestListWindows : public QObject {
    Q_OBJECT

    const QDate today = QDate::currentDate();

private slots:
    void init() { createWindowSet(); }
    // Qt Test runs this after a failed test too, so a pinned date or a filled editor does not
    // carry over into the next one.
    void cleanup() {
        destroyWindowSet();
        DeadlineListDialog::setToday({});
    }

    // With the date pinned to 15 June, card 1 (Gas, due that day) and card 3 (Acqua, 1 June) are
    // due, and card 4 is left out as paid. Cards 2 and 5 cannot be read, so a single warning names
    // both positions.
    void dueAndOverdueListsWarnOnceAboutUnreadableCards() {
        TempProgramFolder folder;
        SeamDoubles seams;
        DeadlineListDialog::setToday(QDate(2024, 6, 15));
        TScheda bad = card("Luce", QDate(2024, 6, 1));
        bad[Field::DataSca] = QStringLiteral("32/13/2024");
        // The date is good and only the notice is not a number. The due window reports this card,
        // while the overdue window names just card 2.
        TScheda badNotice = card("Tari", QDate(2024, 6, 20));
        badNotice[Field::Preavviso] = QStringLiteral("dieci");
        writeCards(folder.path(),
                   {card("Gas", QDate(2024, 6, 15)), bad, card("Acqua", QDate(2024, 6, 1)),
                    card("Luce", QDate(2024, 6, 1), QStringLiteral("S\u00ec")), badNotice});
        {
            TfrmSospesi due;
            due.show();
            const QStringList lines = listLines(due.panContainer);
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines[0].startsWith("Acqua"));
            QVERIFY(lines[1].startsWith("Gas"));
            QCOMPARE(seams.messages.size(), 1);
            QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
            QVERIFY(seams.lastMessage().endsWith(QStringLiteral("Posizioni delle schede: 2, 5.")));
            QCOMPARE(due.windowTitle(),
                     QStringLiteral(" Riepilogo bollette in scadenza o scadute"));
            QCOMPARE(due.focusWidget(), due.panContainer->txtTrova);
        }
        // Drops the first window's warning, so the next check can only see a message from the
        // overdue window.
        seams.messages.clear();
        TfrmScadute overdue;
        overdue.show();
        QCOMPARE(listLines(overdue.panContainer).size(), 1); // only Acqua is past due
        QVERIFY(seams.lastMessage().endsWith(QStringLiteral("Posizioni delle schede: 2.")));
    }

    // No cards are written. Find answers with a message, while print still produces one page with
    // its title and date but no summary lines.
    void emptyListFindAndPrint() {
        TempProgramFolder folder;
        SeamDoubles seams;
        Outputs out;
        TfrmScadute w;
        w.show();
        QVERIFY(QFile::exists(folder.file("Bollette.pro"))); // a missing archive is created empty
        QTest::mouseClick(w.panContainer->btnTrova, Qt::LeftButton);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce."));
        QTest::mouseClick(w.panContainer->btnStampa, Qt::LeftButton);
        QCOMPARE(int(out.printed.size()), 1);
        const report::PreparedReport &r = out.printed[0];
        QCOMPARE(int(r.pages.size()), 1);
        QCOMPARE(r.pages[0].find("txtTitolo").front()->text(),
                 QStringLiteral("Riepilogo bollette scadute e non pagate"));
        QVERIFY(r.pages[0].find("txtRiepilogo").front()->lines.isEmpty());
        QVERIFY(r.pages[0]
                    .find("txtPagina")
                    .front()
                    ->text()
                    .startsWith(QStringLiteral("Stampa eseguita in data ")));
    }

    // The four cards are listed as Acqua, Gas, Luce, Luce, so the two matches are rows 2 and 3.
    void findPrintAndOpenTheCardOfTheLine() {
        TempProgramFolder folder;
        SeamDoubles seams;
        Outputs out;
        const QDate past = today.addDays(-3);
        TScheda twinA = card("Luce", past), twinB = card("Luce", past);
        twinA[Field::Conto] = QStringLiteral("111");
        twinB[Field::Conto] = QStringLiteral("222"); // not on the line: both give the same line
        writeCards(folder.path(), {twinA, card("Gas", past), twinB, card("Acqua", past)});
        TfrmSospesi w;
        w.show();
        CardListPanel *p = w.panContainer;
        QCOMPARE(listLines(p).size(), 4);
        // Typed in capitals on purpose: the lines hold "Luce", so the search must ignore case.
        QTest::keyClicks(p->txtTrova, "LUCE");
        QTest::keyClick(p->txtTrova, Qt::Key_Return);
        QCOMPARE(w.focusWidget(), p->btnTrova);
        QTest::mouseClick(p->btnTrova, Qt::LeftButton);
        QCOMPARE(p->selectedRow(), 2);
        QTest::mouseClick(p->btnTrova, Qt::LeftButton);
        QCOMPARE(p->selectedRow(), 3);
        // A third press finds nothing below row 3 and wraps round to row 2.
        QTest::mouseClick(p->btnTrova, Qt::LeftButton);
        QCOMPARE(p->selectedRow(), 2);

        QTest::mouseClick(p->btnStampa, Qt::LeftButton);
        QCOMPARE(out.printed.back().pages[0].find("txtRiepilogo").front()->lines, listLines(p));

        doubleClickRow(p, 2); // the first of the two identical lines: card 1, not the later card 3
        TfrmBolletta *ed = windowSet().frmBolletta;
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        QCOMPARE(ed->txtConto->text(), QStringLiteral("111"));
        QCOMPARE(ed->txtTipoBolletta->text(), QStringLiteral("Luce"));
        // Opening a card closes the list window and empties its list.
        QVERIFY(!w.isVisible());
        QVERIFY(listLines(p).isEmpty());
        QVERIFY(seams.messages.isEmpty());
    }

    // Filters combine: "rossi" fits cards 1 and 2, "luce" fits cards 1 and 3, so only card 1 is
    // left. Matching ignores case and accepts part of the text, as "De Rossi" shows.
    void searchWindow() {
        TempProgramFolder folder;
        SeamDoubles seams;
        Outputs out;
        TScheda a = card("Luce", today), b = card("Gas", today), c = card("Luce", today);
        a[Field::Intestatario] = QStringLiteral("De Rossi");
        b[Field::Intestatario] = QStringLiteral("ROSSI");
        c[Field::Intestatario] = QStringLiteral("Bianchi");
        writeCards(folder.path(), {a, b, c});
        TfrmTrovaBollette w;
        // This mark is what lets a double click pass the card on to the editor.
        w.lblMemory->setText(QStringLiteral("bolletta"));
        w.show();
        w.activateWindow();
        // QApplication::focusWidget is null until one of the program's windows is active, so the
        // focus checks below must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), w.txtConto);
        QVERIFY(w.highlights[0]->isVisible());
        QTest::keyClick(w.txtConto, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.txtImporto);
        QVERIFY(!w.highlights[0]->isVisible());
        // The note is the last filter: Return there goes back to the first one.
        w.txtNote->setFocus();
        QTest::keyClick(w.txtNote, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.txtConto);

        QTest::keyClicks(w.txtIntestatario, "rossi");
        QTest::keyClicks(w.txtTipoBolletta, "luce");
        QTest::keyClicks(w.txtNote, "   ");
        QTest::mouseClick(w.btnCerca, Qt::LeftButton);
        // Not the number of cards found, which is 1. It matches the two filters holding text; the
        // three blanks in the note do not count.
        QCOMPARE(w.lblConta->text(), QStringLiteral("2"));
        QVERIFY(w.panContainer->isVisible());
        QVERIFY(!w.panAvvio->isVisible());
        QCOMPARE(listLines(w.panContainer).size(), 1);
        QCOMPARE(w.lblTrovate->text(), QStringLiteral("Il presente riepilogo contiene 1 schede."));
        QCOMPARE(QApplication::focusWidget(), w.panContainer->txtTrova);

        QTest::mouseClick(w.panContainer->btnStampa, Qt::LeftButton);
        QCOMPARE(out.printed.back().pages[0].find("txtTitolo").front()->text(),
                 QStringLiteral("Riepilogo bollette in archivio"));

        doubleClickRow(w.panContainer, 0);
        QCOMPARE(windowSet().frmBolletta->lblPosizione->text(), QStringLiteral("1"));
        QCOMPARE(windowSet().frmBolletta->txtIntestatario->text(), QStringLiteral("De Rossi"));
        QVERIFY(!w.isVisible());
    }

    // With no filter filled in, both cards are found.
    void searchWithAllFiltersBlankListsEverythingAndNeedsTheCallerMark() {
        TempProgramFolder folder;
        SeamDoubles seams;
        Outputs out;
        writeCards(folder.path(), {card("Luce", today), card("Gas", today)});
        TfrmTrovaBollette w;
        w.show();
        QTest::mouseClick(w.btnCerca, Qt::LeftButton);
        QCOMPARE(w.lblTrovate->text(), QStringLiteral("Il presente riepilogo contiene 2 schede."));
        doubleClickRow(w.panContainer,
                       0); // lblMemory is not "bolletta": nothing reaches the editor
        // The editor still shows no position, yet the search window closes all the same.
        QCOMPARE(windowSet().frmBolletta->lblPosizione->text(), QString());
        QVERIFY(!w.isVisible());
    }

    void searchFailureKeepsTheFilterPanel() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QVERIFY(QDir(folder.path()).mkdir("Bollette.pro")); // an archive that cannot be opened
        TfrmTrovaBollette w;
        w.show();
        QTest::mouseClick(w.btnCerca, Qt::LeftButton);
        QCOMPARE(seams.lastMessage(), QStringLiteral("Attenzione: il sistema non permette di "
                                                     "accedere all'archivio.\n\r\n\rAccertarsi di "
                                                     "possedere i privilegi di scrittura nella "
                                                     "cartella di installazione del programma."));
        // After the failure the results panel does not take over, so the filters stay on screen.
        QVERIFY(w.panAvvio->isVisible());
        QVERIFY(w.lblAttendere->isVisible());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// to be found.
QTEST_MAIN(TestListWindows)
#include "tst_listwindows.moc"
