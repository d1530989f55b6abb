// Payment codes: the payload rules, reading codes drawn by zint from pictures that ImageMagick
// spoiled as a camera would, from a PDF page, and the command line's scan.
#include "CodeFixtures.h"
#include "TestSupport.h"

#include "scan/CodeReader.h"
#include "scan/PaymentCode.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using codefixtures::Symbol;
using scan::CodeKind;
using scan::PaymentCode;

// Lets a Symbol travel in QTest's data tables, where addColumn, addRow and QFETCH hold each cell
// as a typed value. The macro specialises a Qt template, so it has to stand outside any namespace,
// after the using line that brings the name in.
Q_DECLARE_METATYPE(Symbol)

namespace {

// The sixteen digits get their two check digits here: 3010000000001234 modulo 93 is 68, so the
// notice is 301000000000123468. Rows further down spell that number, or the wrong one ending in
// 69, as literals; another base number here means changing them too.
const QString kNotice = codefixtures::noticeNumber(QStringLiteral("3010000000001234"));
const QString kCreditor = QStringLiteral("01199250158");
const QString kAccount = QStringLiteral("000012345678");

// Builds the text that is drawn into each symbol. All three carry the same notice and the same
// 123450 cents, but the postal payloads pad the amount to ten digits, while the QR code takes it
// without leading zeros. A change to a value here needs the same change in expectedOf.
QString payloadOf(Symbol s) {
    switch (s) {
    case Symbol::Qr:
        return codefixtures::pagoPaPayload(kNotice, kCreditor, QStringLiteral("123450"));
    case Symbol::DataMatrix:
        return codefixtures::dataMatrixPayload(kNotice, kAccount, QStringLiteral("0000123450"),
                                               kCreditor, QStringLiteral("RSSMRA80A01H501U"),
                                               QStringLiteral("MARIO ROSSI"),
                                               QStringLiteral("TARI 2026 RATA UNICA"));
    case Symbol::Code128:
        return codefixtures::code128Payload(kNotice, kAccount, QStringLiteral("0000123450"));
    }
    // Reached only by a value outside the listed symbols. The switch has no default, so that a
    // compiler which checks enum switches can point at a symbol added later and left out here.
    return {};
}

// What each symbol must give back, every field.
PaymentCode expectedOf(Symbol s) {
    // Fields that a symbol does not carry keep their defaults and are compared as well: a QR code
    // must give no account, a Code 128 no creditor or payer. The page also stays at its default,
    // which is what a picture file gives; the PDF test sets it by itself.
    PaymentCode c;
    c.notice = kNotice;
    c.amountCents = 123450;
    switch (s) {
    case Symbol::Qr:
        c.kind = CodeKind::PagoPaQr;
        c.creditor = kCreditor;
        break;
    case Symbol::DataMatrix:
        c.kind = CodeKind::PosteDataMatrix;
        c.account = kAccount;
        c.documentType = QStringLiteral("896");
        c.creditor = kCreditor;
        c.payerFiscalCode = QStringLiteral("RSSMRA80A01H501U");
        c.payerName = QStringLiteral("MARIO ROSSI");
        c.reason = QStringLiteral("TARI 2026 RATA UNICA");
        break;
    case Symbol::Code128:
        c.kind = CodeKind::PosteCode128;
        c.account = kAccount;
        c.documentType = QStringLiteral("896");
        break;
    }
    return c;
}

// The names do double duty as row labels and as file name stems: "qr" leads to qr-symbol.png,
// qr-rotated_90.jpg and qr.pdf. Several tests spell these stems again, in literals and in the
// choices from symbol to name, so a renamed entry must be renamed there too.
const QList<QPair<const char *, Symbol>> kSymbols = {
    {"qr", Symbol::Qr}, {"datamatrix", Symbol::DataMatrix}, {"code128", Symbol::Code128}};

// How each page is spoiled; every spoiled page is saved as JPEG at quality 40.
const QList<QPair<const char *, QStringList>> kSpoils = {
    {"clean png", {}},
    {"rotated 90", {"-rotate", "90"}},
    {"rotated 180", {"-rotate", "180"}},
    {"rotated 7", {"-rotate", "7"}},
    {"scaled down", {"-resize", "70%"}},
    {"blurred", {"-blur", "0x1"}},
    {"noisy", {"-seed", "7", "-attenuate", "0.5", "+noise", "Gaussian"}},
    {"all at once",
     {"-rotate", "7", "-resize", "90%", "-blur", "0x0.5", "-seed", "3", "-attenuate", "0.3",
      "+noise", "Gaussian"}},
};

} // namespace

// QTest runs initTestCase first and then the other private slots, calling each test once per row
// of its _data partner. The pictures in m_dir are shared by the tests and go away with the object.
// The path helpers stand outside the slots section, so QTest does not take them for tests.
class TestScan : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Writer and readers of a page agree on its name only through this function: "qr" with
    // "rotated 90" gives qr-rotated_90.jpg, and "qr" with "clean png" gives qr-clean_png.png. The
    // clean page is recognised by its label, so changing that label in kSpoils alone would turn it
    // into a JPEG.
    QString pagePath(const char *symbol, const char *spoil) const {
        const QString name = QString::fromLatin1(symbol) + QLatin1Char('-') +
                             QString::fromLatin1(spoil).replace(u' ', u'_');
        return m_dir.filePath(name + (qstrcmp(spoil, "clean png") == 0 ? ".png" : ".jpg"));
    }
    QString pdfPath(const char *symbol) const {
        return m_dir.filePath(QString::fromLatin1(symbol) + QStringLiteral(".pdf"));
    }

private slots:
    // Every fixture is made once for the whole program.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const auto &[name, symbol] : kSymbols) {
            const QString png = m_dir.filePath(QString::fromLatin1(name) + "-symbol.png");
            // The fixture helpers return an empty string when they succeed and the reason when
            // they do not. QVERIFY2 leaves the function at the first failure, and when
            // initTestCase fails QTest runs none of the tests, so they can count on the files
            // being there.
            QString failure = codefixtures::drawSymbol(symbol, payloadOf(symbol), png);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // Where the bills print them: the QR code and the Data Matrix towards the lower
            // right, the barcode along the bottom.
            const bool bar = symbol == Symbol::Code128;
            // Eight pages are made for each of the three symbols, 24 in all. Within a spoil the
            // order of the arguments matters, because ImageMagick applies settings such as -seed
            // and -attenuate to the operators after them. The fixed seeds make the noise the same
            // on every run.
            for (const auto &[spoilName, spoil] : kSpoils) {
                failure = codefixtures::placeOnPage(png, bar ? 300 : 900, bar ? 1500 : 1250, spoil,
                                                    pagePath(name, spoilName));
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
            // The PDF is built from the clean page, so this has to come after the loop that writes
            // it.
            failure =
                codefixtures::pdfOfPicture(QImage(pagePath(name, "clean png")), pdfPath(name));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
    }

    void readsEveryKindFromEverySpoiledPage_data() {
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<QString>("path");
        // Crosses each symbol with each spoil, which gives 24 rows such as "qr, rotated 90". Only
        // paths are put in the table; the pictures were written by initTestCase.
        for (const auto &[name, symbol] : kSymbols)
            for (const auto &[spoilName, spoil] : kSpoils)
                QTest::addRow("%s, %s", name, spoilName) << symbol << pagePath(name, spoilName);
    }
    void readsEveryKindFromEverySpoiledPage() {
        QFETCH(Symbol, symbol);
        QFETCH(QString, path);
        const scan::FileScan s = scan::readFile(path);
        QVERIFY(s.readable);
        // Exactly one code is wanted: a symbol found in more than one reading attempt must still
        // be given once. The check also guards the next line, since a failed QCOMPARE returns and
        // first() must not be called on an empty list.
        QCOMPARE(s.codes.size(), 1);
        QCOMPARE(s.codes.first(), expectedOf(symbol));
    }

    // The barcode of a page turned 7 degrees, made smaller and blurred, with camera noise of
    // its own on each: the noise of a few seeds left the barcode's thin grey bars unread.
    void readsTurnedBlurredNoisyBarcode_data() {
        QTest::addColumn<quint32>("seed");
        // Twelve rows that differ only in the seed, so a failing row names the noise that hid the
        // barcode and can be run again by itself.
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void readsTurnedBlurredNoisyBarcode() {
        QFETCH(quint32, seed);
        const QString page = m_dir.filePath(QStringLiteral("code128-turned.png"));
        const QString photo = m_dir.filePath(QStringLiteral("code128-turned-%1.jpg").arg(seed));
        QString failure;
        // The first row to run makes the turned page and the others use it again, so a single row
        // can also be run alone. It is kept as PNG, so that JPEG loss enters only with the noisy
        // photo and not twice.
        if (!QFileInfo::exists(page))
            failure = codefixtures::placeOnPage(
                m_dir.filePath(QStringLiteral("code128-symbol.png")), 300, 1500,
                {"-rotate", "7", "-resize", "90%", "-blur", "0x0.5"}, page);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Each seed writes a photo with its own number in the name. The strength stays the same,
        // so the rows differ in the pattern of the noise and in nothing else.
        failure = codefixtures::addNoise(page, 6.0, seed, photo);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const scan::FileScan s = scan::readFile(photo);
        QVERIFY(s.readable);
        QCOMPARE(s.codes.size(), 1);
        QCOMPARE(s.codes.first(), expectedOf(Symbol::Code128));
    }

    void readsEveryPageOfPdf_data() {
        QTest::addColumn<Symbol>("symbol");
        for (const auto &[name, symbol] : kSymbols)
            QTest::addRow("%s", name) << symbol;
    }
    void readsEveryPageOfPdf() {
        QFETCH(Symbol, symbol);
        // The row carries only the symbol, so the file stem is worked out again from it. It must
        // match the names in kSymbols, or pdfPath points at a file that was not made.
        const char *name = symbol == Symbol::Qr           ? "qr"
                           : symbol == Symbol::DataMatrix ? "datamatrix"
                                                          : "code128";
        const scan::FileScan s = scan::readFile(pdfPath(name));
        QVERIFY(s.readable);
        QCOMPARE(s.codes.size(), 1);
        PaymentCode expected = expectedOf(symbol);
        // The PDF has a single page, and pages are counted from 1. This is the only field in which
        // a code from a PDF differs from the same code read from a picture.
        expected.page = 1;
        QCOMPARE(s.codes.first(), expected);
    }

    // A phone photo of a whole page: the code is small in it (a QR code of 2.5 pixels a module
    // is lost in a photo read at half size; the postal Data Matrix, a quarter of a millimetre a
    // module, lies away from the photo's middle row and column, where zxing alone does not
    // look), the page turned, the camera's noise and JPEG.
    void readsSmallCodeOnPhotoOfPage_data() {
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("degrees");
        // The percentage scales the drawn symbol, and with it the pixels of a module: at 100 the
        // QR code has 4, so 62 gives 0.62 x 4 = 2.48, about 2.5. The Code 128 row needs 150 to
        // reach 3.
        QTest::newRow("qr, 2.5 pixels a module") << Symbol::Qr << 62 << QPoint(1500, 2050) << 4;
        QTest::newRow("qr, 4 pixels a module") << Symbol::Qr << 100 << QPoint(1450, 2000) << 4;
        QTest::newRow("datamatrix, 3 pixels a module")
            << Symbol::DataMatrix << 100 << QPoint(1500, 2050) << 4;
        // 94 degrees is a quarter turn plus the 4 degrees of tilt of the rows above, and 183 below
        // is half a turn plus 3. No row is thus square to the picture's edges. The upside-down row
        // also places the code near the page's upper left, which the half turn carries to the
        // opposite corner.
        QTest::newRow("datamatrix, page turned a quarter")
            << Symbol::DataMatrix << 100 << QPoint(1500, 2050) << 94;
        QTest::newRow("datamatrix, page upside down")
            << Symbol::DataMatrix << 100 << QPoint(200, 400) << 183;
        QTest::newRow("code128, 3 pixels a module")
            << Symbol::Code128 << 150 << QPoint(300, 2300) << 4;
    }
    void readsSmallCodeOnPhotoOfPage() {
        QFETCH(Symbol, symbol);
        QFETCH(int, percent);
        QFETCH(QPoint, at);
        QFETCH(int, degrees);
        // The row's label becomes the file name, as in "qr,_4_pixels_a_module.jpg", so each row
        // has a photo of its own and the one behind a failure can be told from the rest.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        const char *symbolName = symbol == Symbol::Qr           ? "qr"
                                 : symbol == Symbol::DataMatrix ? "datamatrix"
                                                                : "code128";
        const QString symbolPng = m_dir.filePath(QString::fromLatin1(symbolName) + "-symbol.png");
        const QString photo = m_dir.filePath(name + ".jpg");
        const QString failure =
            codefixtures::photoOfPage(symbolPng, percent, at.x(), at.y(), degrees, photo);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const scan::FileScan s = scan::readFile(photo);
        QVERIFY(s.readable);
        QCOMPARE(s.codes.size(), 1);
        QCOMPARE(s.codes.first(), expectedOf(symbol));
    }

    // A white square takes the place of the symbol and goes through the same page, turn and JPEG
    // as the real codes. The result must be a readable file with an empty list: finding no code is
    // not an error, unlike the files of the next test.
    void pictureWithoutCodeGivesNothing() {
        const QString blank = m_dir.filePath("blank.png");
        QImage white(8, 8, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(blank));
        const QString page = m_dir.filePath("page-without-code.jpg");
        const QString failure = codefixtures::placeOnPage(blank, 0, 0, {"-rotate", "7"}, page);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const scan::FileScan s = scan::readFile(page);
        QVERIFY(s.readable);
        QVERIFY(s.codes.isEmpty());
    }

    void unreadableFiles_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture\n");
        QTest::newRow("broken pdf") << QByteArray("%PDF-1.4\n1 0 obj garbage");
    }
    void unreadableFiles() {
        QFETCH(QByteArray, bytes);
        // Every row uses this one name, also the row with PDF bytes, and the message must be the
        // same for all. It gives the file name without its folder, which is why the expected text
        // can be a fixed string.
        const QString path = m_dir.filePath("broken.jpg");
        // Clears what an earlier row left behind; otherwise "missing" could meet an old file. The
        // result is not checked, because on the first row there is nothing to remove.
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            // The file lives only inside this block: its destructor flushes and closes it, so the
            // bytes are on disk before readFile opens the path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const scan::FileScan s = scan::readFile(path);
        QVERIFY(!s.readable);
        QCOMPARE(s.error,
                 QStringLiteral("il file broken.jpg non è un'immagine o un PDF leggibile"));
    }

    // The check digits of notice numbers beginning with 3: the first 16 digits modulo 93. The
    // first row is the notice number of a Poste Data Matrix from pagoPA's public examples.
    void noticeCheckDigits_data() {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("ok");
        QTest::newRow("pagoPA example") << "300715700000000032" << true;
        QTest::newRow("computed by hand") << "301000000000123468" << true;
        QTest::newRow("check off by one") << "301000000000123469" << false;
        // Exchanging the fourth and fifth digits of the example changes the remainder from 32 to
        // 29, so the old check digits no longer fit.
        QTest::newRow("digits swapped") << "300175700000000032" << false;
        // 3000000000000000 modulo 93 is 3, and the check is written with two digits, 03. Comparing
        // without the leading zero would refuse this notice.
        QTest::newRow("remainder below ten") << "300000000000000003" << true;
        // 99 can be no remainder of a division by 93, so this row passes only if the check is
        // skipped for a notice beginning with 0.
        QTest::newRow("aux digit 0 carries no check") << "001234567890123499" << true;
        QTest::newRow("17 digits") << "30071570000000003" << false;
        QTest::newRow("letter") << "30071570000000003A" << false;
    }
    void noticeCheckDigits() {
        QFETCH(QString, notice);
        QFETCH(bool, ok);
        QCOMPARE(scan::noticeCheckOk(notice), ok);
    }

    // Payloads that must offer nothing, and edge cases that must still parse.
    void payloads_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("valid");
        const QString dm = payloadOf(Symbol::DataMatrix);
        QTest::newRow("qr") << payloadOf(Symbol::Qr) << true;
        // A single digit is a whole amount: 1 means one cent. Together with the zero and
        // eleven-digit rows below, this marks the limits of one to ten digits and a value above
        // zero.
        QTest::newRow("qr, amount without leading zeros")
            << "PAGOPA|002|" + kNotice + "|01199250158|1" << true;
        QTest::newRow("qr, wrong prefix") << "PAGOPB|002|" + kNotice + "|01199250158|8540" << false;
        QTest::newRow("qr, version 001") << "PAGOPA|001|" + kNotice + "|01199250158|8540" << false;
        QTest::newRow("qr, 17-digit notice")
            << "PAGOPA|002|" + kNotice.left(17) + "|01199250158|8540" << false;
        QTest::newRow("qr, letters in the amount")
            << "PAGOPA|002|" + kNotice + "|01199250158|85A0" << false;
        QTest::newRow("qr, zero amount") << "PAGOPA|002|" + kNotice + "|01199250158|0000" << false;
        QTest::newRow("qr, amount of 11 digits")
            << "PAGOPA|002|" + kNotice + "|01199250158|12345678901" << false;
        QTest::newRow("qr, wrong check number")
            << "PAGOPA|002|301000000000123469|01199250158|8540" << false;
        QTest::newRow("qr, 10-digit creditor")
            << "PAGOPA|002|" + kNotice + "|0119925015|8540" << false;
        QTest::newRow("qr, sixth part") << payloadOf(Symbol::Qr) + "|1" << false;
        QTest::newRow("datamatrix") << dm << true;
        // The reason, "TARI 2026 RATA UNICA", is 20 characters long, so the cut falls right after
        // its last letter and drops only the padding. A reader that strips trailing blanks must
        // not cost the user the code.
        QTest::newRow("datamatrix without trailing blanks")
            << dm.left(dm.indexOf("TARI") + 20) << true;
        QTest::newRow("datamatrix cut before the creditor") << dm.left(70) << false;
        // mid(13) drops the 13 characters of the original prefix and puts one of equal length in
        // their place, so every later field stays where it was and only the prefix is wrong.
        QTest::newRow("datamatrix, wrong prefix") << "codfase=NBPB;" + dm.mid(13) << false;
        QTest::newRow("datamatrix, longer than 256") << dm + "XYZ" << false;
        // replace changes its string, hence the copy of dm. The ten digits match the amount alone:
        // the account starts with 0000123456, which differs in the last digit.
        QTest::newRow("datamatrix, zero amount")
            << QString(dm).replace("0000123450", "0000000000") << false;
        // The letter replaces one digit and the length stays 12, so the row tests the content of
        // the account and not a shifted layout.
        QTest::newRow("datamatrix, letter in the account")
            << QString(dm).replace("000012345678", "0000123456X8") << false;
        QTest::newRow("datamatrix, wrong check number")
            << QString(dm).replace(kNotice, "301000000000123469") << false;
        QTest::newRow("code128") << payloadOf(Symbol::Code128) << true;
        QTest::newRow("code128, 49 digits") << payloadOf(Symbol::Code128).left(49) << false;
        QTest::newRow("code128, wrong length marker")
            << "17" + payloadOf(Symbol::Code128).mid(2) << false;
        QTest::newRow("code128, zero amount")
            << codefixtures::code128Payload(kNotice, kAccount, "0000000000") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plain text") << "hello" << false;
    }
    void payloads() {
        QFETCH(QString, payload);
        QFETCH(bool, valid);
        QCOMPARE(scan::parsePayload(payload).has_value(), valid);
    }

    // A payload of a known kind that fails a check is told apart from one that is no payment
    // code at all, with the reason the user reads.
    void refusals_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("told"); // empty: not a payment code, nothing to tell
        const QString dm = payloadOf(Symbol::DataMatrix);
        const QString qr = QStringLiteral("codice pagoPA letto ma non valido: ");
        const QString matrix =
            QStringLiteral("codice Data Matrix del bollettino postale letto ma non valido: ");
        const QString bar =
            QStringLiteral("codice a barre del bollettino postale letto ma non valido: ");
        QTest::newRow("qr, wrong check number")
            << "PAGOPA|002|301000000000123469|01199250158|8540" << qr + "cifre di controllo errate";
        QTest::newRow("qr, version 001") << "PAGOPA|001|" + kNotice + "|01199250158|8540"
                                         << qr + "versione 001 non riconosciuta";
        // A notice cut to 17 digits has no valid check digits either. The expected reason is the
        // length, so the length has to be judged before the check digits.
        QTest::newRow("qr, 17-digit notice")
            << "PAGOPA|002|" + kNotice.left(17) + "|01199250158|8540"
            << qr + "il numero avviso non ha 18 cifre";
        QTest::newRow("qr, zero amount")
            << "PAGOPA|002|" + kNotice + "|01199250158|0000" << qr + "importo non valido";
        QTest::newRow("qr, 10-digit creditor")
            << "PAGOPA|002|" + kNotice + "|0119925015|8540"
            << qr + "il codice fiscale dell'ente creditore non ha 11 cifre";
        QTest::newRow("qr, sixth part")
            << payloadOf(Symbol::Qr) + "|1" << qr + "non ha i cinque campi previsti";
        QTest::newRow("datamatrix, wrong check number")
            << QString(dm).replace(kNotice, "301000000000123469")
            << matrix + "cifre di controllo errate";
        QTest::newRow("datamatrix, letter in the account")
            << QString(dm).replace("000012345678", "0000123456X8")
            << matrix + "il conto corrente non ha 12 cifre";
        QTest::newRow("code128, zero amount")
            << codefixtures::code128Payload(kNotice, kAccount, "0000000000")
            << bar + "importo non valido";
        QTest::newRow("code128, wrong check number")
            << codefixtures::code128Payload("301000000000123469", kAccount, "0000123450")
            << bar + "cifre di controllo errate";
        QTest::newRow("qr, wrong prefix") << "PAGOPB|002|" + kNotice + "|01199250158|8540"
                                          << "";
        QTest::newRow("datamatrix, wrong prefix") << "codfase=NBPB;" + dm.mid(13) << "";
        // Fifty digits that begin with 18, like the postal barcode, but lack the rest of its
        // layout. Length and first marker alone must not make it a refused payment code, or
        // unrelated barcodes would trouble the user.
        QTest::newRow("another 50-digit barcode") << "18" + QString(48, u'7') << "";
        QTest::newRow("plain text") << "hello"
                                    << "";
        QTest::newRow("valid qr") << payloadOf(Symbol::Qr) << "";
    }
    void refusals() {
        QFETCH(QString, payload);
        QFETCH(QString, told);
        std::optional<scan::RefusedCode> why;
        const auto code = scan::parsePayload(payload, &why);
        // The reason is set only for a refused payment code. It stays empty both for a valid code
        // and for text of another kind, so callers have to look at the returned code to tell those
        // two apart.
        QCOMPARE(why.has_value(), !told.isEmpty());
        if (why) {
            QVERIFY(!code);
            QCOMPARE(scan::refusalText(*why), told);
        }
    }

    // A pagoPA code names no postal account: the account box gets "PagoPA", so that the card
    // it fills can be saved.
    void pagoPaFillsTheAccount() {
        const auto values = scan::cardValues(expectedOf(Symbol::Qr));
        QCOMPARE(values.first(), qMakePair(Field::Conto, QStringLiteral("PagoPA")));
        // The question shown before filling must name the same value that is filled in. The line
        // end is part of the match, so nothing may follow "PagoPA" on that line.
        QVERIFY(scan::fillQuestion(expectedOf(Symbol::Qr))
                    .contains(QStringLiteral("Conto corrente n.: PagoPA\r\n")));
        // A postal code keeps its account.
        QCOMPARE(scan::cardValues(expectedOf(Symbol::Code128)).first(),
                 qMakePair(Field::Conto, kAccount));
    }

    // What a code fills, each value within its box.
    void cardValuesFitTheBoxes() {
        PaymentCode c = expectedOf(Symbol::DataMatrix);
        // The largest amount of ten digits, 9999999999 cents, comes out as 99999999,99 and must
        // still fit its box. The LL suffix shows that the value does not fit in 32 bits.
        c.amountCents = 9999999999LL;
        c.reason = QString(300, u'x');
        const auto values = scan::cardValues(c);
        QCOMPARE(values.size(), 5);
        for (const auto &[field, value] : values)
            QVERIFY(value.size() <= fieldSpec(field).capacity);
        QCOMPARE(values.at(1), qMakePair(Field::Importo, QStringLiteral("99999999,99")));
        // The 300 letters are cut to exactly the capacity of the box, not refused and not
        // shortened further. The positions used here also fix the order: account, amount, reason.
        QCOMPARE(values.at(2).second.size(), fieldSpec(Field::Causale).capacity);
        QCOMPARE(scan::amountText(123450), QStringLiteral("1234,50"));
        // Amounts below one euro keep the zero before the comma and two digits after it: 5 is 0,05
        // and not 0,5.
        QCOMPARE(scan::amountText(5), QStringLiteral("0,05"));
    }

    // cartuvia-cli scan: one line per field, --json one object per code, exit 0/1/2.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("qr") << QStringList{pagePath("qr", "rotated 90")} << 0
                            << pagePath("qr", "rotated 90") +
                                   ": codice QR pagoPA\n"
                                   "  Numero avviso / codice cliente: 301000000000123468\n"
                                   "  Importo: 1234,50\n"
                                   "  Codice fiscale ente creditore: 01199250158\n"
                            << "";
        // The expected text is compared byte by byte. Its keys are in alphabetical order, as
        // QJsonObject keeps them, and fields the barcode does not carry, such as the creditor, are
        // left out. The page appears here because the file is a PDF.
        QTest::newRow("pdf, json")
            << QStringList{"--json", pdfPath("code128")} << 0
            << QStringLiteral("{\"account\":\"000012345678\",\"amount\":\"1234,50\","
                              "\"amountCents\":123450,\"documentType\":\"896\",\"file\":\"%1\","
                              "\"kind\":\"poste-code128\",\"notice\":\"301000000000123468\","
                              "\"page\":1}\n")
                   .arg(pdfPath("code128"))
            << "";
        // The added "x" names a file that does not exist, so this is the unreadable case with
        // status 2. A readable picture in which no code is found ends with 1 instead.
        QTest::newRow("no code") << QStringList{m_dir.filePath("qr-symbol.png") + "x"} << 2 << ""
                                 << "cartuvia-cli scan: il file qr-symbol.pngx non è "
                                    "un'immagine o un PDF leggibile\n";
        QTest::newRow("no arguments") << QStringList{} << 2 << ""
                                      << "cartuvia-cli scan: manca l'argomento FILE... "
                                         "(cartuvia-cli scan --help per l'aiuto)\n";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QProcess p;
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), QStringList{"scan"} + args);
        QVERIFY(p.waitForFinished(60000));
        // Standard error is compared first, so that a failed run shows its message before the bare
        // difference in status. Rows that expect "" also fail on any stray warning the program
        // prints.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), error);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), output);
        QCOMPARE(p.exitCode(), status);
    }

    // A code read but refused is told on standard error, page by page, with the reason; the
    // valid codes of the same run are still written and the status says whether any was.
    void commandLineTellsRefusedCodes() {
        const QString png = m_dir.filePath("bad-qr-symbol.png");
        // The symbol itself is drawn properly and can be decoded; only its notice is wrong, ending
        // in 69 where the remainder is 68. The refusal therefore comes from the payload rules and
        // not from the reading of the picture.
        QString failure = codefixtures::drawSymbol(
            Symbol::Qr, "PAGOPA|002|301000000000123469|01199250158|8540", png);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString page = m_dir.filePath("bad-qr.png");
        failure = codefixtures::placeOnPage(png, 900, 1250, {}, page);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString pdf = m_dir.filePath("bad-qr.pdf");
        failure = codefixtures::pdfOfPicture(QImage(page), pdf);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QProcess p;
        // One run gets the same page as a picture and as a PDF: both refusals must be told, in the
        // order of the arguments, and only the PDF's line names the page.
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), {"scan", page, pdf});
        QVERIFY(p.waitForFinished(60000));
        const QString told = "codice pagoPA letto ma non valido: cifre di controllo errate\n";
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 "cartuvia-cli scan: " + page + ": " + told + "cartuvia-cli scan: " + pdf +
                     ", pagina 1: " + told);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.exitCode(), 1); // no valid code

        // The same QProcess can be started again because the first run has finished and its output
        // was read. One refused and one valid code give status 0, even though standard error is
        // not empty.
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), {"scan", page, pagePath("qr", "clean png")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 "cartuvia-cli scan: " + page + ": " + told);
        QVERIFY(p.readAllStandardOutput().contains("codice QR pagoPA"));
        QCOMPARE(p.exitCode(), 0);
    }

    // An empty but readable picture: nothing on standard output and status 1, which lets a script
    // tell "no code" from the 2 of an unreadable file.
    void commandLineFindsNothing() {
        const QString blank = m_dir.filePath("blank-page.png");
        QImage white(200, 300, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(blank));
        QProcess p;
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), {"scan", blank});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.exitCode(), 1);
    }
};

// Supplies main, which creates the Qt application object and runs the slots of TestScan. Since the
// class with Q_OBJECT is defined in a .cpp, the moc output must be included after it, or its
// meta-object code would be missing at link time.
QTEST_MAIN(TestScan)
#include "tst_scan.moc"
