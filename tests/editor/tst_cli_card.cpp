// cartuvia-cli show and check, run as a separate program on small archives.
#include "CliRun.h"
#include "TestSupport.h"

#include "archive/Archive.h"

#include <QFileInfo>
#include <QTest>

#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {
using Run = CliRun;
// Every run gets --folder and the temporary folder's path ahead of the test's own arguments, so
// the separate program works on that folder and args can start with the subcommand.
Run cli(const QString &folder, const QStringList &args) {
    return runCli(QStringList{QStringLiteral("--folder"), folder} + args);
}
} // namespace

class TestCliCard : public QObject {
    Q_OBJECT

private slots:
    // Card 2 is stored after a plain card, so the output also proves that show takes a position
    // counted from 1 and prints only that card.
    void showPrintsEveryField() {
        TempProgramFolder folder;
        TScheda c = sampleCard(2);
        // The à and the € lie outside ASCII, so they come back intact only if the stored bytes and
        // the program's output are both decoded correctly.
        c[Field::Intestatario] = QStringLiteral("Società Acqua €");
        c[Field::Pagato] = kPaidYes;
        c[Field::DataPag] = QStringLiteral("10/01/2026");
        c[Field::File01] = QStringLiteral("ricevuta.pdf");
        writeCards(folder.path(), {sampleCard(1), c});
        const Run r = cli(folder.path(), {QStringLiteral("show"), QStringLiteral("2")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        // Fields without a value still get their line, with a space after the colon, so the
        // comparison covers the full list of fields and its order. Values not set above, such as
        // 12,50 and 15/03/2026, come from sampleCard.
        const QString expected = QStringLiteral(
            "Conto: 12345672\nImporto: 12,50\nIntestatario: Società Acqua €\n"
            "Causale: Bolletta luce n. 2\nCodContratto: \nCodPod: \nEsecutore: Mario Rossi\n"
            "CodCliente: \nCodMigrazione: \nTipoBolletta: Luce\nFattura: \nDataFat: \n"
            "Ufficio: \nNote: \nDataSca: 15/03/2026\nPreavviso: 10\nDataPag: 10/01/2026\n"
            "Timbro: \nPagato: Sì\nFile01: ricevuta.pdf\nFile02: \nFile03: \nDesc01: \n"
            "Desc02: \nDesc03: \n");
        QCOMPARE(r.out, expected);
    }

    void showRejects_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withArchive");
        // The archive of these rows holds two cards, so 3 is the first position past the end.
        QTest::newRow("beyond the end") << QStringList{"show", "3"} << true;
        // Positions start at 1, so 0 is refused although it is a number.
        QTest::newRow("zero") << QStringList{"show", "0"} << true;
        QTest::newRow("not a number") << QStringList{"show", "due"} << true;
        QTest::newRow("no position") << QStringList{"show"} << true;
        QTest::newRow("missing archive") << QStringList{"show", "1"} << false;
        QTest::newRow("check: missing archive") << QStringList{"check"} << false;
        QTest::newRow("check: extra argument") << QStringList{"check", "1"} << true;
    }
    void showRejects() {
        QFETCH(QStringList, args);
        QFETCH(bool, withArchive);
        TempProgramFolder folder;
        if (withArchive)
            writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        // Read before the run so that the last comparison can show that a refused command leaves
        // the bytes alone; the rows without an archive rely on the existence check as well.
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));
        const Run r = cli(folder.path(), args);
        // Status 2 means the command could not be carried out. It differs from the 1 that check
        // returns when it has read the archive and found something to report.
        QCOMPARE(r.status, 2);
        // The complaint goes to the error stream alone, so a caller reading the output never takes
        // it for card data.
        QCOMPARE(r.out, QString());
        QVERIFY(!r.err.isEmpty());
        // The tool never creates or changes the archive.
        QCOMPARE(QFileInfo::exists(folder.file(QStringLiteral("Bollette.pro"))), withArchive);
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);
    }

    void checkCleanArchive() {
        TempProgramFolder folder;
        // A paid card is clean only with both the flag and a valid payment date;
        // checkFindsBrokenCards stores each of them without the other.
        TScheda paid = sampleCard(2);
        paid[Field::Pagato] = kPaidYes;
        paid[Field::DataPag] = QStringLiteral("01/01/2026");
        writeCards(folder.path(), {sampleCard(1), paid});
        const Run r = cli(folder.path(), {QStringLiteral("check")});
        // With nothing to report, check still prints the count of cards and the size of the final
        // fragment, and no line for single cards.
        QCOMPARE(r.out, QStringLiteral("schede: 2\nframmento finale: 0 byte\n"));
        QCOMPARE(r.status, 0);
    }

    // Card 1 is left clean and each later card breaks a rule, so the position in a finding shows
    // which card caused it.
    void checkFindsBrokenCards() {
        TempProgramFolder folder;
        TScheda badDate = sampleCard(2);
        // April has 30 days: the text has the shape of a date, and only a calendar check can
        // refuse it.
        badDate[Field::DataSca] = QStringLiteral("31/04/2026");
        TScheda paidNoDate = sampleCard(3);
        paidNoDate[Field::Pagato] = kPaidYes;
        TScheda unpaidWithDate = sampleCard(4);
        unpaidWithDate[Field::DataPag] = QStringLiteral("02/02/2026");
        TScheda oddFlag = sampleCard(5);
        // Without the accent "Si" is not the stored "Sì". The same card also gets a bad notice, to
        // show that two findings on one card share a line, parted by a semicolon.
        oddFlag[Field::Pagato] = QStringLiteral("Si");
        oddFlag[Field::Preavviso] = QStringLiteral("1a");
        TScheda noNotice = sampleCard(6);
        // An empty notice is reported like a wrong one, with empty quotes as its value; it does
        // not count as zero days.
        noNotice[Field::Preavviso].clear();
        writeCards(folder.path(),
                   {sampleCard(1), badDate, paidNoDate, unpaidWithDate, oddFlag, noNotice});
        // A fragment left by an interrupted write is not a card, but check reports its size.
        QFile f(folder.file(QStringLiteral("Bollette.pro")));
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(100, 'x'));
        // Closing flushes the buffered bytes to disk; the program started next is another process
        // and would not see them otherwise.
        f.close();
        const Run r = cli(folder.path(), {QStringLiteral("check")});
        // The 100 extra bytes are fewer than a record, so the count stays at 6 and they show up
        // only as the final fragment.
        QCOMPARE(r.out, QStringLiteral(
                            "schede: 6\nframmento finale: 100 byte\n"
                            "scheda 2: la data di scadenza non è una data valida: \"31/04/2026\"\n"
                            "scheda 3: pagata senza data di pagamento\n"
                            "scheda 4: data di pagamento \"02/02/2026\" su una scheda non pagata\n"
                            "scheda 5: Pagato non è né \"Sì\" né \"No\": \"Si\"; i giorni di "
                            "preavviso non sono cifre: \"1a\"\n"
                            "scheda 6: i giorni di preavviso non sono cifre: \"\"\n"));
        QCOMPARE(r.status, 1);
    }

    // Damage that only raw bytes can carry: each case spoils card 2 of three and names what
    // check must say about it; cards 1 and 3 stay clean.
    void checkReportsByteDamage() {
        struct Case {
            const char *name;
            // Receives the first byte of card 2's record, so the offsets used by the cases count
            // from the start of that record.
            std::function<void(char *record)> spoil;
            QString expected;
        };
        // Gives the place of a field inside the record. The byte there holds the length of the
        // text and the characters follow it, so offset + 4 is the fourth character.
        auto at = [](Field f) { return fieldSpec(f).offset; };
        // The first case writes 200 as the length of Preavviso, which has room for 3 bytes. The
        // second puts a line break over the fourth letter of "Bolletta". The third uses 0x81,
        // which Windows-1252 leaves without a character. The last clears the whole record, which
        // still counts as a card.
        const std::vector<Case> cases = {
            {"length beyond the room", [&](char *r) { r[at(Field::Preavviso)] = char(200); },
             "Preavviso: la lunghezza 200 supera lo spazio di 3 byte"},
            {"control character inside", [&](char *r) { r[at(Field::Causale) + 4] = '\n'; },
             "Causale: caratteri di controllo nel testo"},
            {"undefined byte", [&](char *r) { r[at(Field::Intestatario) + 2] = char(0x81); },
             "Intestatario: byte senza un carattere Windows-1252"},
            {"every byte zero", [](char *r) { std::memset(r, 0, kRecordSize); },
             "tutti i byte sono zero (un buco, non una scheda)"},
        };
        // Each case starts from a new folder with three clean cards, so no damage carries over
        // from the case before.
        for (const Case &c : cases) {
            TempProgramFolder folder;
            writeCards(folder.path(), {sampleCard(1), sampleCard(2), sampleCard(3)});
            QFile f(folder.file(QStringLiteral("Bollette.pro")));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            c.spoil(bytes.data() + kRecordSize);
            // readAll leaves the position at the end of the file; without going back, the write
            // would add three more cards after the old ones instead of replacing them.
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(bytes), bytes.size());
            f.close();
            const Run r = cli(folder.path(), {QStringLiteral("check")});
            // The cases run in a plain loop, not as data rows, so the failure message has to carry
            // the name of the case.
            QVERIFY2(r.status == 1, c.name);
            const QString expected =
                "schede: 3\nframmento finale: 0 byte\nscheda 2: " + c.expected + "\n";
            QVERIFY2(r.out == expected, qPrintable(QString::fromLatin1(c.name) + ": " + r.out));
        }
    }

    void checkReportsFieldRules() {
        TempProgramFolder folder;
        TScheda noHolder = sampleCard(1);
        noHolder[Field::Intestatario].clear();
        noHolder[Field::Importo] = QStringLiteral("12.50 euro");
        TScheda badPaidDate = sampleCard(2);
        badPaidDate[Field::Pagato] = kPaidYes;
        // February never has 30 days. A paid card with an impossible date gets the finding about
        // the date, not the one about a missing payment date.
        badPaidDate[Field::DataPag] = QStringLiteral("30/02/2025");
        TScheda folders = sampleCard(3);
        // Both a path through a parent folder and a bare ".." are refused as attachment names,
        // while the empty File02 between them gives no finding.
        folders[Field::File01] = QStringLiteral("../Bollette.pro");
        folders[Field::File03] = QStringLiteral("..");
        writeCards(folder.path(), {noHolder, badPaidDate, folders});
        const Run r = cli(folder.path(), {QStringLiteral("check")});
        QCOMPARE(r.out,
                 QStringLiteral(
                     "schede: 3\nframmento finale: 0 byte\n"
                     "scheda 1: Intestatario è vuoto; l'importo non è un numero: \"12.50 euro\"\n"
                     "scheda 2: la data di pagamento non è una data valida: \"30/02/2025\"\n"
                     "scheda 3: File01: il nome del file allegato non è un semplice nome di file: "
                     "\"../Bollette.pro\"; File03: il nome del file allegato non è un semplice "
                     "nome di file: \"..\"\n"));
        QCOMPARE(r.status, 1);
    }

    // A rewrite cut short leaves its journal; check names the card it will put back and does
    // not touch either file.
    void checkReportsLeftoverJournal() {
        TempProgramFolder folder;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        // The hook takes the place of the archive's writes and returns the bytes written, as
        // pwrite does. It tells the two writes apart by size: one of exactly kRecordSize bytes is
        // the card, any other is passed on to the file.
        Archive::setWriteHook([](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
            // The journal is written whole; the archive write stops at once.
            if (size != kRecordSize)
                return ::pwrite(fd, data, size_t(size), offset);
            return 0;
        });
        {
            // The inner block destroys this Archive before the separate program looks at the same
            // folder.
            Archive a(folder.path());
            QVERIFY(a.open());
            QVERIFY(!a.rewrite(2, sampleCard(9)));
        }
        // The hook is static and would otherwise stay in place for later archives in this process.
        Archive::setWriteHook({});
        const QString journal = folder.file(QString::fromLatin1(Archive::kJournalName));
        QVERIFY(QFileInfo::exists(journal));
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));
        const Run r = cli(folder.path(), {QStringLiteral("check")});
        QCOMPARE(r.out, QStringLiteral("schede: 2\nframmento finale: 0 byte\ngiornale: una "
                                       "riscrittura interrotta della scheda 2; il programma "
                                       "rimette la scheda precedente alla prossima apertura "
                                       "dell'archivio\n"));
        // The leftover journal alone makes the status 1, since neither card has a finding.
        QCOMPARE(r.status, 1);
        QVERIFY(QFileInfo::exists(journal));
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);
    }
};

QTEST_MAIN(TestCliCard)
#include "tst_cli_card.moc"
