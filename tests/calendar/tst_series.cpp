/*
 * Recurring bills are recognised among cards, and the next one predicted, from small tables
 * written as text. bills() turns the rows into bills, series::find groups them, and summary()
 * flattens the result into strings that can be compared with the expected ones. The expected()
 * test goes one step further and asks which series are still worth listing on a fixed day. The
 * last two tests read a folder on disk instead, so they also cover cards with unreadable dates and
 * an absent archive.
 */
#include "TestSupport.h"
#include "archive/Amount.h"
#include "archive/DateText.h"
#include "calendar/Series.h"

#include <QtTest>

namespace {

// Text that does not parse becomes a null QDate. The rows spell their years in full, so the 2026
// passed to the parser is not what dates them.
QDate date(const QString &text) {
    const auto d = datetext::parse(text, 2026);
    return d ? *d : QDate();
}

// "holder|type|dd/mm/yyyy|amount", the card's position being its place in the list (from 1).
std::vector<series::Bill> bills(const QStringList &rows) {
    std::vector<series::Bill> out;
    qint64 position = 0;
    for (const QString &row : rows) {
        const QStringList f = row.split(u'|');
        // The counter is raised before it is stored, so the first row gets position 1. A row must
        // have all four fields, since they are taken by index.
        out.push_back({f[0], f[1], date(f[2]), amount::read(f[3]), ++position});
    }
    return out;
}

// "holder|type|months|expected|estimate|positions" of each series found.
QStringList summary(const std::vector<series::Series> &found) {
    QStringList out;
    // The order found by series::find is kept, so a comparison of summaries also checks how the
    // series are sorted.
    for (const series::Series &s : found)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(s.holder, s.type)
                   .arg(s.months)
                   .arg(datetext::write(s.expected), series::estimateText(s),
                        series::positionsText(s));
    return out;
}

} // namespace

class TestSeries : public QObject {
    Q_OBJECT

private slots:
    void find_data() {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("found");
        // Only the last three bills count: their amounts 60, 55 and 70 have the median 60,00, and
        // the positions are 2, 3, 4. The expected date is the last due date plus one month, 02/04
        // to 02/05.
        QTest::newRow("monthly, a few days late or early")
            << QStringList{"Rossi Mario|Telefono|03/01/2026|50",
                           "Rossi Mario|Telefono|01/02/2026|60",
                           "Rossi Mario|Telefono|05/03/2026|55",
                           "Rossi Mario|Telefono|02/04/2026|70"}
            << QStringList{"Rossi Mario|Telefono|1|02/05/2026|60,00|2, 3, 4"};
        // Positions follow the due dates, not the list: by date the cards are 2, 1, 4, 3, and the
        // last three are 1, 4, 3. Their amounts 90, 85 and 100,5 have the median 90,00.
        QTest::newRow("bimonthly, jittered, cards out of date order")
            << QStringList{"Bianchi Anna|Luce|12/03/2025|90", "Bianchi Anna|Luce|10/01/2025|80",
                           "Bianchi Anna|Luce|11/07/2025|100,5", "Bianchi Anna|Luce|08/05/2025|85"}
            << QStringList{"Bianchi Anna|Luce|2|11/09/2025|90,00|1, 4, 3"};
        QTest::newRow("yearly") << QStringList{"Verdi Luca|Bollo auto|15/06/2023|210,40",
                                               "Verdi Luca|Bollo auto|20/06/2024|212,10",
                                               "Verdi Luca|Bollo auto|10/06/2025|209,99"}
                                << QStringList{
                                       "Verdi Luca|Bollo auto|12|10/06/2026|210,40|1, 2, 3"};
        QTest::newRow("every four months")
            << QStringList{"Neri|Acqua|01/02/2025|30", "Neri|Acqua|03/06/2025|31",
                           "Neri|Acqua|28/09/2025|32", "Neri|Acqua|02/02/2026|33"}
            << QStringList{"Neri|Acqua|4|02/06/2026|32,00|2, 3, 4"};
        // The gaps are 45, 106 and 30 days, so no single period fits them.
        QTest::newRow("irregular gaps")
            << QStringList{"Rossi|Gas|01/01/2025|10", "Rossi|Gas|15/02/2025|10",
                           "Rossi|Gas|01/06/2025|10", "Rossi|Gas|01/07/2025|10"}
            << QStringList{};
        QTest::newRow("two cards only")
            << QStringList{"Rossi|Gas|01/01/2025|10", "Rossi|Gas|01/02/2025|10"} << QStringList{};
        QTest::newRow("mixed types under one holder")
            << QStringList{"Rossi|Luce|01/01/2026|10", "Rossi|Gas|01/02/2026|10",
                           "Rossi|Acqua|01/03/2026|10", "Rossi|Tari|01/04/2026|10"}
            << QStringList{};
        // The three spellings are one group once trimmed and folded. Each occurs once, so the
        // shown one is the latest card's.
        QTest::newRow("holder and type folded and trimmed as the lists fold them")
            << QStringList{" rossi mario|luce|01/01/2026|10", "ROSSI MARIO |LUCE |01/02/2026|20",
                           "Rossi Mario|Luce|01/03/2026|30"}
            << QStringList{"Rossi Mario|Luce|1|01/04/2026|20,00|1, 2, 3"};
        // The group shows the spelling most of its cards use, not the last card's ("luce").
        QTest::newRow("the most frequent spelling, not the last card's")
            << QStringList{"Rossi Mario|Luce|01/01/2026|10", "Rossi Mario|Luce|01/02/2026|20",
                           "ROSSI MARIO|Luce|01/03/2026|30", "Rossi Mario|luce|01/04/2026|40"}
            << QStringList{"Rossi Mario|Luce|1|01/05/2026|30,00|2, 3, 4"};
        QTest::newRow("a tie goes to the latest card")
            << QStringList{"Neri|gas|01/01/2026|10", "NERI|Gas|01/02/2026|20",
                           "neri|GAS|01/03/2026|30"}
            << QStringList{"neri|GAS|1|01/04/2026|20,00|1, 2, 3"};
        // "Città" and "città" differ only in a plain letter, but "CITTÀ" stays apart because of
        // its "À". That leaves groups of two cards and one, too few for a series.
        QTest::newRow("accented letters are not folded")
            << QStringList{"Città|Acqua|01/01/2026|10", "CITTÀ|Acqua|01/02/2026|10",
                           "città|Acqua|01/03/2026|10"}
            << QStringList{};
        QTest::newRow("end of month: 31/01 + one month is the last day of February")
            << QStringList{"Neri|Rata|30/11/2025|100", "Neri|Rata|31/12/2025|100",
                           "Neri|Rata|31/01/2026|100"}
            << QStringList{"Neri|Rata|1|28/02/2026|100,00|1, 2, 3"};
        QTest::newRow("end of month in a leap year")
            << QStringList{"Neri|Rata|30/11/2027|100", "Neri|Rata|31/12/2027|100",
                           "Neri|Rata|31/01/2028|100"}
            << QStringList{"Neri|Rata|1|29/02/2028|100,00|1, 2, 3"};
        // Cards 2 and 3 have the same date and amount. The later position, 3, is the one reported,
        // and the duplicate does not add a gap of zero days.
        QTest::newRow("a bill entered twice counts once")
            << QStringList{"Gialli|Gas|01/01/2026|10", "Gialli|Gas|01/02/2026|20",
                           "Gialli|Gas|01/02/2026|20", "Gialli|Gas|01/03/2026|30"}
            << QStringList{"Gialli|Gas|1|01/04/2026|20,00|1, 3, 4"};
        // The card with "abc" still counts for the period and keeps its position. The estimate is
        // the middle of the two readable amounts, 10 and 30, hence 20,00.
        QTest::newRow("an unreadable amount leaves the median of the others")
            << QStringList{"Gialli|Gas|01/01/2026|10", "Gialli|Gas|01/02/2026|abc",
                           "Gialli|Gas|01/03/2026|30"}
            << QStringList{"Gialli|Gas|1|01/04/2026|20,00|1, 2, 3"};
        // B comes first because 01/04/2026 is before 10/04/2026, although A is first by name. The
        // cards alternate, so each series must pick out its own positions.
        QTest::newRow("two series ordered by expected date")
            << QStringList{"B|Luce|01/01/2026|10", "A|Gas|10/10/2025|5",   "B|Luce|01/02/2026|10",
                           "A|Gas|10/12/2025|5",   "B|Luce|01/03/2026|10", "A|Gas|10/02/2026|5"}
            << QStringList{"B|Luce|1|01/04/2026|10,00|1, 3, 5", "A|Gas|2|10/04/2026|5,00|2, 4, 6"};
    }
    void find() {
        QFETCH(QStringList, cards);
        QFETCH(QStringList, found);
        QCOMPARE(summary(series::find(bills(cards))), found);
    }

    // Today is 01/03/2026 in every row.
    void expected_data() {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<bool>("listed");
        QTest::newRow("monthly, next bill in a fortnight")
            << QStringList{"R|Tel|15/12/2025|1", "R|Tel|15/01/2026|1", "R|Tel|15/02/2026|1"}
            << true;
        // From 01/03/2026, 60 days lead to 30/04/2026, so the limit itself is included; the next
        // row is one day past it.
        QTest::newRow("next bill exactly 60 days ahead")
            << QStringList{"R|Bollo|30/04/2024|1", "R|Bollo|30/04/2025|1", "R|Bollo|01/05/2023|1"}
            << true;
        QTest::newRow("next bill 61 days ahead, not yet")
            << QStringList{"R|Bollo|01/05/2023|1", "R|Bollo|01/05/2024|1", "R|Bollo|01/05/2025|1"}
            << false;
        QTest::newRow("yearly, four months ahead, not yet")
            << QStringList{"R|Bollo|01/07/2023|1", "R|Bollo|01/07/2024|1", "R|Bollo|01/07/2025|1"}
            << false;
        // The bill was expected on 15/01/2026 and the period is two months, so the series stays
        // listed until 15/03/2026.
        QTest::newRow("late by less than one period")
            << QStringList{"R|Luce|15/07/2025|1", "R|Luce|15/09/2025|1", "R|Luce|15/11/2025|1"}
            << true;
        QTest::newRow("ended: late by more than one period")
            << QStringList{"R|Luce|01/05/2025|1", "R|Luce|01/07/2025|1", "R|Luce|01/09/2025|1"}
            << false;
        // Expected on 01/02/2026 with a period of one month, the bill is late by exactly that
        // month on 01/03/2026, and the series is dropped.
        QTest::newRow("late by exactly one period has ended")
            << QStringList{"R|Tel|01/11/2025|1", "R|Tel|01/12/2025|1", "R|Tel|01/01/2026|1"}
            << false;
    }
    void expected() {
        QFETCH(QStringList, cards);
        QFETCH(bool, listed);
        const auto all = series::find(bills(cards));
        // One series must be found first. Otherwise a row that expects nothing listed would pass
        // merely because find() had recognised no series.
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(series::expected(all, QDate(2026, 3, 1)).size(), size_t(listed ? 1 : 0));
    }

    // The archive is read in one pass: cards whose due date does not read stay out of the
    // series, and the positions are the cards' own.
    void scanArchive() {
        TempProgramFolder folder;
        QList<TScheda> cards;
        const QStringList dates = {"10/01/2026", "xx/02/2026", "12/02/2026", "09/03/2026"};
        for (int i = 0; i < dates.size(); ++i) {
            TScheda c = sampleCard(i);
            c[Field::DataSca] = dates[i];
            c[Field::Importo] = QStringLiteral("%1,00").arg(40 + i);
            cards << c;
        }
        TScheda other = sampleCard(9);
        other[Field::TipoBolletta] = QStringLiteral("Gas");
        // Inserting the Gas card second moves the later cards down: the unreadable date is at
        // position 3, and the Luce cards left are 1, 4 and 5. Their amounts 40, 42 and 43 give the
        // estimate 42,00.
        cards.insert(1, other);
        writeCards(folder.path(), cards);
        const series::Scan scan = series::scanArchive(folder.path(), 2026);
        QVERIFY(scan.ok);
        QCOMPARE(summary(scan.series),
                 QStringList{"Enel Energia S.p.A.|Luce|1|09/04/2026|42,00|1, 4, 5"});
        QCOMPARE(series::describe(scan.series.front()),
                 QStringLiteral("Enel Energia S.p.A.  Luce  attesa il 09/04/2026  stima \u20ac "
                                "42,00  schede 1, 4, 5"));
    }

    // A folder with no archive must be reported as a failed scan with a reason, so that it cannot
    // be mistaken for an archive without series.
    void missingArchive() {
        TempProgramFolder folder;
        const series::Scan scan = series::scanArchive(folder.path(), 2026);
        QVERIFY(!scan.ok);
        QVERIFY(!scan.error.isEmpty());
    }
};

QTEST_MAIN(TestSeries)
#include "tst_series.moc"
