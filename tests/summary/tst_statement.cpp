/*
 * Checks statement::compute() on archives written to a throwaway folder: a test puts cards there,
 * asks for a payer, a bill type and two dates, and compares the cards chosen, the total and the
 * positions left out. Cards are identified by position, which counts from 1 in file order and
 * includes those the statement passes over. Inserting a card into the shared list therefore shifts
 * the positions expected in the rows of selection_data().
 */
#include "TestSupport.h"

#include "summary/Statement.h"

#include <QTest>

namespace {

// Starts from sampleCard(1) and overrides the five fields given. Amount and date go in as raw
// text, so a test can also build cards that cannot be read, with an importo of "dieci" or a
// dataPag of "31/02/2026".
TScheda paidCard(const QString &esecutore, const QString &tipo, const QString &importo,
                 const QString &dataPag, const QString &pagato = kPaidYes) {
    TScheda c = sampleCard(1);
    c[Field::Esecutore] = esecutore;
    c[Field::TipoBolletta] = tipo;
    c[Field::Importo] = importo;
    c[Field::DataPag] = dataPag;
    c[Field::Pagato] = pagato;
    return c;
}

// Positions 1..8.
QList<TScheda> archiveCards() {
    return {
        paidCard("Rossi Mario", "Luce", "10,00", "01/03/2026"),           // 1: on the start day
        paidCard("Mario ROSSI", "Gas", "5,00", "31/03/2026"),             // 2: on the end day
        paidCard("Bianchi Anna", "Luce", "7,00", "01/04/2026"),           // 3: the day after
        paidCard("Rossi Mario", "Acqua", "3,00", "15/03/2026", "No"),     // 4: unpaid
        paidCard("Verdi Luca", "Luce gas", "2,50", "10/03/2026"),         // 5
        paidCard("Rossi Mario", "Telefono", "1,00", "28/02/2026"),        // 6: the day before
        paidCard("Rossi Mario", "Luce", "4,00", "20/03/2026", "s\u00ec"), // 7: not exactly "Sì"
        paidCard("Bianchi Anna", "GAS", "6,00", "05/03/2026"),            // 8
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table first, and its partner then runs once for each row.
class TestStatement : public QObject {
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void totals_data();
    void totals();
    void unreadableCardsAreLeftOutAndNamed();
    void missingArchiveIsCreatedEmpty();
    void largeArchiveGivesOnePassResult();
};

void TestStatement::selection_data() {
    QTest::addColumn<QString>("esecutore");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<qint64>>("positions");
    QTest::addColumn<int>("filters");

    // Card 4 is dated inside the bounds but unpaid, and card 7 has its "sì" in lower case, so both
    // stay out. Cards 6 and 3 miss the bounds by one day.
    QTest::newRow("bounds included, unpaid never")
        << ""
        << ""
        << "01/03/2026"
        << "31/03/2026" << QList<qint64>{1, 2, 5, 8} << 0;
    QTest::newRow("blank filters are none") << "  "
                                            << "\t"
                                            << "01/03/2026"
                                            << "31/03/2026" << QList<qint64>{1, 2, 5, 8} << 0;
    QTest::newRow("payer folded a-z") << "ross"
                                      << ""
                                      << "01/01/2026"
                                      << "31/12/2026" << QList<qint64>{1, 2, 6} << 1;
    // The blank is part of the text looked for: " ross" occurs in "Mario ROSSI" but not in "Rossi
    // Mario". Trimming the filter would give 1, 2, 6 as in the row above.
    QTest::newRow("payer with leading blank") << " ross"
                                              << ""
                                              << "01/01/2026"
                                              << "31/12/2026" << QList<qint64>{2} << 1;
    // The filter matches anywhere in the type, so "gas" finds "Gas", "Luce gas" and "GAS".
    QTest::newRow("type only") << ""
                               << "gas"
                               << "01/01/2026"
                               << "31/12/2026" << QList<qint64>{2, 5, 8} << 1;
    QTest::newRow("both filters") << "BIANCHI"
                                  << "Luce"
                                  << "01/01/2026"
                                  << "31/12/2026" << QList<qint64>{3} << 2;
    QTest::newRow("one day") << ""
                             << ""
                             << "31/03/2026"
                             << "31/03/2026" << QList<qint64>{2} << 0;
    QTest::newRow("accented filter not folded") << "ROSS\u00cc"
                                                << ""
                                                << "01/01/2026"
                                                << "31/12/2026" << QList<qint64>{} << 1;
}

void TestStatement::selection() {
    QFETCH(QString, esecutore);
    QFETCH(QString, tipo);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<qint64>, positions);
    QFETCH(int, filters);
    TempProgramFolder folder;
    writeCards(folder.path(), archiveCards());

    const Statement st = statement::compute(folder.path(), {esecutore, tipo, from, to});
    QVERIFY(st.complete);
    QCOMPARE(st.filterCount, filters);
    QList<qint64> got;
    for (const StatementEntry &e : st.entries)
        got << e.position;
    QCOMPARE(got, positions);
    QVERIFY(st.leftOut.isEmpty());
    QCOMPARE(st.interval, "Dal   " + from + "   al   " + to);
}

void TestStatement::totals_data() {
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("total");
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004, so this row depends on the total being
    // rounded for display.
    QTest::newRow("0,10 + 0,20") << QStringList{"0,10", "0,20"} << "0,30";
    QTest::newRow("10,00 + 5,00") << QStringList{"10,00", "5,00"} << "15,00";
    QTest::newRow("1234,5") << QStringList{"1234,5"} << "1234,50";
    QTest::newRow("none") << QStringList{} << "0,00";
    QTest::newRow("rounded to four decimals") << QStringList{"1,23456"} << "1,2346";
}

void TestStatement::totals() {
    QFETCH(QStringList, amounts);
    QFETCH(QString, total);
    TempProgramFolder folder;
    QList<TScheda> cards;
    for (const QString &a : amounts)
        cards << paidCard("Rossi", "Luce", a, "10/05/2026");
    // Added for every row, so that "none" has a card in the archive but no match. If the period
    // were ignored, each total would be 99,00 too high.
    cards << paidCard("Rossi", "Luce", "99,00", "10/05/2025"); // another year
    writeCards(folder.path(), cards);
    const Statement st = statement::compute(folder.path(), {"", "", "01/01/2026", "31/12/2026"});
    QCOMPARE(st.entries.size(), amounts.size());
    QCOMPARE(st.total, total);
}

void TestStatement::unreadableCardsAreLeftOutAndNamed() {
    TempProgramFolder folder;
    writeCards(folder.path(), {
                                  paidCard("Rossi", "Luce", "10,00", "01/03/2026"),
                                  paidCard("Rossi", "Luce", "dieci", "02/03/2026"), // 2
                                  paidCard("Rossi", "Luce", "5,00", "31/02/2026"),  // 3
                                  paidCard("Rossi", "Luce", "2,00", "05/03/2026"),
                                  paidCard("Rossi", "Luce", "dieci", "05/06/2026"), // outside
                                  paidCard("Bianchi", "Luce", "x", "03/03/2026"),   // filtered
                                  paidCard("Rossi", "Luce", "abc", "", kPaidNo),    // unpaid
                              });
    // Card 3 is named although 31/02 does not exist and so cannot be placed in or out of the
    // period. The fifth card has an unreadable amount too, but its date is readable and falls in
    // June, so it is not reported. Nor are the sixth, dropped by the payer filter, and the
    // seventh, which is unpaid.
    const Statement st =
        statement::compute(folder.path(), {"rossi", "", "01/03/2026", "31/03/2026"});
    QVERIFY(st.complete);
    QCOMPARE(st.entries.size(), 2);
    QCOMPARE(st.entries[1].position, 4);
    QCOMPARE(st.total, QString("12,00"));
    QCOMPARE(st.leftOut, (QList<qint64>{2, 3}));
    QCOMPARE(statement::leftOutMessage(st.leftOut),
             QString("Attenzione: alcune schede pagate non sono state incluse nel riepilogo "
                     "perch\u00e9 l'importo o la data di pagamento non sono leggibili.\n\r\n\r"
                     "Schede escluse (posizione in archivio): 2, 3.\n\r\n\rCorreggere queste "
                     "schede nell'archivio e ripetere il riepilogo."));
    QVERIFY(statement::leftOutMessage({}).isEmpty());
}

void TestStatement::missingArchiveIsCreatedEmpty() {
    TempProgramFolder folder;
    const Statement st = statement::compute(folder.path(), {"", "", "01/01/2026", "31/12/2026"});
    QVERIFY(st.complete);
    QVERIFY(st.entries.isEmpty());
    QCOMPARE(st.total, QString("0,00"));
    QVERIFY(QFile::exists(folder.file("Bollette.pro")));
    // The default mode creates the file, while in read-only mode a missing one leaves the
    // statement incomplete. The unnamed QTemporaryDir lives until the end of this declaration, so
    // its folder still exists while compute() runs.
    const Statement ro = statement::compute(
        QTemporaryDir().path(), {"", "", "01/01/2026", "31/12/2026"}, Archive::Mode::ReadOnly);
    QVERIFY(!ro.complete);
}


// A large archive is read by several threads: the cards, the positions left out and the total
// (added in file order, to the last bit) are those of one pass over the cards.
void TestStatement::largeArchiveGivesOnePassResult() {
    TempProgramFolder folder;
    QByteArray bytes, r(kRecordSize, '\0');
    QList<qint64> expectedPositions, expectedLeftOut;
    double expectedSum = 0;
    for (int i = 0; i < 9001; ++i) {
        // The decimals are zero-filled to two digits, so i = 5 gives "5,05". The dates below run
        // from 01 to 31 March, which keeps every card inside the period.
        const QString amount = QStringLiteral("%1,%2").arg(i % 113).arg(i % 100, 2, 10, QChar('0'));
        TScheda c = paidCard("Rossi", i % 2 ? "Luce" : "Gas", amount,
                             QStringLiteral("%1/03/2026").arg(1 + i % 31, 2, 10, QChar('0')),
                             i % 5 ? kPaidYes : kPaidNo);
        if (i % 307 == 0)
            c[Field::Importo] = QStringLiteral("dieci");
        c.encode(r.data());
        bytes += r;
        // A card both unpaid and unreadable belongs in neither list, as happens when i is a
        // multiple of 1535 (5 times 307). With i = 307 the card is paid, so position 308 is
        // expected in leftOut.
        if (c[Field::Pagato] != kPaidYes)
            continue;
        if (i % 307 == 0)
            expectedLeftOut << i + 1;
        else {
            expectedPositions << i + 1;
            expectedSum += QString(amount).replace(',', '.').toDouble();
        }
    }
    folder.write("Bollette.pro", bytes);
    const Statement st = statement::compute(folder.path(), {"", "", "01/03/2026", "31/03/2026"});
    QVERIFY(st.complete);
    QList<qint64> got;
    for (const StatementEntry &e : st.entries)
        got << e.position;
    QCOMPARE(got, expectedPositions);
    QCOMPARE(st.leftOut, expectedLeftOut);
    // QCOMPARE compares doubles approximately and could hide a difference in the last bits, such
    // as one caused by adding subtotals made per thread.
    QVERIFY(st.sum == expectedSum); // exact: the same additions in the same order
}

QTEST_MAIN(TestStatement)
#include "tst_statement.moc"
