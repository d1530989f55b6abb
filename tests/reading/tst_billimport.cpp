// Bills read from their pages through the import, as cartuvia-cli runs it: the cards, where each
// value came from, the bill file attached, the archive's help and the already-stored rule.
#include "BillFixtures.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "archive/Archive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the import command the way a user would and checks what comes out: the exit status, the
// lines printed and the archive left on disk. Fixtures write bills as PDFs or images into a folder
// shared by the slots, while each archive lives in a temporary folder of its own slot, so no
// stored card leaks from one test to another. With --json the output is read here as one object
// per non-empty line, so a card's index is its place in the output. A line that is not a JSON
// object still counts, as an empty object.
QList<QJsonObject> jsonLines(const QString &out) {
    QList<QJsonObject> lines;
    for (const QString &l : out.split(u'\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(l.toUtf8()).object();
    return lines;
}

} // namespace

class TestBillImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Writes under a path fixed by the name, so a second call for the same bill in another slot
    // targets the same file.
    QString pdf(const QString &name) {
        return billfixtures::writePdf(billfixtures::bill(name),
                                      m_dir.filePath(name + QStringLiteral(".pdf")));
    }

private slots:
    // The three runs share one folder and depend on their order: the dry run must leave it empty
    // for the second run to store card 1, which the third then finds.
    void commandLine() {
        QTemporaryDir folder;
        const QString luce = pdf(QStringLiteral("luce")), tari = pdf(QStringLiteral("tari"));
        // An image carries no text layer, so its values can only come through character
        // recognition, checked below as "ocr".
        const QString scan = m_dir.filePath(QStringLiteral("gas.png"));
        QVERIFY(billfixtures::scanOf(billfixtures::bill(QStringLiteral("gas")), 0, 0.8).save(scan));
        // The PDF header is there but no objects follow it, so the file is taken up and then fails
        // to open.
        const QString noise = m_dir.filePath(QStringLiteral("rotto.pdf"));
        {
            // The inner block destroys the QFile before the tool runs, which flushes its buffer to
            // disk. Without it the other process could find an empty file.
            QFile f(noise);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.7\n% nient'altro");
        }
        const QStringList base{QStringLiteral("--folder"), folder.path(), QStringLiteral("import")};
        CliRun r = runCli(base + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--json"),
                                             luce, tari, scan, noise});
        // One unreadable file out of four is enough for status 2, yet the other three are still
        // read and reported.
        QVERIFY2(r.status == 2, qPrintable(r.out + r.err));
        const QList<QJsonObject> lines = jsonLines(r.out);
        // A failed QCOMPARE leaves the function, so the fixed indexes below stay within the list.
        QCOMPARE(lines.size(), 4);
        const QJsonObject l = lines[0];
        QCOMPARE(l.value("file").toString(), luce);
        QCOMPARE(l.value("state").toString(), QStringLiteral("nuova"));
        const QJsonObject fields = l.value("fields").toObject();
        QCOMPARE(fields.value("Importo").toString(), QStringLiteral("84,50"));
        QCOMPARE(fields.value("DataSca").toString(), QStringLiteral("15/01/2027"));
        QCOMPARE(fields.value("TipoBolletta").toString(), QStringLiteral("Luce"));
        QCOMPARE(fields.value("Intestatario").toString(), QStringLiteral("Luce Chiara S.p.A."));
        // Each field has an entry in "sources" under its own name, giving the page, the way it was
        // read and the text found there.
        const QJsonObject amount = l.value("sources").toObject().value("Importo").toObject();
        // A missing key would read as 0, so the 1 also proves that the page is given.
        QCOMPARE(amount.value("page").toInt(), 1);
        QCOMPARE(amount.value("how").toString(), QStringLiteral("testo"));
        QCOMPARE(amount.value("text").toString(), QStringLiteral("84,50"));
        QCOMPARE(l.value("sources").toObject().value("CodPod").toObject().value("text").toString(),
                 QStringLiteral("IT001E12345678"));

        const QJsonObject notice = lines[1];
        QCOMPARE(notice.value("fields").toObject().value("Conto").toString(),
                 QStringLiteral("PagoPA"));
        QCOMPARE(notice.value("fields").toObject().value("TipoBolletta").toString(),
                 QStringLiteral("Rifiuti"));

        const QJsonObject scanned = lines[2];
        QCOMPARE(scanned.value("fields").toObject().value("Importo").toString(),
                 QStringLiteral("1234,56"));
        QCOMPARE(
            scanned.value("sources").toObject().value("Importo").toObject().value("how").toString(),
            QStringLiteral("ocr"));
        QCOMPARE(lines[3].value("state").toString(), QStringLiteral("illeggibile"));
        QVERIFY(lines[3].value("error").toString().contains(QStringLiteral("non si apre")));
        // A dry run reports the cards as new but must not create the archive file.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("Bollette.pro"))));

        // Stored, with the bill attached; the same bill again is already in the archive.
        r = runCli(base + QStringList{luce});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains(luce + QStringLiteral(": nuova, scheda 1: Luce Chiara S.p.A., "
                                                     "fattura 2026/000123 del 05/12/2026")));
        Archive archive(folder.path() + u'/', Archive::Mode::ReadOnly);
        QVERIFY(archive.open());
        const auto card = archive.readCard(1);
        QVERIFY(card);
        QCOMPARE((*card)[Field::Esecutore], QStringLiteral("Mario Rossi"));
        QCOMPARE((*card)[Field::Desc01], QStringLiteral("Bolletta n. 2026/000123 del 05/12/2026"));
        // The card holds only the file's name; the folder is added here to reach it.
        QFile attached(
            folder.filePath(QStringLiteral("Documenti_Allegati/") + (*card)[Field::File01]));
        QVERIFY2(attached.open(QIODevice::ReadOnly), qPrintable(attached.fileName()));
        QFile original(luce);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The attachment must be a byte-for-byte copy of the bill.
        QCOMPARE(attached.readAll(), original.readAll());
        r = runCli(base + QStringList{luce});
        // Status 1 tells a run that found its bill already stored from a run that stored it, which
        // ends with 0.
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.contains(luce + QStringLiteral(": presente, scheda 1")));
    }

    // A notice in instalments lists one card per instalment, each with its own due date and
    // amount; stored, the three are known again one by one, the two of the same amount by their
    // due dates.
    void oneCardPerInstalment() {
        QTemporaryDir folder;
        const QList<billfixtures::Bill> notices = billfixtures::instalmentNotices();
        QStringList files;
        // Paths are kept in the order of the notices, so one index serves both lists.
        for (const billfixtures::Bill &n : notices)
            files << billfixtures::writePdf(n, m_dir.filePath(n.name + QStringLiteral(".pdf")));
        const QStringList base{QStringLiteral("--folder"), folder.path(), QStringLiteral("import")};
        CliRun r = runCli(
            base + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--json")} + files);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        const QList<QJsonObject> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 6);
        // Two notices of three cards each: i / 3 picks the notice and i % 3 the card, so i = 4 is
        // the second card of the second notice.
        for (int i = 0; i < 6; ++i) {
            const billfixtures::Bill &n = notices[i / 3];
            const QJsonObject fields = lines[i].value("fields").toObject();
            QCOMPARE(lines[i].value("file").toString(), files[i / 3]);
            QCOMPARE(lines[i].value("state").toString(), QStringLiteral("nuova"));
            for (const Field f : {Field::Importo, Field::DataSca, Field::Note})
                QCOMPARE(fields.value(QString::fromLatin1(fieldSpec(f).name)).toString(),
                         n.cards[i % 3].value(f));
            // The invoice number belongs to the whole notice, so its three cards share it.
            QCOMPARE(fields.value("Fattura").toString(), n.expected.value(Field::Fattura));
            // The source text must be this card's own due date, not that of another instalment of
            // the notice.
            QCOMPARE(lines[i].value("sources").toObject().value("DataSca").toObject().value("text"),
                     n.cards[i % 3].value(Field::DataSca));
        }
        QCOMPARE(lines[3].value("fields").toObject().value("TipoBolletta").toString(),
                 QStringLiteral("Condominio"));

        r = runCli(base + files);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Schede importate: 6")), qPrintable(r.out));
        // Cards are numbered by file and then by instalment, so card 2 is the second instalment of
        // the first file. Due date and amount tell it from its siblings, which share the invoice.
        QVERIFY(r.out.contains(files[0] + QStringLiteral(": nuova, scheda 2: Comune di Borgoalto, "
                                                         "fattura TARI-2027-01188 del 15/03/2027, "
                                                         "scadenza 16/07/2027, 120,00 euro")));
        r = runCli(base + files);
        QCOMPARE(r.status, 1);
        // The colon closes the number, so card 1 could not be matched by a line about card 10.
        for (int position = 1; position <= 6; ++position)
            QVERIFY2(r.out.contains(QStringLiteral(": presente, scheda %1:").arg(position)),
                     qPrintable(r.out));
    }

    // A PDF longer than the pages read is read in part, and the line says so.
    void pagesLeftUnread() {
        QTemporaryDir folder;
        billfixtures::Bill longBill = billfixtures::bill(QStringLiteral("luce"));
        // Adds twenty pages, numbered 2 to 21, after the bill's own, which takes the file past the
        // cap of 20.
        for (int page = 2; page <= 21; ++page)
            longBill.pages << QList<billfixtures::Item>{
                {15, 15, QStringLiteral("Dettaglio dei consumi, pagina %1").arg(page), 10, false}};
        const QString longPdf = billfixtures::writePdf(longBill, m_dir.filePath("lunga.pdf"));
        // The same sentence is expected in both outputs: as "notice" in JSON and in brackets in
        // the plain line.
        const QString told = QStringLiteral(
            "lette solo le prime 20 pagine del file: le pagine dopo la 20ª non sono state lette");
        // Being dry runs, they store nothing, so the bill is not already in the archive at the
        // second one.
        const QStringList base{QStringLiteral("--folder"), folder.path(), QStringLiteral("import"),
                               QStringLiteral("--dry-run")};
        CliRun r = runCli(base + QStringList{QStringLiteral("--json"), longPdf});
        const QList<QJsonObject> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("notice").toString(), told);
        QCOMPARE(lines[0].value("fields").toObject().value("Importo").toString(),
                 QStringLiteral("84,50"));
        r = runCli(base + QStringList{longPdf});
        QVERIFY2(r.out.contains(QStringLiteral(" (attenzione: ") + told + u')'), qPrintable(r.out));
        // A file within the cap says nothing.
        r = runCli(base + QStringList{QStringLiteral("--json"), pdf(QStringLiteral("luce"))});
        // The key is left out altogether, not printed empty.
        QVERIFY(!jsonLines(r.out).value(0).contains("notice"));
    }

    // The tool reads bills through the module alone: it links no graphics library.
    void toolLinksCoreOnly() {
        // readelf -d lists the libraries the binary itself asks for, without running it.
        const CliRun r = runProgram(QStringLiteral("readelf"),
                                    {QStringLiteral("-d"), QStringLiteral(CARTUVIA_CLI_PATH)});
        QVERIFY2(r.status == 0, "readelf is missing (package binutils)");
        // Finding Core first proves that the list was really printed; on empty output the check
        // for Gui would pass by itself.
        QVERIFY(r.out.contains(QStringLiteral("libQt6Core.so")));
        QVERIFY2(!r.out.contains(QStringLiteral("libQt6Gui.so")), qPrintable(r.out));
    }

    // A code already stored names the holder: the supplier, bill type and notice days as the
    // holder's latest card has them.
    void archiveHelps() {
        QTemporaryDir folder;
        // The supply code is the one printed on the bill and ties the two together. Supplier and
        // type differ on purpose from what the page alone gives ("Luce Chiara S.p.A.", "Luce"), so
        // the values checked below can only come from this card.
        TScheda old = sampleCard(1);
        old[Field::Intestatario] = QStringLiteral("Luce Chiara");
        old[Field::CodPod] = QStringLiteral("IT001E12345678");
        old[Field::TipoBolletta] = QStringLiteral("Elettricità");
        old[Field::Preavviso] = QStringLiteral("7");
        writeCards(folder.path() + u'/', {old});
        const CliRun r = runCli({QStringLiteral("--folder"), folder.path(),
                                 QStringLiteral("import"), QStringLiteral("--dry-run"),
                                 QStringLiteral("--json"), pdf(QStringLiteral("luce"))});
        const QList<QJsonObject> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        const QJsonObject fields = lines[0].value("fields").toObject();
        QCOMPARE(fields.value("Intestatario").toString(), QStringLiteral("Luce Chiara"));
        QCOMPARE(fields.value("TipoBolletta").toString(), QStringLiteral("Elettricità"));
        QCOMPARE(fields.value("Preavviso").toString(), QStringLiteral("7"));
        // The source has to say that the name came from the archive, although the page states a
        // supplier too.
        QCOMPARE(lines[0]
                     .value("sources")
                     .toObject()
                     .value("Intestatario")
                     .toObject()
                     .value("how")
                     .toString(),
                 QStringLiteral("archivio"));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp file, where
// its generated code needs to see the class.
QTEST_MAIN(TestBillImport)
#include "tst_billimport.moc"
