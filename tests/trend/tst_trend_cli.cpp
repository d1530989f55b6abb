// cartuvia-cli trend, run as a script runs it: the table, the JSON lines, the unusual bills
// and the chart drawn without a display, read back by tools nobody here wrote.
#include "CliRun.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the command-line tool as a separate process on a small hand-made archive and compares its
// output, error text and exit status with results worked out by hand. The fixture is written once,
// before the first test, into a folder that the later tests share, and they append their options
// to a common argument list. Expected sums, card counts and positions all follow from the order
// and amounts of the fixture's cards, so changing one card means recomputing them. Pictures go
// into the same folder under differing names and are checked through outside programs or a helper.
TScheda bill(const QString &holder, const QString &type, const QString &amount, const QString &due,
             bool paid = true) {
    // An unpaid bill gets an empty payment date; a paid one is dated as paid on its due day. The
    // amount stays as typed, so "44,5" tests that the tool itself normalises it to 44,50.
    return cardWith({{Field::Intestatario, holder},
                     {Field::TipoBolletta, type},
                     {Field::Importo, amount},
                     {Field::DataSca, due},
                     {Field::Pagato, paid ? kPaidYes : kPaidNo},
                     {Field::DataPag, paid ? due : QString()}});
}

// Order matters: a card's place in this list is the position the tool reports. The 2025 bills take
// 1 to 12, the next three 13 to 15, the gas bills 16 to 18.
QList<TScheda> fixture() {
    QList<TScheda> cards;
    // Light every month of 2025 and the start of 2026; March 2026 slips the comma.
    for (int m = 1; m <= 12; ++m)
        cards << bill("Enel", "Luce", "50,00",
                      QStringLiteral("15/%1/2025").arg(m, 2, 10, QChar('0')));
    // The lowercase "luce" must still be summed with "Luce". The 5000 bill is the only unpaid one,
    // so leaving it out makes 2026 come to 55,50 + 44,50 = 100,00 over two cards.
    cards << bill("Enel", "luce", "55,50", "15/01/2026")
          << bill("Enel", "Luce", "44,5", "15/02/2026")
          << bill("Enel", "Luce", "5000", "15/03/2026", false);
    // February is added after March, so the output's date order cannot come from the archive's
    // order. The zero bill adds nothing to a sum but still counts as a card.
    cards << bill("Eni", "Gas", "120,10", "10/01/2026") << bill("Eni", "GAS", "0,10", "10/03/2026")
          << bill("Eni", "Gas", "0,00", "10/02/2026");
    return cards;
}

// Returns standard output only and drops the error text. A caller that passes no status pointer
// notices a failed run only through output that differs from what it expects.
QString run(const QStringList &args, int *status = nullptr) {
    const CliRun r = runCli(args);
    if (status)
        *status = r.status;
    return r.out;
}

} // namespace

class TestTrendCli : public QObject {
    Q_OBJECT
    TempProgramFolder folder;
    // Ends with the subcommand and its date, so tests can only append options of trend itself.
    QStringList base;

private slots:
    void initTestCase() {
        writeCards(folder.path(), fixture());
        // A fixed day keeps default ranges independent of the clock: the chart below, given no
        // range, covers the 24 months ending in March 2026.
        base = {"--folder", folder.path(), "trend", "--today", "20/03/2026"};
    }

    void jsonLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        // The range takes in both end months, and "3/2026" without a leading zero is accepted.
        // Lines run by period, then by type.
        QTest::newRow("by month")
            << QStringList{"--from", "01/2026", "--to", "3/2026", "--json"}
            << "{\"importo\":\"120,10\",\"periodo\":\"2026-01\",\"schede\":1,\"tipo\":\"Gas\"}\n"
               "{\"importo\":\"55,50\",\"periodo\":\"2026-01\",\"schede\":1,\"tipo\":\"Luce\"}\n"
               "{\"importo\":\"0,00\",\"periodo\":\"2026-02\",\"schede\":1,\"tipo\":\"Gas\"}\n"
               "{\"importo\":\"44,50\",\"periodo\":\"2026-02\",\"schede\":1,\"tipo\":\"Luce\"}\n"
               "{\"importo\":\"0,10\",\"periodo\":\"2026-03\",\"schede\":1,\"tipo\":\"Gas\"}\n"
               "{\"importo\":\"5000,00\",\"periodo\":\"2026-03\",\"schede\":1,\"tipo\":\"Luce\"}\n";
        // Twelve bills of 50,00 make 600,00 for 2025. Gas keeps all three cards, 120,10 + 0,10 +
        // 0,00 = 120,20.
        QTest::newRow("by year, paid only")
            << QStringList{"--by", "year", "--pagate", "--json"}
            << "{\"importo\":\"600,00\",\"periodo\":\"2025\",\"schede\":12,\"tipo\":\"Luce\"}\n"
               "{\"importo\":\"120,20\",\"periodo\":\"2026\",\"schede\":3,\"tipo\":\"Gas\"}\n"
               "{\"importo\":\"100,00\",\"periodo\":\"2026\",\"schede\":2,\"tipo\":\"Luce\"}\n";
        QTest::newRow("one type, however written")
            << QStringList{"--by", "year", "--tipo", "gas", "--json"}
            << "{\"importo\":\"120,20\",\"periodo\":\"2026\",\"schede\":3,\"tipo\":\"Gas\"}\n";
    }
    // Each year against the one before and the last year's months beside the year before's,
    // worked out by hand: the same core the window's year page uses.
    void compareYears() {
        // Starts at a value that is not success, so a status that was never filled in cannot pass
        // the check.
        int status = -1;
        const QString out = run(base + QStringList{"--compare"}, &status);
        QCOMPARE(status, 0);
        const QStringList lines = out.split(QLatin1Char('\n'));
        // Collapses the column padding, so only the words and figures are compared here. An index
        // past the end gives an empty string, so a short output fails the comparison instead of
        // reading out of bounds.
        auto simplified = [&](int i) { return lines.value(i).simplified(); };
        QCOMPARE(simplified(0), QStringLiteral("Tipo 2025 2026 2026 su 2025"));
        // With 0,00 in the earlier year there is nothing to divide by, so a dash stands in place
        // of a percentage.
        QCOMPARE(simplified(1), QStringLiteral("Gas 0,00 120,20 -"));
        QCOMPARE(simplified(2), QStringLiteral("Luce 600,00 5100,00 +750%"));
        // (5220,20 - 600) / 600 is 770,03%, shown as +770%: one decimal at most, and none when it
        // is zero.
        QCOMPARE(simplified(3), QStringLiteral("Totale 600,00 5220,20 +770%"));
        QCOMPARE(simplified(5), QStringLiteral("Mese 2025 2026 Variazione"));
        // Both types are added per month: 55,50 + 120,10 = 175,60, which is 251,2% above 50,00.
        QCOMPARE(simplified(6), QStringLiteral("Gennaio 50,00 175,60 +251,2%"));
        QCOMPARE(simplified(8), QStringLiteral("Marzo 50,00 5000,10 +9900,2%"));
        // April 2026 has no cards and lies after the given day, yet it is listed as 0,00 and so as
        // a full drop.
        QCOMPARE(simplified(9), QStringLiteral("Aprile 50,00 0,00 -100%"));
        QCOMPARE(simplified(18), QStringLiteral("Totale 600,00 5220,20 +770%"));

        // The type filter applies before the totals, so the Totale lines repeat the Luce figures.
        // The first year has no earlier one and carries no variazione key.
        const QString json = run(base + QStringList{"--compare", "--json", "--tipo", "luce"});
        QCOMPARE(json,
                 QStringLiteral(
                     "{\"anno\":2025,\"importo\":\"600,00\",\"schede\":12,\"tipo\":\"Luce\"}\n"
                     "{\"anno\":2026,\"importo\":\"5100,00\",\"schede\":3,\"tipo\":\"Luce\","
                     "\"variazione\":\"+750%\"}\n"
                     "{\"anno\":2025,\"importo\":\"600,00\",\"schede\":12,\"tipo\":\"Totale\"}\n"
                     "{\"anno\":2026,\"importo\":\"5100,00\",\"schede\":3,\"tipo\":\"Totale\","
                     "\"variazione\":\"+750%\"}\n"));
        // The two modes exclude each other: nothing may reach standard output, and the status must
        // be a failure.
        QCOMPARE(run(base + QStringList{"--compare", "--unusual"}, &status), QString());
        QVERIFY(status != 0);
    }

    void jsonLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        int status = -1;
        QCOMPARE(run(base + args, &status), out);
        QCOMPARE(status, 0);
    }

    void table() {
        // Compared with its exact padding, unlike the year comparison. Gas reads 0,00 both in
        // December, which has no gas card, and in February, which has one of zero.
        QCOMPARE(run(base + QStringList{"--from", "12/2025", "--to", "02/2026"}),
                 QStringLiteral("Periodo     Gas    Luce  Totale\n"
                                "2025-12    0,00   50,00   50,00\n"
                                "2026-01  120,10   55,50  175,60\n"
                                "2026-02    0,00   44,50   44,50\n"
                                "Totale   120,10  150,00  270,10\n"));
    }

    void unusualBills() {
        int status = -1;
        const QString out = run(base + QStringList{"--unusual", "--json"}, &status);
        QCOMPARE(status, 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // Only the slipped Luce bill is reported. The gas bill of 0,10 has just two earlier cards,
        // too few to be judged.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("{\"fields\":{\"Causale\":"), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("\"DataSca\":\"15/03/2026\""), qPrintable(lines[0]));
        // Position 15 is March 2026 and position 3 is March 2025, the card of a year before that
        // serves as reference.
        QVERIFY2(lines[0].endsWith("\"position\":15,\"posizione_riferimento\":3,"
                                   "\"riferimento\":\"50,00\"}"),
                 qPrintable(lines[0]));
        QCOMPARE(run(base + QStringList{"--unusual"}),
                 QStringLiteral("scheda 15  15/03/2026  Enel  Luce  € 5000,00  abituale € 50,00 "
                                "(scheda 3 del 15/03/2025)\n"));
    }

    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        // Status 1 means a valid request that found nothing, with no error text; status 2, in the
        // later rows, means a request that was refused, with a message.
        QTest::newRow("nothing in the range")
            << QStringList{"--from", "01/2020", "--to", "12/2020"} << 1 << "";
        QTest::newRow("no unusual bill before 2026")
            << QStringList{"--unusual", "--to", "12/2025"} << 1 << "";
        QTest::newRow("a month that is none")
            << QStringList{"--from", "13/2025"} << 2
            << "cartuvia-cli trend: mese non valido per --from: 13/2025 (forma mm/aaaa)\n";
        QTest::newRow("range backwards")
            << QStringList{"--from", "03/2026", "--to", "02/2026"} << 2
            << "cartuvia-cli trend: l'ultimo mese (02/2026) viene prima del primo (03/2026)\n";
        QTest::newRow("by what") << QStringList{"--by", "week"} << 2
                                 << "cartuvia-cli trend: --by vuole month o year, non week\n";
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, err);
        const CliRun r = runCli(base + args);
        QCOMPARE(r.status, status);
        QCOMPARE(r.err, err);
    }

    void noArchive() {
        // A fresh folder into which no cards are written, separate from the shared one.
        TempProgramFolder empty;
        const CliRun r = runCli({"--folder", empty.path(), "trend"});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("cartuvia-cli trend: archivio illeggibile: "), qPrintable(r.err));
    }

    // The chart as SVG: well-formed for xmllint, and its texts (read by Python's XML parser)
    // hold the title, the months and, in the legend, the type names.
    void svgReadBack() {
        const QString svg = folder.file("grafico.svg");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // the tool needs no display of its own
        const CliRun r = runCli(base + QStringList{"--svg", svg}, env);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Asking for a picture replaces the table, so standard output stays empty.
        QCOMPARE(r.out, QString());
        const CliRun lint = runProgram("xmllint", {"--noout", svg});
        QVERIFY2(lint.status == 0, qPrintable("xmllint: " + lint.err));
        // ElementTree puts the namespace in braces before a tag name, hence the match on the
        // ending "}text". Joining the inner text keeps a label whole even if it is split into
        // nested elements.
        const CliRun texts = runProgram(
            "python3", {"-c",
                        "import sys, xml.etree.ElementTree as E\n"
                        "for e in E.parse(sys.argv[1]).iter():\n"
                        "    if e.tag.endswith('}text') and ''.join(e.itertext()).strip():\n"
                        "        print(''.join(e.itertext()).strip())\n",
                        svg});
        QVERIFY2(texts.status == 0, qPrintable(texts.err));
        const QStringList words = texts.out.split('\n', Qt::SkipEmptyParts);
        // Each entry must equal a whole text element, not part of one. "Apr 24" and "Mar 26" are
        // the two ends of the default range.
        for (const char *w : {"Gas", "Luce", "Importo insolito", "Mar 26", "Apr 24",
                              "Andamento delle spese per mese, da 04/2024 a 03/2026"})
            QVERIFY2(words.contains(QString::fromUtf8(w)),
                     qPrintable(QString::fromUtf8(w) + " not in " + words.join(" | ")));
    }

    void png() {
        const QString file = folder.file("grafico.png");
        const CliRun r = runCli(base + QStringList{"--by", "year", "--png", file});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(identify(file), QStringLiteral("PNG 1600x900"));
    }

    // A tool whose folder lacks the charts module says so, and still prints its table.
    void withoutTheChartsModule() {
        QTemporaryDir dir;
        const QString tool = dir.filePath("cartuvia-cli");
        // Only the executable is copied, so no charts module lies beside it; the copy keeps the
        // permissions that let it run.
        QVERIFY(QFile::copy(QStringLiteral(CARTUVIA_CLI_PATH), tool));
        const CliRun r = runProgram(tool, base + QStringList{"--png", folder.file("g.png")});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err,
                 QStringLiteral("cartuvia-cli trend: impossibile disegnare il grafico: manca "
                                "il modulo dei grafici (cartuvia_chart.so): reinstallare il "
                                "programma\n"));
        // No other test may create this file in the shared folder, or the check would fail for the
        // wrong reason.
        QVERIFY(!QFile::exists(folder.file("g.png")));
        const CliRun table = runProgram(tool, base + QStringList{"--by", "year"});
        QCOMPARE(table.status, 0);
        QVERIFY(table.out.startsWith("Periodo "));
    }

    void pictureInAFolderThatIsNone() {
        // The missing parent folders are not created for the user; the run ends with status 2 and
        // an error.
        const CliRun r = runCli(base + QStringList{"--png", folder.file("no/such/folder/g.png")});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("cartuvia-cli trend: impossibile scrivere il grafico in "),
                 qPrintable(r.err));
    }
};

// Gives the test a core application without a GUI, so it runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTrendCli)
#include "tst_trend_cli.moc"
