// cartuvia-cli remind on a private session bus (the test runs under dbus-run-session): this
// test owns the freedesktop notification service and captures what the tool sends.
#include "BuildConfig.h"
#include "CliRun.h"
#include "SeriesCards.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include "archive/DateText.h"
#include <QTemporaryDir>
#include <QFile>
#include <QDir>
#include <QtTest>

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, icon, summary, body;
        uint replaces;
        int timeout;
        QString desktopEntry;
    };
    QList<Call> calls;
    QStringList capabilities{QStringLiteral("body")};

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int timeout) {
        calls.append({app, icon, summary, body, replaces, timeout,
                      hints.value(QStringLiteral("desktop-entry")).toString()});
        qInfo().noquote() << "Notify captured:" << app << "|" << summary << "|" << body;
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }
};

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// Runs the tool without blocking this process's event loop, which answers its call.
CliRun runTool(const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CARTUVIA_CLI_PATH), args);
    if (!p.waitForStarted())
        return {-1, {}, QStringLiteral("not started")};
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000)
        QTest::qWait(20);
    // A tool still running after the wait (one that notified and then hung) or one that
    // crashed has no exit status to judge: it fails, as runProgram in CliRun.h has it.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("still running after 60 s")};
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, QStringLiteral("crashed")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

CliRun remind(const QString &folder, const QString &today) {
    return runTool({"--folder", folder, "remind", "--today", today});
}

// The Exec lines of the guide's autostart example: the installed package's, then the portable
// folder's.
QStringList guideExecLines() {
    QFile guide(QStringLiteral(CARTUVIA_TEST_FIXTURES "/../../docs/Guida.md"));
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(guide.readAll()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Exec=")) && line.contains(QStringLiteral("remind")))
            lines << line.mid(5);
    return lines;
}

TScheda card(const QString &tipo, const QString &importo, const QString &sca,
             const QString &preavviso, const QString &pagato = kPaidNo) {
    return cardWith({{Field::TipoBolletta, tipo},
                     {Field::Importo, importo},
                     {Field::DataSca, sca},
                     {Field::Preavviso, preavviso},
                     {Field::Pagato, pagato}});
}

} // namespace

class TestRemind : public QObject {
    Q_OBJECT

    FakeNotifications service;

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "no session bus: run this test under dbus-run-session "
                                    "(Debian package dbus, installed by scripts/deps)");
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY2(bus.registerService(kService), qPrintable(bus.lastError().message()));
    }

    void init() {
        service.calls.clear();
        service.capabilities = QStringList{QStringLiteral("body")};
    }

    // The guide's autostart lines work as written: the installed package's names the program
    // where the package puts it and finds the archive in the user's data folder; the portable
    // one names the folder.
    void guideAutostartExampleWorks() {
        const QStringList execs = guideExecLines();
        QCOMPARE(execs.size(), 2);
        QCOMPARE(execs[0], QStringLiteral("/usr/bin/cartuvia-cli remind"));
        QVERIFY2(execs[1].startsWith(QStringLiteral("/percorso/di/Cartuvia/cartuvia-cli --folder "
                                                    "/percorso/di/Cartuvia ")),
                 qPrintable(execs[1]));
        const QDate due = QDate::currentDate().addDays(1); // what the login run sees
        const QList<TScheda> cards = {card("Luce", "45,50", datetext::write(due), "5")};

        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("dati/Cartuvia")));
        writeCards(home.filePath(QStringLiteral("dati/Cartuvia")) + u'/', cards);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CARTUVIA_FOLDER"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("dati")));
        CliRun run = runTool(execs[0].split(u' ').mid(1), env);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(service.calls.size(), 1);

        TempProgramFolder portable;
        writeCards(portable.path(), cards);
        QString line = execs[1];
        line.replace(QStringLiteral("/percorso/di/Cartuvia/cartuvia-cli "), QString());
        line.replace(QStringLiteral("/percorso/di/Cartuvia"), portable.path());
        run = runTool(line.split(u' '), env);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(service.calls.size(), 2);
    }

    // One notification naming the bills in their notice period and the overdue ones, with the
    // earliest first.
    void oneNotificationForDueAndOverdue() {
        TempProgramFolder folder;
        writeCards(folder.path(), {card("Luce", "45,50", "20/06/2024", "10"),         // in notice
                                   card("Acqua", "12,00", "01/06/2024", "0"),         // overdue
                                   card("Gas", "80,00", "10/06/2024", "3", kPaidYes), // paid
                                   card("Tari", "99,00", "30/07/2024", "5"), // not yet in notice
                                   card("Telefono <fisso>", "30,00", "16/06/2024", "2")});
        // A server that reads markup gets the card's "<" as text, not as a tag.
        service.capabilities << QStringLiteral("body-markup");
        const CliRun run = remind(folder.path(), "15/06/2024");
        QCOMPARE(run.status, 0);
        QCOMPARE(service.calls.size(), 1);
        const auto &c = service.calls.first();
        QCOMPARE(c.app, QStringLiteral("Cartuvia"));
        // The installed desktop entry, so that the server shows its name and icon.
        QCOMPARE(c.desktopEntry, QStringLiteral(CARTUVIA_APP_ID));
        QCOMPARE(c.desktopEntry, QStringLiteral("it.cartuvia.Cartuvia"));
        QCOMPARE(c.summary, QStringLiteral("Cartuvia: 2 bollette in scadenza, 1 bolletta scaduta"));
        QCOMPARE(c.body,
                 QStringLiteral("Scaduta il 01/06/2024: Acqua, \u20ac 12,00\n"
                                "Scade il 16/06/2024: Telefono &lt;fisso&gt;, \u20ac 30,00\n"
                                "Scade il 20/06/2024: Luce, \u20ac 45,50"));
        QCOMPARE(c.timeout, -1);
        QVERIFY(run.out.contains(QStringLiteral("Telefono <fisso>")));
    }

    // Many bills: the first five and how many more.
    void firstFewLines() {
        TempProgramFolder folder;
        QList<TScheda> many;
        for (int d = 1; d <= 8; ++d)
            many << card(QStringLiteral("Bolletta %1").arg(d), "10,00",
                         QStringLiteral("%1/06/2024").arg(d, 2, 10, QLatin1Char('0')), "0");
        writeCards(folder.path(), many);
        QCOMPARE(remind(folder.path(), "30/06/2024").status, 0);
        QCOMPARE(service.calls.size(), 1);
        const QStringList lines = service.calls.first().body.split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.first(), QStringLiteral("Scaduta il 01/06/2024: Bolletta 1, \u20ac 10,00"));
        QCOMPARE(lines.at(4), QStringLiteral("Scaduta il 05/06/2024: Bolletta 5, \u20ac 10,00"));
        QCOMPARE(lines.last(), QStringLiteral("e altre 3."));
        QCOMPARE(service.calls.first().summary, QStringLiteral("Cartuvia: 8 bollette scadute"));
    }

    // Nothing due: no call on the bus at all, exit 1.
    void nothingDueNoCall() {
        TempProgramFolder folder;
        writeCards(folder.path(), {card("Luce", "45,50", "20/06/2024", "10", kPaidYes),
                                   card("Gas", "80,00", "30/07/2024", "5")});
        const CliRun run = remind(folder.path(), "15/06/2024");
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QTest::qWait(200);
        QCOMPARE(service.calls.size(), 0);
    }

    void expectedBills_data() {
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // Expected within 60 days but not late: counted only beside a bill to pay, so on its
        // own nothing is sent.
        QTest::newRow("expected, none late") << "20/06/2024" << 1 << QString() << QString();
        QTest::newRow("one late") << "20/07/2024" << 0
                                  << "Cartuvia: 2 bollette attese (1 in ritardo)"
                                  << "Attesa dal 16/07/2024: Acqua, stima \u20ac 45,00\n"
                                     "Attesa il 05/08/2024: Gas, stima \u20ac 60,00";
        QTest::newRow("due and late")
            << "12/08/2024" << 0
            << "Cartuvia: 1 bolletta in scadenza, 2 bollette attese (in ritardo)"
            << "Scade il 20/08/2024: Luce, \u20ac 11,50\n"
               "Attesa dal 16/07/2024: Acqua, stima \u20ac 45,00\n"
               "Attesa dal 05/08/2024: Gas, stima \u20ac 60,00";
        QTest::newRow("overdue, series ended")
            << "01/11/2024" << 0 << "Cartuvia: 1 bolletta scaduta"
            << "Scaduta il 20/08/2024: Luce, \u20ac 11,50";
    }

    // The bills expected from the series are counted in the title and listed after the bills
    // to pay; a late one is worth a notification of its own.
    void expectedBills() {
        QFETCH(QString, today);
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(QString, body);
        TempProgramFolder folder;
        QList<TScheda> cards{card("Luce", "11,50", "20/08/2024", "10")};
        for (const char *due : {"15/01/2024", "14/03/2024", "16/05/2024"})
            cards << seriesCard("Acea Ato 2", "Acqua", due, "45,00");
        for (const char *due : {"05/05/2024", "05/06/2024", "05/07/2024"})
            cards << seriesCard("A2A", "Gas", due, "60,00");
        for (int i = 1; i < int(cards.size()); ++i)
            cards[i][Field::Pagato] = kPaidYes;
        writeCards(folder.path(), cards);
        const CliRun run = remind(folder.path(), today);
        QCOMPARE(run.status, status);
        if (status == 1) {
            QTest::qWait(200);
            QCOMPARE(service.calls.size(), 0);
            QVERIFY(run.out.isEmpty());
            return;
        }
        QCOMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.first().summary, title);
        QCOMPARE(service.calls.first().body, body);
        QCOMPARE(run.out, title + u'\n' + body + u'\n');
    }

    // No notification service on the bus: exit 2 with the reason, not a silent success.
    void noServiceIsAnError() {
        TempProgramFolder folder;
        writeCards(folder.path(), {card("Luce", "45,50", "20/06/2024", "10")});
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.unregisterService(kService));
        const CliRun run = remind(folder.path(), "15/06/2024");
        QVERIFY(bus.registerService(kService));
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("notifica non inviata")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestRemind)
#include "tst_remind_session.moc"
