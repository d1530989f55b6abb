// The sums of the spending trend: types folded into one and shown as most often written, and
// every total equal to the payment statement's for the same period and type.
#include "TestSupport.h"

#include "summary/Statement.h"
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
    void typesFolded() {
        QCOMPARE(all.types, QStringList({"Acqua", "gas  metano", "Luce"}));
    }

    void totalsAgreeWithTheStatement_data() {
        QTest::addColumn<QString>("tipo"); // the statement's filter, and the trend's type
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month"); // 0: the whole year
        for (const char *tipo : {"luce", "gas", "acqua", ""})
            for (int year : {2025, 2026}) {
                QTest::addRow("%s %d", tipo, year) << QString::fromLatin1(tipo) << year << 0;
                for (int month : {1, 2, 6, 12})
                    QTest::addRow("%s %02d/%d", tipo, month, year)
                        << QString::fromLatin1(tipo) << year << month;
            }
    }
    void totalsAgreeWithTheStatement() {
        QFETCH(QString, tipo);
        QFETCH(int, year);
        QFETCH(int, month);
        StatementCriteria criteria;
        criteria.tipo = tipo;
        criteria.from = QStringLiteral("01/%1/%2").arg(month ? month : 1, 2, 10, QChar('0')).arg(year);
        criteria.to = lastDay(year, month ? month : 12);
        const Statement st = statement::compute(folder.path(), criteria, Archive::Mode::ReadOnly);
        QVERIFY(st.complete);

        // The type's own row of the unfiltered table, and the total of the filtered one.
        const int type = tipo.isEmpty() ? -1
                                        : int(paid.types.indexOf(tipo == "gas"
                                                                     ? QStringLiteral("gas  metano")
                                                                     : tipo == "luce"
                                                                           ? QStringLiteral("Luce")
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
