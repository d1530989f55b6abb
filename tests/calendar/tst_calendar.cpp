// The calendar file as a calendar program reads it: the command-line tool writes it and
// python3-icalendar, which nobody here wrote, reads it back.
#include "CliRun.h"
#include "SeriesCards.h"
#include "TestSupport.h"
#include "archive/Archive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Every event of an .ics file as icalendar reads it, keyed by UID: summary, description,
// start and end dates (ISO), whether they are whole days, and the alarm triggers in seconds.
const char *kReader = R"(
import json, sys
try:
    import icalendar
except ImportError:
    sys.exit("python3-icalendar is not installed: run scripts/deps")
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = {"version": str(cal.get('version')), "events": {}}
for ev in cal.walk('VEVENT'):
    start, end = ev.decoded('dtstart'), ev.decoded('dtend')
    out["events"][str(ev['uid'])] = {
        "summary": str(ev['summary']),
        "description": str(ev['description']),
        "start": start.isoformat(), "end": end.isoformat(),
        "allday": not hasattr(start, 'hour'),
        "alarms": sorted(int(a.decoded('trigger').total_seconds()) for a in ev.walk('VALARM')),
        "actions": sorted(str(a['action']) for a in ev.walk('VALARM')),
        "status": str(ev.get('status', '')),
        "transp": str(ev.get('transp', '')),
    }
print(json.dumps(out))
)";

QJsonObject readCalendar(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("icalendar could not read " + path + ": " +
                                QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TScheda card(const QString &tipo, const QString &intestatario, const QString &importo,
             const QString &sca, const QString &preavviso, const QString &pagato) {
    return cardWith({{Field::TipoBolletta, tipo},
                     {Field::Intestatario, intestatario},
                     {Field::Importo, importo},
                     {Field::DataSca, sca},
                     {Field::Preavviso, preavviso},
                     {Field::Pagato, pagato}});
}

constexpr int kDay = 24 * 3600;

// A paid bill of a series: only its own due date is in the calendar's future.
TScheda paidSeriesCard(const QString &holder, const QString &type, const QString &due,
                       const QString &amount) {
    TScheda c = seriesCard(holder, type, due, amount);
    c[Field::Pagato] = kPaidYes;
    return c;
}

// The bills cartuvia-cli expected lists for the folder on that day, as "dd/mm/yyyy holder".
QStringList expectedListed(const QString &folder, const QString &today) {
    const CliRun run = runCli({"--folder", folder, "expected", "--json", "--today", today});
    QStringList out;
    for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        out << o["expected"].toString() + u' ' + o["holder"].toString();
    }
    return out;
}

} // namespace

class TestCalendar : public QObject {
    Q_OBJECT

    QList<TScheda> cards;

private slots:
    void initTestCase() {
        cards = {card("Luce", "Enel Energia S.p.A.", "45,50", "20/06/2024", "10", "No"),
                 card("Acqua", "Acque, Fogne & Co; \"Nord\"", "12,00", "01/06/2024", "0", "No"),
                 card("Gas", "Eni", "80,00", "25/06/2024", "3", "S\u00ec"),
                 card("Tari", "Comune", "99,00", "31/02/2024", "5", "No"),
                 card("Telefono", "Tim", "30,00", "05/07/24", "x", "No")};
        cards[0][Field::Conto] = QStringLiteral("001234567890");
        cards[0][Field::Causale] = QStringLiteral("Fornitura maggio");
        cards[0][Field::CodCliente] = QStringLiteral("C-778");
        cards[0][Field::Fattura] = QStringLiteral("F 2024/118");
    }

    // One all-day event per unpaid card with a due date, its alarms at the notice days and on
    // the due day; paid cards and unreadable due dates are left out, the latter named.
    void eventsAsReadBack() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards);
        const QString ics = folder.file("scadenze-test.ics");
        const CliRun run =
            runCli({"--folder", folder.path(), "calendar", "--out", ics, "--today", "15/06/2024"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.contains(QStringLiteral("data di scadenza non \u00e8 leggibile: 4\n")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("preavviso non sono leggibili: 5\n")),
                 qPrintable(run.err));

        const QJsonObject cal = readCalendar(ics);
        QCOMPARE(cal["version"].toString(), QStringLiteral("2.0"));
        const QJsonObject events = cal["events"].toObject();
        QCOMPARE(events.keys().size(), 3);

        const QJsonObject luce = events["cartuvia-scheda-1@cartuvia"].toObject();
        QCOMPARE(luce["summary"].toString(),
                 QStringLiteral("Scadenza bolletta Luce - Enel Energia S.p.A. - \u20ac 45,50"));
        QCOMPARE(luce["start"].toString(), QStringLiteral("2024-06-20"));
        QCOMPARE(luce["end"].toString(), QStringLiteral("2024-06-21"));
        QVERIFY(luce["allday"].toBool());
        QCOMPARE(luce["alarms"].toArray(), (QJsonArray{-10 * kDay, 0}));
        QCOMPARE(luce["actions"].toArray(), (QJsonArray{"DISPLAY", "DISPLAY"}));
        const QString description = luce["description"].toString();
        for (const char *line : {"Conto corrente n.: 001234567890", "Causale: Fornitura maggio",
                                 "Codice cliente: C-778", "Bolletta / Fattura n.: F 2024/118"})
            QVERIFY2(description.contains(QString::fromUtf8(line)), qPrintable(description));

        // Overdue cards are in the calendar too; commas, semicolons and quotes come back whole.
        const QJsonObject acqua = events["cartuvia-scheda-2@cartuvia"].toObject();
        QCOMPARE(
            acqua["summary"].toString(),
            QStringLiteral("Scadenza bolletta Acqua - Acque, Fogne & Co; \"Nord\" - \u20ac 12,00"));
        QCOMPARE(acqua["start"].toString(), QStringLiteral("2024-06-01"));
        QCOMPARE(acqua["alarms"].toArray(), QJsonArray{0}); // 0 notice days: one alarm

        // A two-digit year is placed as the lists place it; unreadable notice days leave the
        // alarm on the due day only.
        const QJsonObject tel = events["cartuvia-scheda-5@cartuvia"].toObject();
        QCOMPARE(tel["start"].toString(), QStringLiteral("2024-07-05"));
        QCOMPARE(tel["alarms"].toArray(), QJsonArray{0});
    }

    // The same card keeps its UID from one run to the next; a card paid since drops out and
    // the others keep theirs. Without --out the file is Scadenze.ics in the program folder.
    void stableUidsAndPaidCardsDropOut() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards);
        const QStringList args{"--folder", folder.path(), "calendar", "--today", "15/06/2024"};
        QCOMPARE(runCli(args).status, 0);
        const QString ics = folder.file("Scadenze.ics");
        const QJsonObject first = readCalendar(ics)["events"].toObject();
        QCOMPARE(runCli(args).status, 0);
        const QJsonObject second = readCalendar(ics)["events"].toObject();
        QCOMPARE(second.keys(), first.keys());
        QCOMPARE(second, first);

        {
            Archive archive(folder.path());
            QVERIFY(archive.open());
            TScheda paid = cards[0];
            paid[Field::Pagato] = kPaidYes;
            QVERIFY(archive.rewrite(1, paid));
        }
        QCOMPARE(runCli(args).status, 0);
        const QJsonObject third = readCalendar(ics)["events"].toObject();
        QCOMPARE(third.keys(),
                 (QStringList{"cartuvia-scheda-2@cartuvia", "cartuvia-scheda-5@cartuvia"}));
        QCOMPARE(third["cartuvia-scheda-2@cartuvia"], first["cartuvia-scheda-2@cartuvia"]);
    }

    // The bills expected from the series are tentative, free all-day events at their expected
    // date, the same ones cartuvia-cli expected lists for the day, with no alarm; a series that
    // ended or whose next bill is more than 60 days away has none.
    void expectedBillsAsTentativeEvents() {
        TempProgramFolder folder;
        QList<TScheda> archive = cards;
        archive << paidSeriesCard("Acea Ato 2", "Acqua", "15/01/2024", "40,00")
                << paidSeriesCard("Acea Ato 2", "Acqua", "14/03/2024", "50,00")
                << paidSeriesCard("Acea Ato 2", "Acqua", "16/05/2024", "45,00") // due 16/07
                << paidSeriesCard("A2A", "Gas", "02/03/2024", "70,00")
                << paidSeriesCard("A2A", "Gas", "01/04/2024", "x")
                << paidSeriesCard("A2A", "Gas", "03/05/2024", "") // due 03/06: late
                << paidSeriesCard("Comune", "Tari", "30/06/2021", "99,00")
                << paidSeriesCard("Comune", "Tari", "30/06/2022", "99,00")
                << paidSeriesCard("Comune", "Tari", "30/06/2023", "99,00") // due 30/06/2024
                << paidSeriesCard("Regione", "Bollo auto", "31/10/2021", "200,00")
                << paidSeriesCard("Regione", "Bollo auto", "31/10/2022", "200,00")
                << paidSeriesCard("Regione", "Bollo auto", "31/10/2023", "200,00") // > 60 days
                << paidSeriesCard("Vodafone", "Telefono", "05/01/2024", "30,00")
                << paidSeriesCard("Vodafone", "Telefono", "05/02/2024", "30,00")
                << paidSeriesCard("Vodafone", "Telefono", "05/03/2024", "30,00"); // ended
        writeCards(folder.path(), archive);
        const QString ics = folder.file("Scadenze.ics");
        const QStringList args{"--folder", folder.path(), "calendar", "--today", "15/06/2024"};
        const CliRun run = runCli(args);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith("Scritte 3 scadenze e 3 bollette attese in "),
                 qPrintable(run.out));

        const QJsonObject events = readCalendar(ics)["events"].toObject();
        QStringList tentative;
        QJsonObject byHolder;
        for (auto it = events.begin(); it != events.end(); ++it) {
            const QJsonObject e = it.value().toObject();
            const bool expected = e["summary"].toString().startsWith("Attesa: ");
            QCOMPARE(e["status"].toString(), QString(expected ? "TENTATIVE" : ""));
            QVERIFY2(it.key().startsWith(expected ? "cartuvia-attesa-" : "cartuvia-scheda-"),
                     qPrintable(it.key()));
            if (!expected)
                continue;
            QVERIFY(e["allday"].toBool());
            QCOMPARE(e["transp"].toString(), QStringLiteral("TRANSPARENT"));
            QCOMPARE(e["alarms"].toArray(), QJsonArray());
            const QString holder = e["summary"].toString().section(" - ", 1);
            tentative
                << QDate::fromString(e["start"].toString(), Qt::ISODate).toString("dd/MM/yyyy") +
                       u' ' + holder;
            byHolder[holder] = e;
        }
        tentative.sort();
        QStringList listed = expectedListed(folder.path(), "15/06/2024");
        listed.sort();
        QCOMPARE(tentative, listed);
        QCOMPARE(listed,
                 (QStringList{"03/06/2024 A2A", "16/07/2024 Acea Ato 2", "30/06/2024 Comune"}));

        const QJsonObject acqua = byHolder["Acea Ato 2"].toObject();
        QCOMPARE(acqua["summary"].toString(),
                 QStringLiteral("Attesa: bolletta Acqua - Acea Ato 2"));
        QCOMPARE(acqua["end"].toString(), QStringLiteral("2024-07-17"));
        const QString description = acqua["description"].toString();
        for (const char *part : {"Importo stimato: \u20ac 45,00", "ogni 2 mesi",
                                 "scadenza il 16/05/2024", "Cartuvia: 6, 7, 8"})
            QVERIFY2(description.contains(QString::fromUtf8(part)), qPrintable(description));
        // The rhythm reads as a sentence, with no "ogni 1 mese".
        for (const auto &[holder, every] :
             {std::pair{"A2A", "Una bolletta al mese, "},
              std::pair{"Comune", "Una bolletta all'anno, "},
              std::pair{"Acea Ato 2", "Una bolletta ogni 2 mesi, "}}) {
            const QString text = byHolder[holder].toObject()["description"].toString();
            QVERIFY2(text.contains(QString::fromUtf8(every)), qPrintable(text));
            QVERIFY2(!text.contains(u"ogni 1 "), qPrintable(text));
        }
        // Only one amount of the gas series reads: it is the estimate; none, no figure.
        QVERIFY2(byHolder["A2A"].toObject()["description"].toString().contains(
                     QString::fromUtf8("Importo stimato: \u20ac 70,00")),
                 qPrintable(byHolder["A2A"].toObject()["description"].toString()));
    }

    // An expected bill keeps its UID from one export to the next and whatever letters the last
    // card of its series writes; another date (the next bill) or another series is another UID.
    void expectedBillUids() {
        const auto uids = [](const QList<TScheda> &archive) {
            TempProgramFolder folder;
            writeCards(folder.path(), archive);
            const QStringList args{"--folder", folder.path(), "calendar", "--today", "15/06/2024"};
            if (runCli(args).status != 0)
                return QStringList{"calendar failed"};
            const QStringList first =
                readCalendar(folder.file("Scadenze.ics"))["events"].toObject().keys();
            runCli(args);
            const QStringList second =
                readCalendar(folder.file("Scadenze.ics"))["events"].toObject().keys();
            return first == second ? first : QStringList{"UIDs changed between exports"};
        };
        const QList<TScheda> water{paidSeriesCard("Acea Ato 2", "Acqua", "15/01/2024", "40,00"),
                                   paidSeriesCard("Acea Ato 2", "Acqua", "14/03/2024", "50,00"),
                                   paidSeriesCard("Acea Ato 2", "Acqua", "16/05/2024", "45,00")};
        const QStringList plain = uids(water);
        QCOMPARE(plain.size(), 1);
        QVERIFY(plain.first().startsWith("cartuvia-attesa-20240716-"));

        QList<TScheda> shouted = water;
        shouted[2][Field::Intestatario] = QStringLiteral("  ACEA ATO 2 ");
        shouted[2][Field::TipoBolletta] = QStringLiteral("ACQUA");
        QCOMPARE(uids(shouted), plain);

        QList<TScheda> other = water;
        for (TScheda &c : other)
            c[Field::Intestatario] = QStringLiteral("Acea Ato 5");
        const QStringList another = uids(other);
        QCOMPARE(another.size(), 1);
        QVERIFY(another != plain);

        QList<TScheda> moved = water;
        moved[2][Field::DataSca] = QStringLiteral("20/05/2024");
        const QStringList later = uids(moved);
        QCOMPARE(later.size(), 1);
        QVERIFY(later.first().startsWith("cartuvia-attesa-20240720-"));
        QCOMPARE(later.first().section(u'-', 3), plain.first().section(u'-', 3));
    }

    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong today") << QStringList{"calendar", "--today", "31/02/2024"}
                                     << QStringLiteral("--today vuole una data esistente gg/mm/aaaa");
        QTest::newRow("unknown option") << QStringList{"calendar", "--fuori", "x"}
                                        << QStringLiteral("--fuori");
        QTest::newRow("no archive")
            << QStringList{"calendar"} << QStringLiteral("archivio illeggibile");
        QTest::newRow("folder not writable")
            << QStringList{"calendar", "--out", "/nonexistent-folder/x.ics"}
            << QStringLiteral("impossibile scrivere il file");
    }

    // Errors exit 2 with a message and leave no file behind.
    void errors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TempProgramFolder folder;
        if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "no archive")
            writeCards(folder.path(), cards);
        const CliRun run = runCli(QStringList{"--folder", folder.path()} + args);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(folder.file("Scadenze.ics")));
    }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
