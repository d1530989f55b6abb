// The editor reads the payment code of a photo (loaded from disk or imported from the webcam)
// or of a document attached to the card, off its own thread, and offers to fill the empty
// boxes. Pictures are drawn by zint and laid on an A4 page by ImageMagick.
#include "Click.h"
#include "CodeFixtures.h"
#include "TestSupport.h"

#include "editor/TfrmBolletta.h"
#include "media/Attachments.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "scan/CodeReader.h"
#include "scan/PaymentCode.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using codefixtures::Symbol;

namespace {

// Sixteen digits go in, and initTestCase later alters index 17 to spoil the check digits, so the
// finished number has to be at least eighteen characters long.
const QString kNotice = codefixtures::noticeNumber(QStringLiteral("3020000000004567"));
const QString kCreditor = QStringLiteral("80015010723");
const QString kAccount = QStringLiteral("000098765432");

} // namespace

// initTestCase draws the pictures once, and each test then gets a fresh editor from init. A test
// queues its answers in SeamDoubles, presses a real button of the editor, waits for
// codeScanFinished, and then looks at the messages recorded and the text of the boxes.
class TestEditorScan : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths written once by initTestCase and shared by the tests, which read these files and must
    // not change them.
    QString m_qrPage, m_matrixPage, m_plainPage, m_badPage, m_matrixPdf;
    // Taken from the window set by init for each test, and not to be used once cleanup has called
    // destroyWindowSet.
    TfrmBolletta *ed = nullptr;

    // Draws the symbol as a PNG, then lays it on a page turned by three degrees, so the reader has
    // to find a slightly tilted code within a larger picture. The name keeps the files of one page
    // apart from those of the next in the shared folder.
    QString page(Symbol symbol, const QString &payload, const QString &name) {
        const QString png = m_dir.filePath(name + "-symbol.png");
        const QString out = m_dir.filePath(name + ".jpg");
        QString failure = codefixtures::drawSymbol(symbol, payload, png);
        // The second step runs only if the first succeeded, so the message of a failed drawing is
        // not replaced by a later one.
        if (failure.isEmpty())
            failure = codefixtures::placeOnPage(png, 800, 1250, {"-rotate", "3"}, out);
        // QVERIFY cannot be used here, because it expands to a plain return and this method
        // returns a path. qFatal ends the whole program instead, as no test makes sense without
        // its picture.
        if (!failure.isEmpty())
            qFatal("%s", qPrintable(failure));
        return out;
    }

    // Clicks "Carica foto", answers the file dialog with path, and waits for the reading.
    void loadPhoto(SeamDoubles &seams, const QString &path) {
        // The spy exists before the click, so a signal sent while the click is still being handled
        // is counted too.
        QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
        seams.fileDialogAnswers << path;
        QVERIFY(clickOn(ed->btnCaricaFoto));
        // wait() only notices a signal that comes after it is called, hence the look at the spy
        // first. When a QVERIFY fails here it leaves this helper only; the calling test goes on
        // with the failure recorded.
        QVERIFY(!finished.isEmpty() || finished.wait(20000));
    }

    // The text of the boxes in the order of Field, from 0 up to Timbro, so that int(Field::X) is
    // the index of a box in the list. A field added after Timbro would not be covered.
    QStringList boxes() const {
        QStringList all;
        for (int f = 0; f <= int(Field::Timbro); ++f)
            all << ed->fieldBox(Field(f))->text();
        return all;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_qrPage =
            page(Symbol::Qr,
                 codefixtures::pagoPaPayload(kNotice, kCreditor, QStringLiteral("8540")), "qr");
        // The amount is ten digits of cents, zero filled: 0000123450 is shown as 1234,50. The
        // longer payload also carries the account, the payer and the reason, which the pagoPA one
        // does not give.
        m_matrixPage = page(Symbol::DataMatrix,
                            codefixtures::dataMatrixPayload(
                                kNotice, kAccount, QStringLiteral("0000123450"), kCreditor,
                                QStringLiteral("VRDLGU75B12F205X"), QStringLiteral("LUIGI VERDI"),
                                QStringLiteral("CANONE IDRICO 2026")),
                            "matrix");
        // Wrong check digits: the code decodes, but is refused.
        QString bad = kNotice;
        // Adds one to the last digit, and 9 wraps to 0 because the character after '9' is not a
        // digit. The number keeps its length and stays numeric, so only the check digits can be at
        // fault.
        bad[17] = bad[17] == u'9' ? u'0' : QChar(bad[17].unicode() + 1);
        m_badPage = page(
            Symbol::Qr, codefixtures::pagoPaPayload(bad, kCreditor, QStringLiteral("8540")), "bad");
        m_plainPage = m_dir.filePath("plain.jpg");
        const QString blank = m_dir.filePath("blank.png");
        // A small white square goes through the same page step as the symbols, which gives a photo
        // of the same kind with no code on it.
        QImage white(10, 10, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(blank));
        QString failure = codefixtures::placeOnPage(blank, 0, 0, {}, m_plainPage);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_matrixPdf = m_dir.filePath("bolletta.pdf");
        // The PDF is made from the finished Data Matrix page, so the attachment test expects the
        // same data as the photo tests.
        failure = codefixtures::pdfOfPicture(QImage(m_matrixPage), m_matrixPdf);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void init() {
        createWindowSet();
        ed = windowSet().frmBolletta;
        // The offscreen screen is smaller than the editor: unmaximised at its designed size,
        // the whole button column is on screen.
        ed->setWindowState(Qt::WindowNoState);
        ed->show();
        ed->setGeometry(0, 0, 1016, 713);
        QVERIFY(QTest::qWaitForWindowExposed(ed));
    }
    void cleanup() {
        // A test that stopped early may leave a reading under way. It is given time to end before
        // the windows are destroyed under it; the result of wait() does not matter here.
        if (ed->isScanningForCode()) {
            QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
            finished.wait(20000);
        }
        destroyWindowSet();
    }

    // The question lists what was read, and "Sì" fills an empty card; nothing is stored.
    void photoWithCodeFillsEmptyCard_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("question");
        // An empty string in this list means that the code says nothing about the box, which must
        // then keep the text it had.
        QTest::addColumn<QStringList>("filled"); // Conto, Importo, Causale, Esecutore, CodCliente
        // The payload says 8540 cents, shown as 85,40. This code carries no reason and no payer,
        // so the question has no lines for them and their two entries are empty.
        QTest::newRow("pagoPA QR code")
            << 0
            << QStringLiteral("È stato letto un codice QR pagoPA con questi dati:\r\n\r\n"
                              "Conto corrente n.: PagoPA\r\n"
                              "Importo: \u20ac 85,40\r\n"
                              "Codice Cliente (numero avviso): %1\r\n"
                              "Codice fiscale dell'ente creditore: 80015010723\r\n\r\n"
                              "Si vogliono riportare questi dati nei campi vuoti della scheda?")
                   .arg(kNotice)
            << QStringList{"PagoPA", "85,40", "", "", kNotice};
        // The code also holds the payer's tax code, which the question does not list. The amount
        // is shown without a thousands separator.
        QTest::newRow("postal Data Matrix")
            << 1
            << QStringLiteral("È stato letto un codice Data Matrix del bollettino postale con "
                              "questi dati:\r\n\r\n"
                              "Conto corrente n.: 000098765432\r\n"
                              "Importo: \u20ac 1234,50\r\n"
                              "Causale: CANONE IDRICO 2026\r\n"
                              "Esecutore: LUIGI VERDI\r\n"
                              "Codice Cliente (numero avviso): %1\r\n"
                              "Codice fiscale dell'ente creditore: 80015010723\r\n\r\n"
                              "Si vogliono riportare questi dati nei campi vuoti della scheda?")
                   .arg(kNotice)
            << QStringList{kAccount, "1234,50", "CANONE IDRICO 2026", "LUIGI VERDI", kNotice};
    }
    void photoWithCodeFillsEmptyCard() {
        QFETCH(int, which);
        QFETCH(QString, question);
        QFETCH(QStringList, filled);
        TempProgramFolder folder;
        SeamDoubles seams;
        // Starts from the boxes as they are and replaces only those the code should fill, so the
        // comparison at the end also catches a box changed by mistake.
        QStringList expected = boxes();
        QCOMPARE(expected.at(1), QStringLiteral("0,00"));

        // No answer is queued in confirmAnswers, so the doubles give their default one, which is
        // the "Sì" this test needs.
        loadPhoto(seams, which == 0 ? m_qrPage : m_matrixPage);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Confirmation);
        QCOMPARE(seams.lastMessage(), question);

        // Must follow the order of the "filled" lists in the data rows, since the two are matched
        // by index.
        const Field order[] = {Field::Conto, Field::Importo, Field::Causale, Field::Esecutore,
                               Field::CodCliente};
        for (int i = 0; i < 5; ++i)
            if (!filled.at(i).isEmpty())
                expected[int(order[i])] = filled.at(i);
        QCOMPARE(boxes(), expected);
        // Filling the boxes must not save the card: no archive file appears and the position label
        // stays empty.
        QVERIFY(!QFile::exists(folder.file("Bollette.pro")));
        QCOMPARE(ed->lblPosizione->text(), QString());
    }

    void noLeavesEveryBox() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // One refusal is queued for the one question expected.
        seams.confirmAnswers << false;
        const QStringList before = boxes();
        loadPhoto(seams, m_matrixPage);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(boxes(), before);
    }

    // Boxes the user filled keep their text; a typed amount is not the empty "0,00".
    void filledBoxesAreNeverOverwritten() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // These three boxes compete with values in the Data Matrix code, while the reason and the
        // customer code stay empty. One reading thus shows both that typed text is kept and that
        // the gaps are still filled.
        ed->txtConto->setText(QStringLiteral("1234"));
        ed->txtImporto->setText(QStringLiteral("12,00"));
        ed->txtEsecutore->setText(QStringLiteral("Anna"));
        loadPhoto(seams, m_matrixPage);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(ed->txtConto->text(), QStringLiteral("1234"));
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("12,00"));
        QCOMPARE(ed->txtEsecutore->text(), QStringLiteral("Anna"));
        QCOMPARE(ed->txtCausale->text(), QStringLiteral("CANONE IDRICO 2026"));
        QCOMPARE(ed->txtCodCliente->text(), kNotice);
    }

    // No code: the photo is loaded and nothing is said. A code read but failing its checks is
    // told, with why, so that it is not taken for a code never seen; no box changes.
    void withoutValidCode_data() {
        QTest::addColumn<bool>("bad");
        QTest::newRow("no code") << false;
        QTest::newRow("wrong check digits") << true;
    }
    void withoutValidCode() {
        QFETCH(bool, bad);
        TempProgramFolder folder;
        SeamDoubles seams;
        const QStringList before = boxes();
        loadPhoto(seams, bad ? m_badPage : m_plainPage);
        if (bad) {
            QCOMPARE(seams.messages.size(), 1);
            QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
            // Only the start of the message is compared, so whatever follows the reason is free to
            // change. The whole text is printed when the check fails.
            QVERIFY2(seams.lastMessage().startsWith(QStringLiteral(
                         "codice pagoPA letto ma non valido: cifre di controllo errate")),
                     qPrintable(seams.lastMessage()));
        } else {
            QVERIFY(seams.messages.isEmpty());
        }
        QCOMPARE(boxes(), before);
        // The photo stays loaded in both cases, even when its code is refused. Comparing sizes is
        // enough to tell that the picture arrived.
        QCOMPARE(ed->imgFoto->image().size(), QImage(bad ? m_badPage : m_plainPage).size());
    }

    // After "Sì" on a pagoPA code the card saves: the account box, which the code cannot fill
    // with a postal account, says "PagoPA".
    void pagoPaCardSavesAfterYes() {
        TempProgramFolder folder;
        SeamDoubles seams;
        loadPhoto(seams, m_qrPage);
        QCOMPARE(ed->txtConto->text(), QStringLiteral("PagoPA"));
        // The code gave the account, the amount and the customer code; the other boxes are filled
        // by hand before saving.
        ed->txtIntestatario->setText(QStringLiteral("Comune"));
        ed->txtCausale->setText(QStringLiteral("TARI"));
        ed->txtEsecutore->setText(QStringLiteral("Anna"));
        ed->txtTipoBolletta->setText(QStringLiteral("Rifiuti"));
        ed->txtDataSca->setText(QStringLiteral("16/03/2026"));
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("La scheda corrente è stata inserita in archivio."));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
    }

    // The reading runs off the window's thread: the click returns at once with a busy cursor,
    // and a photo replaced before the reading ends gets no question.
    void readingDoesNotHoldTheWindow() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // loadPhoto is not used because it waits for the end of the reading, and the checks below
        // have to run while it is still going on.
        seams.fileDialogAnswers << m_qrPage;
        QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
        QVERIFY(clickOn(ed->btnCaricaFoto));
        QVERIFY(ed->isScanningForCode());
        // overrideCursor() is null when no override is set, so it is checked before its shape is
        // read.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(clickOn(ed->btnCancFoto)); // the photo goes before the code is offered
        // The signal comes even for a reading whose photo has gone. Waiting for it is what gives
        // the empty message list below its meaning: by then a question would have been asked.
        QVERIFY(finished.wait(20000));
        QVERIFY(!ed->isScanningForCode());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(seams.messages.isEmpty());
        QCOMPARE(ed->txtCodCliente->text(), QString());
    }

    void webcamImportOffersCode() {
        TempProgramFolder folder;
        SeamDoubles seams;
        const QImage frame(m_qrPage);
        // Takes the place of the modal loop: it gets the dialog the editor opens, works its
        // buttons and returns the result the editor would have received. Any other dialog is
        // rejected.
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmWebCam *>(d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            w->imgTarget->setImage(frame); // the captured frame
            clickOn(w->btnImportaFoto);
            return w->result();
        };
        QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
        QVERIFY(clickOn(ed->btnAcquisisciFoto));
        // The wait starts after the click has returned, so the signal must come later, once the
        // webcam dialog is closed.
        QVERIFY(finished.wait(20000));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("85,40"));
        QCOMPARE(ed->txtCodCliente->text(), kNotice);
    }

    // A PDF attached with "Applica e chiudi" is read; "Annulla" reads nothing.
    void attachedDocumentOffersCode_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Applica e chiudi") << true;
        QTest::newRow("Annulla") << false;
    }
    void attachedDocumentOffersCode() {
        QFETCH(bool, apply);
        TempProgramFolder folder;
        SeamDoubles seams;
        // Used by the browse button of the dialog, which the handler below presses.
        seams.fileDialogAnswers << m_matrixPdf;
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmAllegaCartella *>(d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            clickOn(w->btnSfoglia01);
            clickOn(apply ? w->btnApplica : w->btnAnnulla);
            return w->result();
        };
        QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
        QVERIFY(clickOn(ed->btnAllegati));
        // Holds for both rows: the document is in its place once it has been chosen, and "Annulla"
        // does not take it away again. Only the reading depends on how the dialog was closed.
        QVERIFY(QFile::exists(attachments::documentPath(QStringLiteral("bolletta.pdf"))));
        if (!apply) {
            QVERIFY(!ed->isScanningForCode());
            QVERIFY(seams.messages.isEmpty());
            QCOMPARE(ed->txtCausale->text(), QString());
            return;
        }
        // Allows ten seconds more than the photo tests do.
        QVERIFY(finished.wait(30000));
        QCOMPARE(seams.messages.size(), 1);
        QVERIFY(seams.lastMessage().contains(QStringLiteral("Data Matrix")));
        QCOMPARE(ed->txtCausale->text(), QStringLiteral("CANONE IDRICO 2026"));
        QCOMPARE(ed->lblFile01->text(), QStringLiteral("bolletta.pdf"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below, after the class.
QTEST_MAIN(TestEditorScan)
#include "tst_editor_scan.moc"
