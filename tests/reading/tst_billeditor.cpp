// The editor with a page: a stamped receipt's photo offers the payment's date, the stamp and the
// office for the empty boxes, in one question, and ticks Pagato only when the user agrees; a
// box the user typed is never changed.
#include "BillFixtures.h"
#include "CodeFixtures.h"
#include "EditorFixture.h"
#include "TestSupport.h"

#include "app/WindowSet.h"
#include "editor/TfrmBolletta.h"
#include "reading/BillReader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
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

    QTemporaryDir m_dir;

    // The pagoPA receipt with its QR code, as a 300 dpi scan.
    QImage codedReceiptScan(const billfixtures::CodedReceipt &r) {
        const QString png = m_dir.filePath(QStringLiteral("qr.png"));
        QString failure = codefixtures::drawSymbol(
            codefixtures::Symbol::Qr, codefixtures::pagoPaPayload(r.notice, r.creditor, r.cents),
            png);
        QImage page;
        if (failure.isEmpty())
            failure = billfixtures::scanWithCode(r, png, page);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return page;
    }

private slots:
    void cleanup() { destroyWindowSet(); }

    // A receipt that also carries the notice's payment code: the code's values and the page's
    // are one offer (the code's amount, notice code and account; the page's payment date,
    // stamp, office, creditor and reason), and Pagato waits for its own "Sì".
    void receiptWithCode_data() {
        QTest::addColumn<bool>("paid");
        QTest::newRow("ticked") << true;
        QTest::newRow("left unticked") << false;
    }
    void receiptWithCode() {
        QFETCH(bool, paid);
        const billfixtures::CodedReceipt receipt = billfixtures::codedReceipt();
        const QImage photo = codedReceiptScan(receipt);
        QVERIFY(!photo.isNull());
        TfrmBolletta *ed = showEditorForClicks();
        QVERIFY(ed);
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {true, paid};
        QSignalSpy done(ed, &TfrmBolletta::codeScanFinished);
        ed->imgFoto->setImage(photo);
        ed->scanPictureForCode(ed->imgFoto->image());
        QVERIFY(done.wait(240000));
        QCOMPARE(seams.messages.size(), 2);
        QCOMPARE(seams.messages[0].text,
                 QStringLiteral("Dalla pagina: importo 98,50, intestatario Comune di Portoverde, "
                                "conto PagoPA, causale Trasporto scolastico 2027, codice cliente "
                                "%1, pagata il 22/02/2027, timbro 7730118842, ufficio Tabaccheria "
                                "Il Faro.\r\n\r\nCompilare le caselle vuote?")
                     .arg(receipt.notice));
        for (auto it = receipt.bill.expected.cbegin(); it != receipt.bill.expected.cend(); ++it)
            QCOMPARE(ed->fieldBox(it.key())->text(), it.value());
        QCOMPARE(seams.messages[1].text, reading::paidQuestion(QStringLiteral("22/02/2027")));
        QCOMPARE(ed->chkPagato->isChecked(), paid);
    }

    // The same receipt as a PDF without text: the code read from the file and the page's
    // words by OCR make one card.
    void receiptWithCodeAsPdf() {
        const billfixtures::CodedReceipt receipt = billfixtures::codedReceipt();
        const QString pdf = m_dir.filePath(QStringLiteral("ricevuta.pdf"));
        const QString failure = codefixtures::pdfOfPicture(codedReceiptScan(receipt), pdf);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const reading::BillReading r = reading::readBill(pdf);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.cards.size(), 1);
        for (auto it = receipt.bill.expected.cbegin(); it != receipt.bill.expected.cend(); ++it)
            QCOMPARE(r.cards.first().card[it.key()], it.value());
        QCOMPARE(r.cards.first().sources.value(int(Field::Importo)).how, QStringLiteral("qr"));
        QCOMPARE(r.cards.first().sources.value(int(Field::Timbro)).how, QStringLiteral("ocr"));
    }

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
