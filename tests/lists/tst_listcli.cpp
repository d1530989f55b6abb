/*
 * Runs the command line on a temporary folder holding five known cards and checks the exit status,
 * standard output and standard error it gives back. Each list run is a data row of arguments,
 * expected card indexes and status; the expected text is built with lists::cardLine from the cards
 * in memory. Folder and cards are set up once and only read afterwards, so the tests do not depend
 * on each other's order.
 */
#include "CliRun.h"
#include "TestSupport.h"
#include "lists/CardLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using Run = CliRun;
Run cli(const QStringList &args) { return runCli(args); }

TScheda card(const QString &tipo, const QString &sca, const QString &preavviso,
             const QString &pagato) {
    TScheda c = sampleCard(1);
    c[Field::TipoBolletta] = tipo;
    c[Field::DataSca] = sca;
    c[Field::Preavviso] = preavviso;
    c[Field::Pagato] = pagato;
    return c;
}

} // namespace

class TestListCli : public QObject {
    Q_OBJECT

    TempProgramFolder folder;
    // Kept in file order, because the data rows name cards by index; a card's position in the
    // archive is its index plus one.
    QList<TScheda> cards;

private slots:
    void initTestCase() {
        cards = {card("Gas", "20/06/2024", "10", "No"), card("Acqua", "01/06/2024", "0", "No"),
                 card("Luce", "01/06/2024", "0", "S\u00ec"), card("Tari \u20AC", "xx", "0", "No"),
                 card("Luce", "30/06/2024", "5", "No")};
        writeCards(folder.path(), cards);
    }

    void lines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("cardIndexes"); // expected, in list order
        QTest::addColumn<int>("status");
        const QString f = folder.path();
        // Gas falls due on 20/06 with 10 days' notice, so it is listed from 10/06; the Luce card
        // of 30/06 with 5 days' notice starts only on 25/06. Acqua comes first because output is
        // sorted by line, not by file position.
        QTest::newRow("due") << QStringList{"--folder", f, "due", "--today", "15/06/2024"}
                             << QList<int>{1, 0} << 0;
        QTest::newRow("overdue") << QStringList{"--folder", f, "overdue", "--today", "15/06/2024"}
                                 << QList<int>{1} << 0;
        // A card due today is not yet overdue, and an empty list gives status 1 instead of 0.
        QTest::newRow("nothing overdue")
            << QStringList{"--folder", f, "overdue", "--today", "01/06/2024"} << QList<int>{} << 1;
        QTest::newRow("search folded")
            << QStringList{"--folder", f, "search", "--tipo", "LUCE"} << QList<int>{2, 4} << 0;
        QTest::newRow("search and")
            << QStringList{"--folder", f, "search", "--tipo", "luce", "--scadenza", "30/06"}
            << QList<int>{4} << 0;
        // The two Luce lines have the same type and amount, so the date text puts 01/06 before
        // 30/06. Search also lists the paid card and the one with an unreadable date.
        QTest::newRow("search all")
            << QStringList{"--folder", f, "search"} << QList<int>{1, 0, 2, 4, 3} << 0;
    }
    void lines() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, cardIndexes);
        QFETCH(int, status);
        const Run r = cli(args);
        QCOMPARE(r.status, status);
        QString expected;
        for (int i : cardIndexes)
            expected += lists::cardLine(cards[i]) + "\n";
        QCOMPARE(r.out, expected);
    }

    void unreadableCardsAreReportedOnStandardError() {
        const Run r = cli({"--folder", folder.path(), "overdue", "--today", "15/06/2024"});
        QVERIFY2(r.err.contains("illeggibili: 4"), qPrintable(r.err));
    }

    void jsonCarriesPositionAndFields() {
        const Run r = cli({"--folder", folder.path(), "search", "--tipo", "tari", "--json"});
        QCOMPARE(r.status, 0);
        const QStringList rows = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1);
        const QJsonObject o = QJsonDocument::fromJson(rows[0].toUtf8()).object();
        // Positions count from 1, so cards[3] is reported as 4.
        QCOMPARE(o.value("position").toInt(), 4);
        QCOMPARE(o.value("fields").toObject().value("TipoBolletta").toString(),
                 QStringLiteral("Tari \u20AC"));
        QCOMPARE(o.value("fields").toObject().value("Conto").toString(), cards[3][Field::Conto]);
    }

    void errors() {
        // February has no 31st, so the date is refused with status 2 instead of being moved into
        // March.
        QCOMPARE(cli({"--folder", folder.path(), "due", "--today", "31/02/2024"}).status, 2);
        QCOMPARE(cli({"--folder", folder.path(), "search", "--tipo"}).status, 2);
        TempProgramFolder empty;
        const Run r = cli({"--folder", empty.path(), "due"});
        QCOMPARE(r.status, 2); // no archive: reported, and nothing is created
        QVERIFY(!QFile::exists(empty.file("Bollette.pro")));
    }
};

QTEST_MAIN(TestListCli)
#include "tst_listcli.moc"
