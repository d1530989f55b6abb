// The rule for an unusual amount: the card of about a year before is the reference when there
// is one (half or twice its amount is unusual), else the median of the three before (a fifth
// or five times); fewer than three earlier cards never judge.
#include "archive/DateText.h"
#include "trend/Unusual.h"

#include <QTest>

namespace {

using History = QList<QPair<QString, double>>; // due date, amount; positions 1, 2, ...

QDate day(const QString &text) {
    return *datetext::parse(text, 2026);
}

// A monthly series from the first of a month, with amounts taken in turn from a season.
History monthly(const QString &from, int count, const QList<double> &season) {
    History h;
    for (int i = 0; i < count; ++i)
        h << qMakePair(datetext::write(day(from).addMonths(i)), season[i % season.size()]);
    return h;
}

std::vector<unusual::Point> points(const History &h) {
    std::vector<unusual::Point> out;
    for (int i = 0; i < h.size(); ++i)
        out.push_back({day(h[i].first), h[i].second, qint64(i + 1)});
    return out;
}

} // namespace

class TestUnusual : public QObject {
    Q_OBJECT

private slots:
    void reference_data() {
        QTest::addColumn<History>("history");
        QTest::addColumn<QString>("due");
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("reference"); // 0: not unusual
        QTest::addColumn<bool>("yearAgo");

        const History flat = monthly("15/01/2025", 12, {50});
        QTest::newRow("a slip of ten times, year-ago card found")
            << flat << "15/01/2026" << 500.0 << qint64(1) << true;
        QTest::newRow("the same amount as a year ago") << flat << "15/01/2026" << 50.0
                                                       << qint64(0) << false;
        QTest::newRow("below half of a year ago") << flat << "15/01/2026" << 24.99 << qint64(1)
                                                  << true;
        QTest::newRow("exactly twice is not above twice")
            << flat << "15/01/2026" << 100.0 << qint64(0) << false;
        QTest::newRow("the closest to the year-ago day of two near it")
            << flat << "20/02/2026" << 200.0 << qint64(2) << true;

        // A group of every six months: half its period (about 91 days) of slack around the
        // year-ago day, where a group without a period has 31.
        const History halfYearly{{"01/09/2023", 40}, {"01/03/2024", 40}, {"01/09/2024", 100},
                                 {"01/03/2025", 40}, {"01/09/2025", 40}};
        QTest::newRow("year-ago card 35 days off, within half the period")
            << halfYearly << "05/04/2026" << 85.0 << qint64(4) << true;
        const History irregular{{"01/09/2023", 40}, {"10/12/2023", 40}, {"01/09/2024", 100},
                                {"01/03/2025", 40}, {"01/09/2025", 40}};
        QTest::newRow("year-ago card 35 days off without a period: the median judges")
            << irregular << "05/04/2026" << 85.0 << qint64(0) << false;
        QTest::newRow("the median judges a slip of the comma")
            << irregular << "05/04/2026" << 4000.0 << qint64(5) << false;
        QTest::newRow("the median's card is the middle amount")
            << History{{"01/01/2025", 60}, {"20/03/2025", 55}, {"02/08/2025", 50}}
            << "10/10/2025" << 5.0 << qint64(2) << false;

        // Gas: winters three times the summers, first year and the years after.
        const History gas = monthly("01/01/2024", 24, {150, 140, 110, 80, 55, 50, 50, 50, 55,
                                                       80, 120, 145});
        QTest::newRow("seasonal series, the first winter after a summer")
            << History(gas.mid(4, 7)) << "01/12/2024" << 145.0 << qint64(0) << false;
        QTest::newRow("seasonal series, a winter like the last one")
            << gas << "01/01/2026" << 160.0 << qint64(0) << false;
        QTest::newRow("seasonal series, a slip of ten times")
            << gas << "01/01/2026" << 1500.0 << qint64(13) << true;
        QTest::newRow("seasonal series, a comma slipped the other way")
            << gas << "01/07/2026" << 5.0 << qint64(19) << true;

        QTest::newRow("a series of two never asks")
            << History{{"15/01/2026", 50}, {"15/02/2026", 50}} << "15/03/2026" << 5000.0
            << qint64(0) << false;
        QTest::newRow("cards of the same day are not earlier")
            << History{{"15/01/2026", 50}, {"15/02/2026", 50}, {"15/03/2026", 50}}
            << "15/02/2026" << 5000.0 << qint64(0) << false;
        QTest::newRow("a reference of nothing judges nothing")
            << History{{"15/01/2025", 0}, {"15/06/2025", 0}, {"15/09/2025", 0}}
            << "15/01/2026" << 80.0 << qint64(0) << false;
    }
    void reference() {
        QFETCH(History, history);
        QFETCH(QString, due);
        QFETCH(double, amount);
        QFETCH(qint64, reference);
        QFETCH(bool, yearAgo);
        std::vector<unusual::Point> group = points(history);
        group.push_back({day(due), amount, 0});
        unusual::sortGroup(group);
        const auto at = std::find_if(group.begin(), group.end(),
                                     [](const unusual::Point &p) { return p.position == 0; });
        const auto f = unusual::judge(group, size_t(at - group.begin()), unusual::periodOf(group));
        QCOMPARE(f.has_value(), reference != 0);
        if (!f)
            return;
        QCOMPARE(f->referencePosition, reference);
        QCOMPARE(f->yearAgo, yearAgo);
        QCOMPARE(f->reference, history[int(reference - 1)].second);
        QCOMPARE(f->referenceDue, day(history[int(reference - 1)].first));
    }

    // Over two years of a seasonal series only the slipped card is reported.
    void judgeAllFindsTheSlipOnly() {
        History gas = monthly("01/01/2024", 30, {150, 140, 110, 80, 55, 50, 50, 50, 55, 80, 120,
                                                 145});
        QCOMPARE(unusual::judgeAll(points(gas)).size(), size_t(0));
        gas[26].second = 1100; // 01/03/2026, instead of 110
        const auto found = unusual::judgeAll(points(gas));
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].position, qint64(27));
        QCOMPARE(found[0].referencePosition, qint64(15));
    }

    void question() {
        unusual::Finding f;
        f.amount = 1234;
        f.reference = 12.34;
        f.referencePosition = 17;
        f.referenceDue = QDate(2025, 3, 5);
        QCOMPARE(unusual::question(f),
                 QStringLiteral("Attenzione: l'importo di € 1234,00 è molto diverso da quello "
                                "abituale di questa bolletta (€ 12,34, scheda 17 del "
                                "05/03/2025).\r\n\r\nSalvare comunque la scheda corrente?"));
    }
};


QTEST_APPLESS_MAIN(TestUnusual)
#include "tst_unusual.moc"
