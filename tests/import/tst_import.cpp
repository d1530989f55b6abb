/*
 * Checks the import of electronic invoices from the raw file to the stored card. The fixtures
 * build an invoice as plain, signed, base64 or zipped bytes, put() writes them to a temporary
 * folder, planOf() turns the files into planned cards, and the tests compare the state, fields and
 * position of those cards. Storing is a separate step that takes a plan, and other tests go
 * through the command line to check its output and exit status. planOf() is given no folder, so
 * the tests that call it first create a TempProgramFolder, whose archive the plan is checked
 * against. The signed inputs share one signer, made before the first test runs.
 */
#include "CliRun.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "import/Importer.h"
#include "import/XmlTree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using fixtures::Body;
using fixtures::Invoice;
using fixtures::Payment;
using fixtures::Wrapping;
using Checks = QList<QPair<Field, QString>>;

// addColumn and QFETCH find a column's type through its metatype, so these types are declared
// here, at global scope and ahead of the first table that uses them.
Q_DECLARE_METATYPE(fixtures::Invoice)
Q_DECLARE_METATYPE(QList<TScheda>)

namespace {

// Writes bytes to a file of the folder and gives its path.
QString put(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    // An existing file of that name is overwritten. A failure ends the whole run through qFatal,
    // so callers can use the path without a check. The file is flushed and closed when f goes out
    // of scope, before the caller passes the path on.
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Plans an import of the files without storing anything. No folder is passed in: the caller must
// already have a TempProgramFolder alive, or the plan would look for known cards somewhere else.
// An empty tipo stands for a run without --tipo.
einvoice::Plan planOf(const QStringList &files, const QString &tipo = QString()) {
    einvoice::Options o;
    o.tipo = tipo;
    return einvoice::plan(files, o);
}

// The states as the words shown to the user, one for each line in plan order, so that a single
// comparison checks the number of cards, their order and their states.
QStringList states(const einvoice::Plan &plan) {
    QStringList out;
    for (const auto &l : plan.lines)
        out << einvoice::stateName(l.state);
    return out;
}

// The default invoice with its causale replaced. A fresh Invoice already has one body, so
// bodies[0] can be used without adding one.
Invoice withCausale(const QString &causale) {
    Invoice inv;
    inv.bodies[0].causali = {causale};
    return inv;
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so this tells them
// apart only when the expected content is not empty.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below folder with its bytes, to see that nothing was written anywhere.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    // The map is keyed by path, so comparing two snapshots finds files added, removed or renamed
    // as well as changed bytes. Hidden files are listed too, which catches a temporary file left
    // under a dotted name. Empty folders do not appear.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out.insert(f, readAll(f));
    }
    return out;
}

} // namespace

// Qt Test runs initTestCase() first, then each private slot as a test. A slot ending in _data is
// not a test itself: it fills the rows for the slot of the same name, which then runs once for
// each row. Temporary folders are made inside the test functions, so no card stored for one row is
// seen by the next. Only the signer is shared.
class TestImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_signer;

private slots:
    // A failure here makes Qt Test skip the other tests, so a missing openssl is reported once,
    // with its remedy, and not as a string of unreadable signatures.
    void initTestCase() {
        fixtures::makeSigner(m_signer.path());
        QVERIFY2(QFile::exists(m_signer.filePath(QStringLiteral("cert.pem"))),
                 "openssl made no signer: install it with scripts/deps");
    }

    // Each row of the mapping: an invoice and the fields its one card must hold.
    void mapping_data() {
        // The rows start from copies of one base invoice and change only what they test. A row
        // lists just the fields it is about; the first one covers the ordinary result, including
        // fields that must stay empty.
        QTest::addColumn<Invoice>("invoice");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<Checks>("checks");

        Invoice base;
        // The IBAN is written in groups here and expected without blanks in Conto.
        base.bodies[0].payments[0][0].iban = QStringLiteral("IT60 X054 2811 1010 0000 0123 456");
        base.bodies[0].lines[0].description = QStringLiteral("Servizio idrico integrato");
        QTest::newRow("the usual bill")
            << base << QString()
            << Checks{{Field::Conto, "IT60X0542811101000000123456"},
                      {Field::Importo, "87,40"},
                      {Field::Intestatario, "Acquedotto Comunale S.p.A."},
                      {Field::Causale, "Fattura FT-1 del 20/02/2024"},
                      {Field::Esecutore, "Mario Rossi"},
                      {Field::TipoBolletta, "Acqua"},
                      {Field::Fattura, "FT-1"},
                      {Field::DataFat, "20/02/2024"},
                      {Field::DataSca, "15/03/2024"},
                      {Field::Preavviso, "0"},
                      {Field::Pagato, "No"},
                      {Field::DataPag, ""},
                      {Field::CodMigrazione, ""}};

        // With no IBAN, Conto is filled from the code of the payment method: MP18 becomes the
        // words for a postal payment slip.
        Invoice postal = base;
        postal.bodies[0].payments[0][0].iban.clear();
        postal.bodies[0].payments[0][0].mode = QStringLiteral("MP18");
        QTest::newRow("way of payment without IBAN")
            << postal << QString() << Checks{{Field::Conto, "bollettino di c/c postale"}};

        // MP23 becomes PagoPA in Conto, and the payment's own code goes to CodCliente, since the
        // notice number is what identifies the payment.
        Invoice pagopa = base;
        pagopa.bodies[0].payments[0][0].iban.clear();
        pagopa.bodies[0].payments[0][0].mode = QStringLiteral("MP23");
        pagopa.bodies[0].payments[0][0].code = QStringLiteral("301000000012345678");
        QTest::newRow("pagoPA notice code")
            << pagopa << QString()
            << Checks{{Field::Conto, "PagoPA"}, {Field::CodCliente, "301000000012345678"}};

        // A beneficiary named in the payment takes the place of the supplier as the holder,
        // although the supplier is still in the invoice.
        Invoice beneficiary = base;
        beneficiary.bodies[0].payments[0][0].beneficiary = QStringLiteral("Riscossioni Srl");
        QTest::newRow("beneficiary")
            << beneficiary << QString() << Checks{{Field::Intestatario, "Riscossioni Srl"}};

        // Both forms of a name are swapped at once: a supplier given by first name and surname,
        // joined by a blank, and a customer given by one company name.
        Invoice person = base;
        person.supplier.clear();
        person.supplierNome = QStringLiteral("Anna");
        person.supplierCognome = QStringLiteral("Bianchi");
        person.customerNome.clear();
        person.customerDenominazione = QStringLiteral("Condominio Via Po 3");
        QTest::newRow("supplier a person, customer a company")
            << person << QString()
            << Checks{{Field::Intestatario, "Anna Bianchi"},
                      {Field::Esecutore, "Condominio Via Po 3"}};

        Invoice causali = base;
        causali.bodies[0].causali = {QStringLiteral("Bolletta di marzo"),
                                     QStringLiteral("periodo febbraio")};
        causali.bodies[0].contract = QStringLiteral("CTR-42");
        QTest::newRow("causali joined, contract")
            << causali << QString()
            << Checks{{Field::Causale, "Bolletta di marzo periodo febbraio"},
                      {Field::CodContratto, "CTR-42"}};

        // Three candidates compete for CodPod: a PDR in the causale, a code of POD shape under
        // NOTE, and the code under POD. The one whose label says POD must win, although NOTE comes
        // before it in the list and the causale holds a valid PDR.
        Invoice codes = base;
        codes.bodies[0].causali = {QStringLiteral("Fornitura PDR 12345678901234")};
        codes.bodies[0].lines[0].managed = {
            {QStringLiteral("NOTE"), QStringLiteral("IT001E99999999")},
            {QStringLiteral("POD"), QStringLiteral("IT001E12345678A")},
            {QStringLiteral("COD.CLIENTE"), QStringLiteral("CL 778")}};
        QTest::newRow("POD named first, customer code")
            << codes << QString()
            << Checks{{Field::CodPod, "IT001E12345678A"}, {Field::CodCliente, "CL 778"}};

        // Here no labelled code exists, so free text decides: the code in the causale is taken
        // before the one in the line description.
        Invoice pdrInCausale = base;
        pdrInCausale.bodies[0].causali = {QStringLiteral("Fornitura PDR 12345678901234")};
        pdrInCausale.bodies[0].lines[0].description = QStringLiteral("Consumi IT001E87654321");
        QTest::newRow("PDR of the causale before the lines")
            << pdrInCausale << QString() << Checks{{Field::CodPod, "12345678901234"}};

        // The type is found from a word within the description, in either letter case: "Quota
        // fissa luce" and "Energia elettrica F1" both give Luce.
        const QList<QPair<QString, QString>> words = {{"Energia elettrica F1", "Luce"},
                                                      {"Quota fissa luce", "Luce"},
                                                      {"Gas naturale", "Gas"},
                                                      {"Canone fognatura", "Acqua"},
                                                      {"Telefonia fissa", "Telefono"},
                                                      {"Tassa rifiuti TARI", "Rifiuti"},
                                                      {"Spese condominiali", "Condominio"}};
        for (const auto &[description, tipo] : words) {
            Invoice w = base;
            w.bodies[0].lines[0].description = description;
            QTest::addRow("bill type from \"%s\"", qPrintable(description))
                << w << QString() << Checks{{Field::TipoBolletta, tipo}};
        }
        // "Servizio mensile" holds no word of a known type, so the value of --tipo is used as it
        // stands, even though it is not one of the types found from words.
        Invoice noWords = base;
        noWords.bodies[0].lines[0].description = QStringLiteral("Servizio mensile");
        QTest::newRow("--tipo where nothing tells")
            << noWords << QStringLiteral("Assicurazione")
            << Checks{{Field::TipoBolletta, "Assicurazione"}};

        // The XML writes amounts with a point and may leave out a decimal. The card gets a comma,
        // exactly two decimals and no thousands separator: 1234.5 becomes 1234,50.
        Invoice amount = base;
        amount.bodies[0].payments[0][0].amount = QStringLiteral("1234.5");
        QTest::newRow("amount as the box writes it")
            << amount << QString() << Checks{{Field::Importo, "1234,50"}};

        // Without payments there is still one card. Its amount comes from the document total,
        // 61.00, which differs from the usual 87,40 so that the source of the value is plain. The
        // due date stays empty because only a payment carries one.
        Invoice noPayment = base;
        noPayment.bodies[0].payments.clear();
        noPayment.bodies[0].total = QStringLiteral("61.00");
        QTest::newRow("body without payments: the document total")
            << noPayment << QString() << Checks{{Field::Importo, "61,00"}, {Field::DataSca, ""}};

        // The next source in line once payments and total are both gone: the amounts of the
        // summary, which give 87,40 again.
        Invoice noTotal = noPayment;
        noTotal.bodies[0].total.clear();
        QTest::newRow("body without payments nor total: the summary")
            << noTotal << QString() << Checks{{Field::Importo, "87,40"}};

        // The two texts make 200 + 1 + 200 = 401 characters with the joining blank. The room is
        // 250, so the first text and the blank leave 49 characters of the second. The cut comes
        // after the joining, not on each part.
        Invoice longText = base;
        longText.bodies[0].causali = {QString(200, u'a'), QString(200, u'b')};
        QTest::newRow("text cut to its room")
            << longText << QString()
            << Checks{{Field::Causale, QString(200, u'a') + u' ' + QString(49, u'b')}};
    }

    // The folder has no archive, so nothing is taken from earlier cards and the fields come from
    // the invoice and tipo alone. The number of lines is checked before lines[0] is read.
    void mapping() {
        QFETCH(Invoice, invoice);
        QFETCH(QString, tipo);
        QFETCH(Checks, checks);
        TempProgramFolder folder;
        QTemporaryDir dir;
        const auto plan = planOf({put(dir, "f.xml", fixtures::invoiceXml(invoice))}, tipo);
        QCOMPARE(plan.lines.size(), size_t(1));
        // The message names the field with its found and expected value, since one row may check a
        // dozen fields.
        for (const auto &[field, value] : checks)
            QVERIFY2(plan.lines[0].card[field] == value,
                     qPrintable(QStringLiteral("%1: \"%2\", expected \"%3\"")
                                    .arg(fieldSpec(field).name, plan.lines[0].card[field], value)));
    }

    // One card comes from each payment, and from a body without payments. The instalments are
    // counted through all the payment blocks of a body, so the three payments here, split two and
    // one, are numbered 1 to 3.
    void instalmentsAndBodies() {
        TempProgramFolder folder;
        QTemporaryDir dir;
        Invoice inv;
        inv.bodies[0].lines[0].description = QStringLiteral("Gas naturale");
        Payment p1, p2, p3;
        p1.due = "2024-01-31", p2.due = "2024-02-29", p3.due = "2024-03-31";
        p1.amount = "10.00", p2.amount = "20.00", p3.amount = "30.00";
        // The outer list holds the payment blocks and the inner lists their payments. p2 is the
        // second of three although its own block has only two.
        inv.bodies[0].payments = {{p1, p2}, {p3}};
        // The second body has no payments, so neither an account nor a due date can be found for
        // it: its card is incompleta and the missing fields are named. The bill type is set so
        // that it is not missing as well.
        Body second;
        second.number = QStringLiteral("FT-2");
        second.lines[0].description = QStringLiteral("Gas naturale");
        second.payments.clear();
        inv.bodies << second;
        const auto plan = planOf({put(dir, "f.xml", fixtures::invoiceXml(inv))});
        QCOMPARE(states(plan), QStringList({"nuova", "nuova", "nuova", "incompleta"}));
        QCOMPARE(plan.lines[1].card[Field::DataSca], QStringLiteral("29/02/2024"));
        QCOMPARE(plan.lines[1].card[Field::Importo], QStringLiteral("20,00"));
        QVERIFY(plan.lines[1].card[Field::Note].contains(u"rata 2 di 3"));
        QCOMPARE(plan.lines[3].card[Field::Fattura], QStringLiteral("FT-2"));
        QCOMPARE(einvoice::fieldNames(plan.lines[3].missing), QStringList({"Conto", "DataSca"}));
        // New cards are given the positions they would take in the archive, counted from 1 because
        // the folder is empty.
        QCOMPARE(plan.lines[0].position, 1);
        QCOMPARE(plan.lines[2].position, 3);
    }

    // Every encoding, namespace style, signature and base64 wrapping gives the same card.
    void wrappings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // The accented letters are the point of this text: they are two bytes each in UTF-8 and
        // one byte in the other encodings, so a wrong choice of encoding shows in the causale. The
        // rows below keep changing this one invoice, so each depends on the settings left by those
        // above it.
        Invoice inv = withCausale(QStringLiteral("Acqua città di Forlì"));
        QTest::newRow("UTF-8") << fixtures::invoiceXml(inv) << "f.xml";
        inv.bom = true;
        QTest::newRow("UTF-8 with BOM") << fixtures::invoiceXml(inv) << "f.xml";
        inv.bom = false;
        inv.declaration = false;
        QTest::newRow("no declaration") << fixtures::invoiceXml(inv) << "f.xml";
        // The declaration is still off here: nothing names the encoding, and the accented letters
        // are single bytes that are not valid UTF-8, so it must be told from the bytes.
        inv.encoding = QStringLiteral("windows-1252");
        QTest::newRow("no declaration, windows-1252 bytes") << fixtures::invoiceXml(inv) << "f.xml";
        inv.declaration = true;
        QTest::newRow("windows-1252") << fixtures::invoiceXml(inv) << "f.xml";
        inv.encoding = QStringLiteral("ISO-8859-1");
        QTest::newRow("ISO-8859-1") << fixtures::invoiceXml(inv) << "f.xml";
        inv.encoding = QStringLiteral("UTF-8");
        // The encoding is back to UTF-8 and the declaration is on, so that these rows differ only
        // in how the elements are tied to their namespace.
        for (auto [names, label] : {std::pair{Invoice::Names::Default, "default namespace"},
                                    std::pair{Invoice::Names::AllPrefixed, "ns3: everywhere"},
                                    std::pair{Invoice::Names::EmptyOnChildren, "xmlns=\"\""}}) {
            Invoice n = inv;
            n.names = names;
            QTest::newRow(label) << fixtures::invoiceXml(n) << "f.xml";
        }
        // This needs the XML declaration: the two rows below look for its closing "?>" to find
        // where to insert, and the signed rows wrap the same bytes.
        const QByteArray xml = fixtures::invoiceXml(inv);
        {
            // Large files are read a megabyte at a time: an accented letter cut in two by that
            // boundary, and megabytes of blanks between the elements.
            const qsizetype prolog = xml.indexOf("?>") + 2;
            // The offset of the first of the two bytes of the accented letter: the 4 steps over
            // the letters before it.
            const qsizetype accent = xml.indexOf("citt\xc3\xa0") + 4;
            // The comment put in before the letter is pad bytes long plus 7 for its own marks, so
            // the letter's first byte moves to accent + pad + 7 = 1048575, the last byte of the
            // first megabyte. Its second byte opens the next one. Changing the marks or the place
            // of insertion would move the letter off the boundary.
            const qsizetype pad = (qsizetype(1) << 20) - 1 - accent - 7;
            QTest::newRow("letter across a megabyte")
                << QByteArray(xml).insert(prolog, "<!--" + QByteArray(pad, 'x') + "-->") << "f.xml";
            // The blanks go after the declaration, as XML allows nothing before it.
            QTest::newRow("megabytes of blanks")
                << QByteArray(xml).insert(prolog, QByteArray(3 << 20, ' ')) << "f.xml";
        }
        const QString s = m_signer.path();
        // Kept apart because the base64 rows encode it and the last row signs it again, which
        // checks that wrappings are taken off one after another.
        const QByteArray der = fixtures::sign(s, xml, Wrapping::Der);
        QTest::newRow("p7m DER") << der << "f.xml.p7m";
        // The name in capitals checks that the extension is recognised in either case.
        QTest::newRow("p7m BER indefinite") << fixtures::sign(s, xml, Wrapping::Ber) << "F.XML.P7M";
        QTest::newRow("p7m PEM") << fixtures::sign(s, xml, Wrapping::Pem) << "f.xml.p7m";
        QTest::newRow("p7m by smime") << fixtures::sign(s, xml, Wrapping::Smime) << "f.xml.p7m";
        QTest::newRow("base64, 64 columns") << fixtures::base64(der, 64, false) << "f.xml.p7m";
        QTest::newRow("base64, 76 columns, CRLF") << fixtures::base64(der, 76, true) << "f.xml.p7m";
        QTest::newRow("base64, one line") << fixtures::base64(der, 0, false) << "f.xml.p7m";
        QTest::newRow("base64 twice")
            << fixtures::base64(fixtures::base64(der, 64, false), 64, true) << "f.xml.p7m";
        QTest::newRow("signed twice") << fixtures::sign(s, der, Wrapping::Der) << "f.xml.p7m.p7m";
    }

    // Whatever the wrapping, the card must hold the same text, and received must still hold the
    // bytes as they came, not the XML taken out of them.
    void wrappings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        // An empty fixture is reported here, before it could pass for a fault of the reader.
        QVERIFY(!bytes.isEmpty());
        TempProgramFolder folder;
        QTemporaryDir dir;
        const auto plan = planOf({put(dir, name, bytes)});
        QCOMPARE(plan.lines.size(), size_t(1));
        QVERIFY2(plan.lines[0].error.isEmpty(), qPrintable(plan.lines[0].error));
        QCOMPARE(plan.lines[0].card[Field::Causale], QStringLiteral("Acqua città di Forlì"));
        QCOMPARE(plan.lines[0].card[Field::TipoBolletta], QStringLiteral("Acqua"));
        QCOMPARE(plan.lines[0].received,
                 bytes); // the copy among the documents is the file as received
    }

    void unreadable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The rows cover the different stages at which reading can stop, each with its own words
        // for the user: no content in the signature, the wrong kind of document, XML that breaks
        // off, an encoding that is not supported.
        const QByteArray xml = fixtures::invoiceXml(Invoice());
        QTest::newRow("detached signature")
            << fixtures::sign(m_signer.path(), xml, Wrapping::Detached) << "firma separata";
        Invoice simple;
        simple.root = QStringLiteral("FatturaElettronicaSemplificata");
        QTest::newRow("simplified invoice") << fixtures::invoiceXml(simple) << "semplificata";
        QTest::newRow("another XML")
            << QByteArray("<?xml version=\"1.0\"?><Ordine/>") << "non è una fattura elettronica";
        QTest::newRow("broken XML") << xml.left(xml.size() / 2) << "XML non valido";
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><FatturaElettronica/>")
            << "codifica";
    }

    void unreadable() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TempProgramFolder folder;
        QTemporaryDir dir;
        // The name says .p7m for every row, also for those that are plain XML. That these still
        // fail for their own reason shows that the content is looked at, and not only the name.
        const auto plan = planOf({put(dir, "f.xml.p7m", bytes)});
        // An unreadable file still gives one line in the plan, so that its error can be shown
        // beside its name.
        QCOMPARE(states(plan), QStringList{"illeggibile"});
        QVERIFY2(plan.lines[0].error.contains(reason), qPrintable(plan.lines[0].error));
    }

    // A file given to the import may be hundreds of megabytes (of blanks, say): reading it must
    // not hold it several times over, as text and as the XML reader's copies. Measured in a
    // child process, which makes the file itself, so that nothing of this one is counted.
    void largeFileIsReadInPlace() {
        // 100 MB, so large that one more full copy stands out from the memory the process needs
        // anyway.
        constexpr qsizetype kSize = qsizetype(100) << 20;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child checks nothing with the QVERIFY macros: a failure there would return into the
        // test run and carry on with a second copy of it. It reports through its exit status
        // alone.
        if (child == 0) {
            QByteArray xml;
            // Reserving first keeps the array from growing by reallocation, which could hold the
            // old and the new block together and count against the limit. The tags take 79 bytes,
            // within the 100 spare.
            xml.reserve(kSize + 100);
            xml.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FatturaElettronica>")
                .append(kSize, ' ')
                .append("</FatturaElettronica>");
            QString error;
            // _exit ends the child without running exit handlers or flushing output buffers
            // inherited from the parent, which would otherwise repeat their work. Status 3 means
            // that the XML was not accepted under the default limits.
            const auto tree = einvoice::XmlTree::parse(xml, einvoice::Limits(), &error);
            ::_exit(tree ? 0 : 3);
        }
        int status = 0;
        struct rusage usage {};
        // wait4 collects this child and gives the resources it used, where getrusage on the parent
        // would count memory of other tests.
        QCOMPARE(::wait4(child, &status, 0, &usage), child);
        // The exit status means something only when the child ended by itself, so a child killed
        // by a signal must fail here first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Linux gives ru_maxrss in kilobytes.
        const qint64 peak = qint64(usage.ru_maxrss) * 1024;
        // The limit is 200 MB and the file itself takes 100 of them, so all the rest must fit in
        // less than the file's own size. A copy as UTF-16 text would alone take 200 MB and fail.
        QVERIFY2(
            peak < 2 * kSize,
            qPrintable(
                QStringLiteral("peak %1 MB for a file of %2 MB").arg(peak >> 20).arg(kSize >> 20)));
    }

    // The tax portal's ZIP: names in any case, metadata files, ZIPs inside, a broken member.
    void portalZip() {
        // Five members give four lines: the metadata file leaves none, the inner ZIP is replaced
        // by its invoice, and the broken member keeps a line with its error without stopping the
        // others.
        TempProgramFolder folder;
        QTemporaryDir dir;
        Invoice a = withCausale("Luce"), b = withCausale("Gas"), c = withCausale("Acqua");
        b.bodies[0].number = "FT-2", c.bodies[0].number = "FT-3";
        b.bodies[0].payments[0][0].due = "2024-04-15",
        c.bodies[0].payments[0][0].due = "2024-05-15";
        const QByteArray inner = fixtures::zipOf({{"IT01_c.XML", fixtures::invoiceXml(c)}});
        QByteArray zip = fixtures::zipOf(
            {{"IT01_a.xml.P7M",
              fixtures::sign(m_signer.path(), fixtures::invoiceXml(a), Wrapping::Der)},
             {"IT01_a_MT_001.xml", QByteArray("<FileMetadati/>")},
             {"sub/IT01_b.xml", fixtures::invoiceXml(b)},
             {"altri.ZIP", inner},
             {"IT01_d.xml", fixtures::invoiceXml(a)}});
        // Damage the last member's compressed bytes: its check sum no longer holds.
        const qsizetype at = zip.lastIndexOf("IT01_d.xml");
        // This is the name in the directory at the end of the ZIP. The search then goes back from
        // there to the same name in front of the member's data.
        QVERIFY(at > 0);
        // The name is 10 bytes long, so this points just after it. The damage starts 40 bytes
        // further on and covers 20 bytes, which leaves the names and the directory intact: the
        // member is still found and fails only when it is unpacked.
        const qsizetype data = zip.lastIndexOf("IT01_d.xml", at - 1) + 10;
        for (qsizetype i = data + 40; i < data + 60; ++i)
            zip[i] = char(zip[i] ^ 0x5A);
        const QString path = put(dir, "fatture.zip", zip);
        const auto plan = planOf({path});
        QCOMPARE(states(plan), QStringList({"nuova", "nuova", "nuova", "illeggibile"}));
        // A file inside a ZIP is named by the path to it, with "!" between a ZIP and its member,
        // once for each level.
        QCOMPARE(plan.lines[0].file, path + "!IT01_a.xml.P7M");
        QCOMPARE(plan.lines[1].file, path + "!sub/IT01_b.xml");
        QCOMPARE(plan.lines[2].file, path + "!altri.ZIP!IT01_c.XML");
        QCOMPARE(plan.lines[2].card[Field::Fattura], QStringLiteral("FT-3"));
        QVERIFY(plan.lines[3].error.contains(u"danneggiato"));
    }

    // Already in the archive by the invoice (supplier, number, date, amount) or by the editor's
    // duplicate rule (account, amount, holder, due date); the holder's latest card gives the bill
    // type and notice days; a card read twice in one run is stored once.
    void archiveLookups() {
        // Stored positions are 1 older, 2 sameInvoice, 3 sameBill, 4 history. The texts are
        // written in other cases, with extra blanks and as "87,4", so the matches hold only if
        // names, accounts and amounts are compared by meaning and not letter by letter.
        TempProgramFolder folder;
        QTemporaryDir dir;
        Invoice inv; // FT-1 of 20/02/2024, due 15/03/2024, 87,40, no words of a bill type
        inv.bodies[0].lines[0].description = QStringLiteral("Servizio mensile");
        // This card has no account, so the duplicate rule of the editor cannot find it: only
        // supplier, number, date and amount can.
        TScheda sameInvoice = cardWith({{Field::Intestatario, "ACQUEDOTTO COMUNALE  S.p.A."},
                                        {Field::Fattura, "FT-1"},
                                        {Field::DataFat, "20/02/2024"},
                                        {Field::DataSca, "15/03/2024"},
                                        {Field::Importo, "87,4"}});
        Invoice other = inv;
        other.bodies[0].number = QStringLiteral("FT-9");
        other.bodies[0].payments[0][0].due = QStringLiteral("2024-04-15");
        // The reverse case: no invoice number or date, so this one can be found only by account,
        // amount, holder and due date.
        TScheda sameBill = cardWith({{Field::Conto, "it60x0542811101000000123456"},
                                     {Field::Intestatario, "acquedotto comunale s.p.a."},
                                     {Field::DataSca, "15/04/2024"},
                                     {Field::Importo, "87,40"}});
        TScheda history = cardWith({{Field::Intestatario, " ACQUEDOTTO Comunale  S.P.A. "},
                                    {Field::TipoBolletta, "Acqua casa al mare"},
                                    {Field::Preavviso, "12"},
                                    {Field::DataSca, "01/01/2020"}});
        // Two cards of the same holder with the same due date, written first and last: the type
        // must come from the one stored later.
        TScheda older = history;
        older[Field::TipoBolletta] = QStringLiteral("Vecchio tipo");
        writeCards(folder.path(), {older, sameInvoice, sameBill, history});

        Invoice fresh = inv;
        fresh.bodies[0].number = QStringLiteral("FT-10");
        const QString x = put(dir, "a.xml", fixtures::invoiceXml(inv));
        const QString y = put(dir, "b.xml", fixtures::invoiceXml(other));
        const QString z = put(dir, "c.xml", fixtures::invoiceXml(fresh));
        const QString z2 =
            put(dir, "c.xml.p7m",
                fixtures::sign(m_signer.path(), fixtures::invoiceXml(fresh), Wrapping::Der));
        // The fourth file is the third one signed. It is known because of the card planned just
        // before, not because of the archive, so it is presente with that card's position, 5, the
        // first place after the four stored cards.
        const auto plan = planOf({x, y, z, z2});
        QCOMPARE(states(plan), QStringList({"presente", "presente", "nuova", "presente"}));
        QCOMPARE(plan.lines[0].position, 2);
        QCOMPARE(plan.lines[1].position, 3);
        QCOMPARE(plan.lines[2].position, 5);
        QCOMPARE(plan.lines[3].position, 5);
        QCOMPARE(plan.lines[2].card[Field::TipoBolletta], QStringLiteral("Acqua casa al mare"));
        QCOMPARE(plan.lines[2].card[Field::Preavviso], QStringLiteral("12"));
    }

    // The invoice is the stored card's when supplier, number, invoice date and amount agree,
    // whatever the due date: one the invoice left out and the editor completed, or one moved in
    // the editor. Only between payments of one invoice does the due date tell cards apart.
    void knownWhateverTheDueDate_data() {
        QTest::addColumn<Invoice>("invoice");
        QTest::addColumn<QList<TScheda>>("stored");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QList<qint64>>("positions");

        Invoice noDue;
        noDue.bodies[0].lines[0].description = QStringLiteral("Servizio idrico");
        noDue.bodies[0].payments[0][0].due.clear();
        // The account is unlike the one in the invoice, so the duplicate rule of the editor cannot
        // match and the rows test the comparison by invoice alone.
        const QList<QPair<Field, QString>> invoiceFields{
            {Field::Intestatario, "Acquedotto Comunale S.p.A."},
            {Field::Conto, "altro conto"},
            {Field::Fattura, "FT-1"},
            {Field::DataFat, "20/02/2024"},
            {Field::Importo, "87,40"},
            {Field::DataSca, "31/03/2024"}};
        const TScheda completed = cardWith(invoiceFields);
        QTest::newRow("due date completed in the editor")
            << noDue << QList<TScheda>{completed} << QStringList{"presente"} << QList<qint64>{1};
        // Position 0 stands for a card that has no place: it is not in the archive and, being
        // incomplete, would not be added.
        QTest::newRow("nothing stored: the due date is missing")
            << noDue << QList<TScheda>{} << QStringList{"incompleta"} << QList<qint64>{0};

        // The invoice says 15/03 and the stored card 31/03, yet it is the same bill. An unrelated
        // card is stored first, so the position must be 2 and not simply the first one.
        Invoice withDue = noDue;
        withDue.bodies[0].payments[0][0].due = QStringLiteral("2024-03-15");
        QTest::newRow("due date moved in the editor")
            << withDue << QList<TScheda>{sampleCard(2), completed} << QStringList{"presente"}
            << QList<qint64>{2};

        // From here on one of the compared values differs in each row, and one is enough to make
        // the invoice unknown: the supplier, an amount one cent higher, or an invoice date one day
        // later.
        TScheda otherSupplier = completed;
        otherSupplier[Field::Intestatario] = QStringLiteral("Gas Città Srl");
        QTest::newRow("another supplier's invoice of that number")
            << noDue << QList<TScheda>{otherSupplier} << QStringList{"incompleta"}
            << QList<qint64>{0};
        TScheda otherAmount = completed;
        otherAmount[Field::Importo] = QStringLiteral("87,41");
        QTest::newRow("another amount") << noDue << QList<TScheda>{otherAmount}
                                        << QStringList{"incompleta"} << QList<qint64>{0};
        TScheda otherDate = completed;
        otherDate[Field::DataFat] = QStringLiteral("21/02/2024");
        QTest::newRow("another invoice date")
            << noDue << QList<TScheda>{otherDate} << QStringList{"incompleta"} << QList<qint64>{0};

        // Both payments have the same amount, so supplier, number, date and amount agree for the
        // two of them and only the due date tells which one is stored. The card of 15/03 takes the
        // first, and the payment of 15/04 stays new at position 2.
        Invoice instalments = withDue;
        Payment second;
        second.due = QStringLiteral("2024-04-15");
        instalments.bodies[0].payments[0] << second;
        TScheda firstInstalment = completed;
        firstInstalment[Field::DataSca] = QStringLiteral("15/03/2024");
        QTest::newRow("instalments of one amount: the first stored")
            << instalments << QList<TScheda>{firstInstalment} << QStringList{"presente", "nuova"}
            << QList<qint64>{1, 2};
        // The two payments must not be taken for one card read twice: both are new, at positions 1
        // and 2.
        QTest::newRow("instalments of one amount: none stored")
            << instalments << QList<TScheda>{} << QStringList{"nuova", "nuova"}
            << QList<qint64>{1, 2};
    }

    void knownWhateverTheDueDate() {
        QFETCH(Invoice, invoice);
        QFETCH(QList<TScheda>, stored);
        QFETCH(QStringList, states);
        QFETCH(QList<qint64>, positions);
        TempProgramFolder folder;
        QTemporaryDir dir;
        // A row with nothing stored runs without an archive being written at all, which the plan
        // must accept as an archive with no cards.
        if (!stored.isEmpty())
            writeCards(folder.path(), stored);
        const QString file = put(dir, "f.xml", fixtures::invoiceXml(invoice));
        const auto plan = planOf({file});
        // The local column named states hides the function, hence the "::" in front of it.
        QCOMPARE(::states(plan), states);
        QList<qint64> got;
        for (const auto &l : plan.lines)
            got << l.position;
        QCOMPARE(got, positions);
        // The rows that begin with one of these two states are also run through the command line,
        // with --dry-run so that nothing is stored between the runs.
        if (states.first() == "incompleta") {
            QCOMPARE(plan.lines[0].error, QStringLiteral("manca la data di scadenza"));
            // The command line says it in the editor's words; --json keeps the field names.
            const QStringList base{"--folder", folder.path(), "import", "--dry-run"};
            CliRun r = runCli(base + QStringList{file});
            QVERIFY2(r.out.contains(file + ": incompleta, manca la data di scadenza: "),
                     qPrintable(r.out));
            r = runCli(base + QStringList{"--json", file});
            // The command prints one JSON object per card. The whole output can be parsed as one
            // document because the incomplete rows have a single card.
            const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
            QCOMPARE(o.value("missing").toArray().toVariantList(), QVariantList{"DataSca"});
        } else if (states.first() == "presente") {
            const CliRun r = runCli({"--folder", folder.path(), "import", "--dry-run", file});
            QVERIFY2(r.out.contains(
                         file + QStringLiteral(": presente, scheda %1: ").arg(positions.first())),
                     qPrintable(r.out));
        }
    }

    // Storing: documents copied under free names (another document of the same name is never
    // replaced, the same bytes are shared), one card per payment, nothing the second time; a
    // failure mid-way leaves whole cards and a second run completes the import.
    void storing() {
        // Two payments in one body give two cards that share the same invoice file and the same
        // PDF, which is what lets the test see whether documents are copied once or once per card.
        TempProgramFolder folder;
        QTemporaryDir dir;
        Invoice inv = withCausale("Fornitura gas");
        inv.bodies[0].pdf = QByteArray("%PDF-1.4 copia di cortesia\n%%EOF\n");
        // The name inside the invoice tries to climb out of the folder. It must be stored under
        // its last part alone, as "FT 1.pdf".
        inv.bodies[0].pdfName = QStringLiteral("../FT 1.pdf");
        Payment p2;
        p2.due = QStringLiteral("2024-04-15");
        inv.bodies[0].payments[0] << p2;
        const QString file = put(dir, "IT01_a.xml", fixtures::invoiceXml(inv));
        // A different document already has the invoice's name, so the copy must take the next free
        // one, "IT01_a (2).xml".
        QDir().mkpath(folder.file("Documenti_Allegati"));
        folder.write("Documenti_Allegati/IT01_a.xml", "un altro documento");

        int calls = 0;
        // The hook stands in for the archive's writes. The first goes through, and the second
        // reports 0 bytes written, as a full disk might, so the first card is stored and the
        // second is not.
        Archive::setWriteHook([&](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
            return ++calls == 2 ? 0 : ::pwrite(fd, data, size_t(size), offset);
        });
        auto first = planOf({file});
        const auto stopped = einvoice::store(first, {});
        // The hook holds a reference to calls and stays set for later archives, so it is removed
        // before the checks: a failed check returns at once and would leave it pointing to a
        // variable that is gone.
        Archive::setWriteHook({});
        QVERIFY(!stopped.ok);
        QCOMPARE(stopped.stored, 1);
        // Exactly one record: the failed write has left no part of a second card.
        QCOMPARE(QFileInfo(folder.file("Bollette.pro")).size(), qint64(kRecordSize));

        // The plan is made again because the archive has changed: the first payment is now found
        // there and only the second is left to store.
        auto second = planOf({file});
        QCOMPARE(states(second), QStringList({"presente", "nuova"}));
        const auto done = einvoice::store(second, {});
        QVERIFY(done.ok);
        QCOMPARE(done.stored, 1);
        QCOMPARE(states(planOf({file})), QStringList({"presente", "presente"}));

        Archive archive(folder.path(), Archive::Mode::ReadOnly);
        QVERIFY(archive.open());
        QCOMPARE(*archive.count(), 2);
        // Both cards name the same two documents, although they were stored in different runs: the
        // second run finds the copies made by the first by their bytes and uses them again.
        for (qint64 p : {1, 2}) {
            const TScheda card = *archive.readCard(p);
            QCOMPARE(card[Field::File01], QStringLiteral("IT01_a (2).xml"));
            QCOMPARE(card[Field::Desc01],
                     QStringLiteral("Fattura elettronica n. FT-1 del 20/02/2024"));
            QCOMPARE(card[Field::File02], QStringLiteral("FT 1.pdf"));
            QCOMPARE(card[Field::Desc02], QStringLiteral("Copia di cortesia"));
        }
        QCOMPARE(folder.read("Documenti_Allegati/IT01_a.xml"), QByteArray("un altro documento"));
        QCOMPARE(folder.read("Documenti_Allegati/IT01_a (2).xml"), readAll(file));
        QCOMPARE(folder.read("Documenti_Allegati/FT 1.pdf"), inv.bodies[0].pdf);
        // Three files: the older document, the invoice and the PDF. A fourth would be a second
        // copy or a temporary file left by the run that stopped.
        QCOMPARE(
            QDir(folder.file("Documenti_Allegati")).entryList(QDir::Files | QDir::Hidden).size(),
            3);
    }

    // The command line: its lines, JSON, exit status and --dry-run.
    void commandLine() {
        // The folder starts empty and fills up through the steps below, so their order matters:
        // each one relies on the cards stored by those before it.
        QTemporaryDir folder, dir;
        Invoice a = withCausale("Energia elettrica"), noType = withCausale("Canone");
        noType.bodies[0].number = QStringLiteral("FT-7");
        noType.bodies[0].lines[0].description = QStringLiteral("Servizio");
        noType.supplier = QStringLiteral("Servizi Vari Srl"); // no history of this holder
        const QString fa = put(dir, "a.xml", fixtures::invoiceXml(a));
        const QString fb = put(dir, "b.xml", fixtures::invoiceXml(noType));
        const QString bad = put(dir, "c.xml.p7m", "rumore, non una firma");
        const QStringList base{"--folder", folder.path(), "import"};

        CliRun r = runCli(base + QStringList{"--dry-run", "--json", fa, fb, bad});
        // In this test the status is 2 when a file is incomplete or unreadable, 1 when all the
        // cards were already there, and 0 when all were stored.
        QCOMPARE(r.status, 2);
        QVERIFY(!QFile::exists(folder.filePath("Bollette.pro")));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        QCOMPARE(first.value("file").toString(), fa);
        QCOMPARE(first.value("state").toString(), QStringLiteral("nuova"));
        QCOMPARE(first.value("position").toInt(), 1);
        // The object lists all the fields of the card, empty ones included, so a reader need not
        // test for their presence.
        QCOMPARE(first.value("fields").toObject().size(), kFieldCount);
        QCOMPARE(first.value("fields").toObject().value("TipoBolletta").toString(),
                 QStringLiteral("Luce"));
        const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
        QCOMPARE(second.value("state").toString(), QStringLiteral("incompleta"));
        QCOMPARE(second.value("missing").toArray().toVariantList(), QVariantList{"TipoBolletta"});
        const QJsonObject third = QJsonDocument::fromJson(lines[2].toUtf8()).object();
        QCOMPARE(third.value("state").toString(), QStringLiteral("illeggibile"));
        QVERIFY(!third.value("error").toString().isEmpty());

        // The complete card is stored even though the others could not be.
        r = runCli(base + QStringList{fa, fb, bad});
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.contains(fa + ": nuova, scheda 1: "));
        QCOMPARE(QFileInfo(folder.filePath("Bollette.pro")).size(), qint64(kRecordSize));

        // The card that lacked only its type is complete once --tipo gives one, and is stored at
        // position 2.
        r = runCli(base + QStringList{"--tipo", "Canone TV", fb});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("Schede importate: 1"));
        // --tipo is left out again. The second invoice is still recognised as stored, so a match
        // with the archive counts before the missing type does.
        r = runCli(base + QStringList{fa, fb});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.contains(fb + ": presente, scheda 2: "));
        QCOMPARE(QFileInfo(folder.filePath("Bollette.pro")).size(), qint64(2 * kRecordSize));
        r = runCli({"--folder", folder.path(), "show", "2"});
        QVERIFY(r.out.contains("TipoBolletta: Canone TV\n"));
    }

    // Hostile files are refused, quickly, and leave the archive and the folder byte-equal.
    void hostile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QByteArray xml = fixtures::invoiceXml(Invoice());
        // The rows below need a DOCTYPE between the declaration and the root element, so they
        // write their own beginning and continue with the invoice from here. Its root keeps its
        // namespace declarations.
        const qsizetype body = xml.indexOf("<p:FatturaElettronica");
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE p:FatturaElettronica [<!ENTITY a "
                            "\"aaaaaaaaaa\">";
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY a%1 \"%2\">")
                          .arg(i)
                          .arg(QString("&a%1;").arg(i - 1).repeated(10))
                          .toLatin1();
        laughs += "]>" + xml.mid(body).replace("FT-1", "&a9;");
        QTest::newRow("entities") << laughs << "a.xml"
                                  << "DOCTYPE";
        // The invoice number is replaced by the content of a local file. The expected reason is
        // the DOCTYPE itself, so the file is refused at the declaration, before any entity is
        // expanded.
        QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY f SYSTEM "
                              "\"file:///etc/passwd\">]>" +
                              xml.mid(body).replace("FT-1", "&f;");
        QTest::newRow("outside file") << external << "a.xml"
                                      << "DOCTYPE";
        // The tags are balanced, so the XML is well formed and only its depth of 100000 is wrong.
        // A reader that calls itself for each level could run out of stack here.
        QTest::newRow("deep nesting")
            << QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) << "a.xml"
            << "annidati";
        QTest::newRow("noise named .p7m") << QByteArray(100000, '\x30') << "a.xml.p7m"
                                          << "non è una fattura";
        // 8 MB of one character shrink to a tiny part of their size. The size alone would be
        // acceptable, so it is the ratio that gives the file away.
        QTest::newRow("ZIP bomb") << fixtures::zipOf({{"a.xml", QByteArray(8 << 20, '<')}})
                                  << "a.zip"
                                  << "compresso in modo anomalo";
        // This one compresses just as strongly but is reported as too large, so the size is judged
        // before the ratio.
        QTest::newRow("huge member")
            << fixtures::zipOf({{"a.xml", QByteArray(80 << 20, ' ')}}) << "a.zip"
            << "troppo grande";
        // The ZIP with the invoice is wrapped four more times, five levels in all. portalZip()
        // shows that one ZIP inside another is still read.
        QByteArray nested = fixtures::zipOf({{"a.xml", xml}});
        for (int i = 0; i < 4; ++i)
            nested = fixtures::zipOf({{"n.zip", nested}});
        QTest::newRow("ZIPs nested deep") << nested << "a.zip"
                                          << "livelli";
        QTest::newRow("member leaving its folder")
            << fixtures::zipOf({{"../../x.xml", xml}}) << "a.zip"
            << "non ammesso";
    }

    // One good card is stored first, so the snapshot has an archive that could be damaged, and the
    // test does not pass just because the folder is empty.
    void hostile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir folder, dir;
        writeCards(folder.path() + u'/', {sampleCard(1)});
        // Taken after the card is written and before the import, so that any difference later
        // comes from the import. The input file lies in another folder and is not part of it.
        const auto before = snapshot(folder.path());
        const QString file = put(dir, name, bytes);
        const CliRun r = runCli({"--folder", folder.path(), "import", "--json", file});
        QCOMPARE(r.status, 2);
        // The first line of the output is enough: a refused file gives one object with the reason.
        const QJsonObject o =
            QJsonDocument::fromJson(r.out.split(u'\n').constFirst().toUtf8()).object();
        QCOMPARE(o.value("state").toString(), QStringLiteral("illeggibile"));
        QVERIFY2(o.value("error").toString().contains(reason), qPrintable(r.out));
        QCOMPARE(snapshot(folder.path()), before);
        // The snapshot sees only what is below the folder, so the parent of the temporary folder
        // is checked as well, where a member climbing out by its name could have landed.
        QVERIFY(!QFile::exists(QFileInfo(dir.path()).absolutePath() + "/x.xml"));
    }
};

// The main function made here uses a QCoreApplication, so the tests run without a display. The
// include after it is needed because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
