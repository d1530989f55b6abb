// The calendar file as a calendar program reads it: the command-line tool writes it and
// python3-icalendar, which nobody here wrote, reads it back.
#include "CliRun.h"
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
