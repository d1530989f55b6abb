// The sums of the spending trend: types folded into one and shown as most often written, and
// every total equal to the payment statement's for the same period and type.
#include "TestSupport.h"

#include "summary/Statement.h"
#include "trend/ChartModule.h"
#include "trend/Trend.h"

#include <QTest>

namespace {

TScheda bill(const QString &type, const QString &amount, const QString &due, bool paid,
             const QString &holder = QStringLiteral("Enel Energia")) {
    return cardWith({{Field::TipoBolletta, type},
                     {Field::Importo, amount},
                     {Field::DataSca, due},
                     {Field::Intestatario, holder},
                     {Field::Pagato, paid ? kPaidYes : kPaidNo},
                     // The statement goes by the payment date: paid on the due date, the two agree.
                     {Field::DataPag, paid ? due : QString()}});
}

QList<TScheda> household() {
    return {
        bill("Luce", "84,50", "15/01/2025", true),
        bill("LUCE", "0,10", "20/01/2025", true),
        bill(" Luce ", "0,20", "15/03/2025", true),
        bill("Luce", "12,345", "15/05/2025", false), // not paid: only without --pagate
        bill("Luce", "7", "15/01/2026", true),
        bill("gas  metano", "150", "28/02/2025", true, "Eni"),
        bill("Gas metano", "99,99", "31/12/2025", true, "Eni"),
        bill("GAS   METANO", "45,5", "01/01/2026", true, "Eni"),
        bill("gas  metano", "1e2", "10/10/2026", true, "Eni"),
        bill("Acqua", "33,33", "15/06/2025", true, "Acea"),
        bill("Acqua", "dodici", "15/07/2025", true, "Acea"), // no amount: nowhere counted
        bill("Acqua", "10,00", "31/02/2025", true, "Acea"),  // no date: nowhere counted
        bill("Acqua", "66,67", "15/06/2026", true, "Acea"),
    };
}

QString lastDay(int year, int month) {
    return QDate(year, month, 1).addMonths(1).addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestTrend : public QObject {
    Q_OBJECT
    TempProgramFolder folder;
    trend::Table paid, all;

    trend::Table compute(bool paidOnly, const QString &tipo = QString()) {
        trend::Criteria c;
        c.fromMonth = 2025 * 12;
        c.toMonth = 2026 * 12 + 11;
        c.paidOnly = paidOnly;
        c.tipo = tipo;
        return trend::compute(folder.path(), c, 2026);
    }

private slots:
    void initTestCase() {
        writeCards(folder.path(), household());
        paid = compute(true);
        all = compute(false);
        QVERIFY(paid.ok && all.ok);
    }

    // One type however it is written, shown in its most frequent spelling.
    void typesFolded() { QCOMPARE(all.types, QStringList({"Acqua", "gas  metano", "Luce"})); }

    void totalsAgreeWithTheStatement_data() {
        QTest::addColumn<QString>("tipo"); // the statement's filter, and the trend's type
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month"); // 0: the whole year
        for (const char *tipo : {"luce", "gas", "acqua", ""})
            for (int year : {2025, 2026}) {
                const QByteArray name = *tipo ? QByteArray(tipo) : QByteArray("tutti");
                QTest::addRow("%s %d", name.constData(), year)
                    << QString::fromLatin1(tipo) << year << 0;
                for (int month : {1, 2, 6, 12})
                    QTest::addRow("%s %02d/%d", name.constData(), month, year)
                        << QString::fromLatin1(tipo) << year << month;
            }
    }
    void totalsAgreeWithTheStatement() {
        QFETCH(QString, tipo);
        QFETCH(int, year);
        QFETCH(int, month);
        StatementCriteria criteria;
        criteria.tipo = tipo;
        criteria.from =
            QStringLiteral("01/%1/%2").arg(month ? month : 1, 2, 10, QChar('0')).arg(year);
        criteria.to = lastDay(year, month ? month : 12);
        const Statement st = statement::compute(folder.path(), criteria, Archive::Mode::ReadOnly);
        QVERIFY(st.complete);

        // The type's own row of the unfiltered table, and the total of the filtered one.
        const int type = tipo.isEmpty()
                             ? -1
                             : int(paid.types.indexOf(tipo == "gas" ? QStringLiteral("gas  metano")
                                                      : tipo == "luce" ? QStringLiteral("Luce")
                                                                       : QStringLiteral("Acqua")));
        const trend::Table filtered = compute(true, tipo);
        const int m = year * 12 + (month ? month : 1) - 1;
        const trend::Cell own = type < 0 ? (month ? paid.monthTotal(m) : paid.yearTotal(year))
                                         : (month ? paid.at(type, m) : paid.yearOf(type, year));
        const trend::Cell total = month ? filtered.monthTotal(m) : filtered.yearTotal(year);
        QCOMPARE(unusual::amountText(own.sum), st.total);
        QCOMPARE(unusual::amountText(total.sum), st.total);
        QCOMPARE(own.cards, qint64(st.entries.size()));
    }

    // The sums worked out by hand, so that a fault in the amount reader the statement shares
    // does not pass unseen.
    void sumsWrittenOut_data() {
        QTest::addColumn<QString>("type"); // empty: all types
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month"); // 0: the whole year
        QTest::addColumn<QString>("sum");
        QTest::addColumn<qint64>("cards");
        QTest::newRow("Luce 2025") << "Luce" << 2025 << 0 << "84,80" << qint64(3);
        QTest::newRow("Luce 01/2025") << "Luce" << 2025 << 1 << "84,60" << qint64(2);
        QTest::newRow("Luce 2026") << "Luce" << 2026 << 0 << "7,00" << qint64(1);
        QTest::newRow("gas 2025") << "gas  metano" << 2025 << 0 << "249,99" << qint64(2);
        QTest::newRow("gas 2026, 1e2 read as 100")
            << "gas  metano" << 2026 << 0 << "145,50" << qint64(2);
        QTest::newRow("Acqua 2025, unreadable left out")
            << "Acqua" << 2025 << 0 << "33,33" << qint64(1);
        QTest::newRow("all 2025") << "" << 2025 << 0 << "368,12" << qint64(6);
        QTest::newRow("all 2026") << "" << 2026 << 0 << "219,17" << qint64(4);
        QTest::newRow("all 12/2025") << "" << 2025 << 12 << "99,99" << qint64(1);
    }
    void sumsWrittenOut() {
        QFETCH(QString, type);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, sum);
        QFETCH(qint64, cards);
        const int t = int(paid.types.indexOf(type));
        QVERIFY(type.isEmpty() || t >= 0);
        const int m = year * 12 + month - 1;
        const trend::Cell c = type.isEmpty() ? (month ? paid.monthTotal(m) : paid.yearTotal(year))
                                             : (month ? paid.at(t, m) : paid.yearOf(t, year));
        QCOMPARE(unusual::amountText(c.sum), sum);
        QCOMPARE(c.cards, cards);
    }

    // Each year against the year before, by type and in all, as the window's year table and
    // the tool's --compare show it.
    void yearOverYear() {
        const trend::YearTable y = trend::compareYears(paid);
        QCOMPARE(y.years, QList<int>({2025, 2026}));
        QCOMPARE(y.rows, QStringList({"Acqua", "gas  metano", "Luce", "Totale"}));
        QStringList shown;
        for (size_t r = 0; r < y.cells.size(); ++r) {
            QCOMPARE(y.changes[r][0], std::nullopt); // the first year has no year before
            shown << QStringLiteral("%1 %2 %3")
                         .arg(unusual::amountText(y.cells[r][0].sum),
                              unusual::amountText(y.cells[r][1].sum),
                              y.changes[r][1] ? trend::percentText(*y.changes[r][1])
                                              : QStringLiteral("-"));
        }
        QCOMPARE(shown, QStringList({"33,33 66,67 +100%", "249,99 145,50 -41,8%",
                                     "84,80 7,00 -91,7%", "368,12 219,17 -40,5%"}));
    }

    // This year's months beside last year's, all types together; no change where last year
    // spent nothing.
    void monthsAgainstTheYearBefore() {
        const trend::MonthsAgainst m = trend::compareMonths(paid, 2026);
        QCOMPARE(m.thisYear, 2026);
        QCOMPARE(m.lastYear, 2025);
        auto row = [&](int i) {
            return QStringLiteral("%1 %2 %3")
                .arg(unusual::amountText(m.before[size_t(i)].sum),
                     unusual::amountText(m.now[size_t(i)].sum),
                     m.change[size_t(i)] ? trend::percentText(*m.change[size_t(i)])
                                         : QStringLiteral("-"));
        };
        QCOMPARE(row(0), QStringLiteral("84,60 52,50 -37,9%"));
        QCOMPARE(row(1), QStringLiteral("150,00 0,00 -100%"));
        QCOMPARE(row(5), QStringLiteral("33,33 66,67 +100%"));
        QCOMPARE(row(9), QStringLiteral("0,00 100,00 -")); // October: nothing the year before
        QCOMPARE(row(12), QStringLiteral("368,12 219,17 -40,5%"));
        QCOMPARE(m.now[12].cards, qint64(4));
        QCOMPARE(trend::lastYearOf(paid, 1999), 2026);
        QCOMPARE(trend::lastYearOf(trend::Table{}, 1999), 1999);
    }

    // The chart's value axis: up to the tallest bar, unless a few stand far above the rest.
    void valueAxis_data() {
        QTest::addColumn<std::vector<double>>("bars");
        QTest::addColumn<double>("top");
        QTest::addColumn<std::vector<int>>("broken");
        std::vector<double> year(24, 0);
        for (int i = 0; i < 24; ++i)
            year[size_t(i)] = 300 + 20 * (i % 7);
        QTest::newRow("even bars") << year << 420 * 1.05 << std::vector<int>{};
        std::vector<double> slip = year;
        slip[4] = 12414;
        QTest::newRow("one bill of 12.414,00") << slip << 420 * 1.15 << std::vector<int>{4};
        std::vector<double> two = slip;
        two[20] = 8000;
        QTest::newRow("two far above") << two << 420 * 1.15 << std::vector<int>{4, 20};
        QTest::newRow("a high winter, no gap of three times")
            << std::vector<double>{100, 120, 110, 280, 300, 290, 105, 115} << 300 * 1.05
            << std::vector<int>{};
        QTest::newRow("too few bars to set one apart")
            << std::vector<double>{10, 5000, 12} << 5000 * 1.05 << std::vector<int>{};
        QTest::newRow("nothing spent") << std::vector<double>(12, 0) << 1.0 << std::vector<int>{};
    }
    void valueAxis() {
        QFETCH(std::vector<double>, bars);
        QFETCH(double, top);
        QFETCH(std::vector<int>, broken);
        const charts::Scale s = charts::scaleFor(bars);
        QVERIFY2(qAbs(s.top - top) < 1e-9, qPrintable(QString::number(s.top)));
        QCOMPARE(s.broken, broken);
    }

    // Paid or not, every card with a due date and an amount counts.
    void unpaidCountWithoutPaidOnly() {
        const int luce = int(all.types.indexOf(QStringLiteral("Luce")));
        QCOMPARE(unusual::amountText(all.yearOf(luce, 2025).sum), QStringLiteral("97,145"));
        QCOMPARE(all.yearOf(luce, 2025).cards, qint64(4));
        QCOMPARE(all.total().cards, qint64(11));
    }

    // The range cuts at whole months of the due date, both ends included.
    void rangeByDueMonth() {
        trend::Criteria c;
        c.fromMonth = 2025 * 12 + 11; // 12/2025
        c.toMonth = 2026 * 12;        // 01/2026
        const trend::Table t = trend::compute(folder.path(), c, 2026);
        QCOMPARE(t.types, QStringList({"GAS   METANO", "Luce"})); // one each: list order
        QCOMPARE(t.total().cards, qint64(3));
        QCOMPARE(unusual::amountText(t.total().sum), QStringLiteral("152,49"));
        const auto rows = trend::rows(t, trend::By::Month);
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].period, QStringLiteral("2025-12"));
        QCOMPARE(rows[2].period, QStringLiteral("2026-01"));
        QCOMPARE(t.types[rows[2].type], QStringLiteral("Luce"));
    }

    // No archive yet: nothing spent, nothing created.
    void noArchive() {
        TempProgramFolder empty;
        trend::Criteria c = trend::lastMonths(QDate(2026, 12, 16), 24);
        const trend::Table t = trend::compute(empty.path(), c, 2026);
        QVERIFY(t.ok);
        QCOMPARE(t.total().cards, qint64(0));
        QCOMPARE(t.monthCount(), 24);
        QVERIFY(!QFile::exists(empty.file(QStringLiteral("Bollette.pro"))));
    }
};

QTEST_GUILESS_MAIN(TestTrend)
#include "tst_trend.moc"
