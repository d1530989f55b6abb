// The editor with a page: a stamped receipt's photo offers the payment's date, the stamp and the
// office for the empty boxes, in one question, and ticks Pagato only when the user agrees; a
// box the user typed is never changed.
#include "BillFixtures.h"
#include "EditorFixture.h"
#include "TestSupport.h"

#include "app/WindowSet.h"
#include "editor/TfrmBolletta.h"

#include <QSignalSpy>
#include <QtTest>

class TestBillEditor : public QObject {
    Q_OBJECT

    // The receipt read in the editor as a chosen or taken photo is: through scanPictureForCode.
    QString read(TfrmBolletta *ed, const billfixtures::Bill &receipt) {
        QSignalSpy done(ed, &TfrmBolletta::pageReadFinished);
        const QImage photo = billfixtures::scanOf(receipt, 0, 0.7);
        ed->imgFoto->setImage(photo);
        ed->scanPictureForCode(ed->imgFoto->image());
        return done.wait(240000) ? QString() : QStringLiteral("the page was not read");
    }

private slots:
    void cleanup() { destroyWindowSet(); }

    void stampedReceipt() {
        TfrmBolletta *ed = showEditorForClicks();
        QVERIFY(ed);
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {true, true};
        ed->txtEsecutore->setText(QStringLiteral("Giulia Rossi Neri")); // typed: kept
        const QString e = read(ed, billfixtures::receipts().first());
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QCOMPARE(seams.messages.size(), 2);
        QVERIFY2(seams.messages[0].text.startsWith(
                     QStringLiteral("Dalla pagina: importo 84,50, intestatario Metano Valle "
                                    "S.r.l., conto 1234567")),
                 qPrintable(seams.messages[0].text));
        QVERIFY(!seams.messages[0].text.contains(QStringLiteral("esecutore")));
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("84,50"));
        QCOMPARE(ed->txtConto->text(), QStringLiteral("1234567"));
        QCOMPARE(ed->txtDataPag->text(), QStringLiteral("14/01/2027"));
        QCOMPARE(ed->txtUfficio->text(), QStringLiteral("UFFICIO POSTALE BOLOGNA 12"));
        QCOMPARE(ed->txtTimbro->text(), QStringLiteral("0042011700"));
        QCOMPARE(ed->txtEsecutore->text(), QStringLiteral("Giulia Rossi Neri"));
        QCOMPARE(seams.messages[1].text,
                 QStringLiteral("La ricevuta dice che la bolletta è stata pagata il 14/01/2027."
                                "\r\n\r\nSegnare la bolletta come pagata?"));
        QVERIFY(ed->chkPagato->isChecked());
    }

    // "No" to Pagato leaves it unticked; "No" to the values leaves every box as it was.
    void userDecides() {
        TfrmBolletta *ed = showEditorForClicks();
        QVERIFY(ed);
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {true, false};
        const billfixtures::Bill bank = billfixtures::receipts().at(1);
        QVERIFY(read(ed, bank).isEmpty());
        QCOMPARE(ed->txtDataPag->text(), QStringLiteral("20/01/2027"));
        QCOMPARE(ed->txtTimbro->text(), QStringLiteral("0912345678"));
        QCOMPARE(ed->txtUfficio->text(), QStringLiteral("Banca Collina"));
        QVERIFY(!ed->chkPagato->isChecked());
        destroyWindowSet();

        ed = showEditorForClicks();
        SeamDoubles again;
        again.confirmAnswers = {false};
        QVERIFY(read(ed, bank).isEmpty());
        QCOMPARE(again.messages.size(), 1);
        QVERIFY(ed->txtDataPag->text().isEmpty());
        QVERIFY(ed->txtUfficio->text().isEmpty());
    }
};

QTEST_MAIN(TestBillEditor)
#include "tst_billeditor.moc"
