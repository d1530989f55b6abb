// The real engine: two Syncthing instances on this machine's loopback, each with its own
// folder and configuration, kept apart (paused) while both computers add and change cards,
// through cartuvia-cli import on one and the editor's Salva on both. Resumed, Syncthing leaves
// conflict copies; the merge on one computer and the sync back give both folders the same
// archive with every card. Fails, naming the Debian package, where syncthing is missing.
#include "CliRun.h"
#include "Click.h"
#include "EditorFixture.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"

#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "sync/Base.h"
#include "sync/Conflicts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kApiKey = QStringLiteral("cartuvia-prova");

// A port nobody listens on now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

struct Instance {
    QString home, folder, id;
    int listen = 0, gui = 0;
    std::unique_ptr<QProcess> process;
};

QByteArray configXml(const Instance &me, const Instance &other) {
    // No global or local discovery, no relays, no NAT: the two see each other on loopback
    // only. Conflict copies kept (Syncthing's maxConflicts 0 would discard the loser).
    return QStringLiteral(R"(<configuration version="36">
  <folder id="cartuvia" label="Cartuvia" path="%1" type="sendreceive" rescanIntervalS="2" fsWatcherEnabled="true" fsWatcherDelayS="1">
    <device id="%2"></device>
    <device id="%3"></device>
    <maxConflicts>10</maxConflicts>
  </folder>
  <device id="%2" name="questo" compression="metadata" introducer="false"><address>dynamic</address></device>
  <device id="%3" name="altro" compression="metadata" introducer="false"><address>tcp://127.0.0.1:%4</address></device>
  <gui enabled="true" tls="false"><address>127.0.0.1:%5</address><apikey>%6</apikey></gui>
  <options>
    <listenAddress>tcp://127.0.0.1:%7</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <urAccepted>-1</urAccepted>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <startBrowser>false</startBrowser>
    <crashReportingEnabled>false</crashReportingEnabled>
    <reconnectionIntervalS>1</reconnectionIntervalS>
  </options>
</configuration>
)")
        .arg(me.folder, me.id, other.id)
        .arg(other.listen)
        .arg(me.gui)
        .arg(kApiKey)
        .arg(me.listen)
        .toUtf8();
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool hasArchiveCopy(const QString &folder) {
    for (const auto &c : syncing::findConflicts(folder))
        if (c.kind == syncing::Kind::Archive)
            return true;
    return false;
}

QStringList notesOf(const QString &folder) {
    QStringList notes;
    Archive a(folder, Archive::Mode::ReadOnly);
    if (!a.open())
        return notes;
    a.forEach([&](const char *record, qint64) {
        notes << decodeField(record, Field::Note);
        return true;
    });
    return notes;
}

// The editor's Salva on the computer whose folder is given, as a person leaves the card.
void saveInEditor(TfrmBolletta *editor, const QString &folder, const TScheda &card,
                  std::optional<qint64> position) {
    programfolder::setPath(folder);
    if (position)
        editor->showCard(card, *position);
    else {
        QVERIFY(clickOn(editor->btnNuovo));
        fillEditor(editor, card);
    }
    editor->txtNote->setText(card[Field::Note]);
    QVERIFY(clickOn(editor->btnSalva));
}

} // namespace

class TestSyncthing : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    Instance m_a, m_b;
    QProcessEnvironment m_env;

    QString syncthing() const {
        return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    }

    bool cli(const Instance &i, const QStringList &args) {
        const CliRun r =
            runProgram(syncthing(),
                       QStringList{QStringLiteral("cli"),
                                   QStringLiteral("--gui-address=127.0.0.1:%1").arg(i.gui),
                                   QStringLiteral("--gui-apikey=%1").arg(kApiKey)} +
                           args,
                       m_env);
        return r.status == 0;
    }
    bool setPaused(const Instance &i, bool paused) {
        return cli(i,
                   {"config", "folders", "cartuvia", "paused", "set", paused ? "true" : "false"});
    }
    void start(Instance &i) {
        i.process = std::make_unique<QProcess>();
        i.process->setProcessEnvironment(m_env);
        i.process->setProcessChannelMode(QProcess::MergedChannels);
        i.process->setStandardOutputFile(i.home + "/syncthing.log");
        i.process->start(syncthing(),
                         {"serve", "--home=" + i.home, "--no-browser", "--no-restart"});
        QVERIFY(i.process->waitForStarted());
    }

private slots:
    void initTestCase() {
        if (syncthing().isEmpty())
            QFAIL("syncthing non trovato: installare il pacchetto Debian syncthing "
                  "(scripts/deps --test)");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("dati")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_DATA_HOME", m_root.filePath("dati"));
        m_env.insert("STNOUPGRADE", "1");
        m_env.insert("STNODEFAULTFOLDER", "1");
        m_env.insert("HOME", m_root.path());
        int n = 0;
        for (Instance *i : {&m_a, &m_b}) {
            ++n;
            i->home = m_root.filePath(QStringLiteral("syncthing-%1").arg(n));
            i->folder = m_root.filePath(QStringLiteral("computer-%1/Cartuvia/").arg(n));
            QVERIFY(QDir().mkpath(i->folder));
            const CliRun g = runProgram(
                syncthing(), {"generate", "--home=" + i->home, "--no-default-folder"}, m_env);
            QCOMPARE(g.status, 0);
            const auto m = QRegularExpression("Device ID: ([A-Z0-9-]{63})").match(g.out + g.err);
            QVERIFY2(m.hasMatch(), qPrintable(g.out + g.err));
            i->id = m.captured(1);
            i->listen = freePort();
            i->gui = freePort();
        }
        for (auto [me, other] : {std::pair{&m_a, &m_b}, std::pair{&m_b, &m_a}}) {
            QFile config(me->home + "/config.xml");
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write(configXml(*me, *other));
        }
    }

    void cleanupTestCase() {
        for (Instance *i : {&m_a, &m_b})
            if (i->process) {
                i->process->kill();
                i->process->waitForFinished();
            }
        programfolder::setPath({});
    }

    void twoComputers() {
        // The household's folder on the first computer, copied to the second by Syncthing.
        QList<TScheda> cards;
        for (int n = 1; n <= 3; ++n) {
            TScheda c = sampleCard(n);
            c[Field::Note] = QStringLiteral("scheda %1").arg(n);
            cards << c;
        }
        writeCards(m_a.folder, cards);
        start(m_a);
        start(m_b);
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(m_b.folder + "Bollette.pro") ==
                                     fileBytes(m_a.folder + "Bollette.pro"),
                                 60000);
        // Each computer's program has seen the common archive.
        syncing::rememberIfNew(m_a.folder);
        syncing::rememberIfNew(m_b.folder);
        QCOMPARE(syncing::loadBase(m_b.folder)->count(), qint64(3));

        // Apart: both folders paused.
        QTRY_VERIFY_WITH_TIMEOUT(setPaused(m_a, true) && setPaused(m_b, true), 30000);

        TfrmBolletta *editor = showEditorForClicks();
        QVERIFY(editor);
        SeamDoubles seams;
        // First computer: an invoice imported, card 1 changed in the editor.
        fixtures::Invoice invoice;
        invoice.bodies[0].number = QStringLiteral("FT-77");
        QFile xml(m_root.filePath("fattura.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(fixtures::invoiceXml(invoice));
        xml.close();
        const CliRun imported =
            runCli({"--folder", m_a.folder, "import", "--tipo", "Acqua", xml.fileName()}, m_env);
        QVERIFY2(imported.status == 0, qPrintable(imported.out + imported.err));
        TScheda changedHere = cards[0];
        changedHere[Field::Note] = QStringLiteral("scheda 1, cambiata sul primo computer");
        saveInEditor(editor, m_a.folder, changedHere, 1);
        // Second computer: a new card and card 2 changed, both in the editor.
        TScheda added = sampleCard(8);
        added[Field::Note] = QStringLiteral("nuova sul secondo computer");
        saveInEditor(editor, m_b.folder, added, std::nullopt);
        TScheda changedThere = cards[1];
        changedThere[Field::Note] = QStringLiteral("scheda 2, cambiata sul secondo computer");
        saveInEditor(editor, m_b.folder, changedThere, 2);
        destroyWindowSet();
        QCOMPARE(notesOf(m_a.folder).size(), 4);
        QCOMPARE(notesOf(m_b.folder).size(), 4);
        const QByteArray photoThere = fileBytes(m_b.folder + "4.jpg");
        QVERIFY(!photoThere.isEmpty());

        // Together again: Syncthing keeps one archive under the name and a conflict copy.
        QTRY_VERIFY_WITH_TIMEOUT(setPaused(m_a, false) && setPaused(m_b, false), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasArchiveCopy(m_a.folder) && hasArchiveCopy(m_b.folder) &&
                                     fileBytes(m_a.folder + "Bollette.pro") ==
                                         fileBytes(m_b.folder + "Bollette.pro"),
                                 90000);

        // The merge on the first computer, then the sync back.
        const CliRun merged = runCli({"--folder", m_a.folder, "merge"}, m_env);
        QVERIFY2(merged.status == 0, qPrintable(merged.out + merged.err));
        QTRY_VERIFY_WITH_TIMEOUT(!syncing::hasConflicts(m_b.folder) &&
                                     fileBytes(m_a.folder + "Bollette.pro") ==
                                         fileBytes(m_b.folder + "Bollette.pro"),
                                 90000);
        QVERIFY(!syncing::hasConflicts(m_a.folder));

        // Every card of both computers, each once, in both folders.
        QStringList notes = notesOf(m_b.folder);
        QCOMPARE(notes.size(), 5);
        QCOMPARE(notes[0], changedHere[Field::Note]);
        QCOMPARE(notes[1], changedThere[Field::Note]);
        QCOMPARE(notes[2], QStringLiteral("scheda 3"));
        QCOMPARE(notes.count(added[Field::Note]), 1);
        // The second computer's new card keeps its photo wherever it now stands.
        // The first computer's imported card at the same position had no photo, and gets none
        // of the other's. (The photos follow the archive through Syncthing a moment later.)
        // Both stand at 4 and 5, in the order of the copy that kept the archive's name.
        const qint64 at = notes.indexOf(added[Field::Note]) + 1;
        QVERIFY(at == 4 || at == 5);
        const QString importedPhoto = QString::number(at == 4 ? 5 : 4) + ".jpg";
        QCOMPARE(fileBytes(m_a.folder + QString::number(at) + ".jpg"), photoThere);
        QVERIFY(!QFileInfo::exists(m_a.folder + importedPhoto));
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_b.folder + QString::number(at) + ".jpg"), photoThere,
                                  90000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_b.folder + importedPhoto), 90000);
        QVERIFY(!QDir(m_a.folder + "Backup").entryList({"conflitti-*"}, QDir::Dirs).isEmpty());
    }
};

QTEST_MAIN(TestSyncthing)
#include "tst_syncthing.moc"
