// The decoding of codes lives in a module that the programs load on first use: they start, and
// every command that reads no picture runs, without zxing and Qt PDF (nor the camera's and
// printing's libraries, which are modules too); the module is taken from
// the program's own folder (or the installed private folder), never from the current folder;
// without it the command line says so in Italian and the editor says nothing.
#include "CliRun.h"
#include "CodeFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kModule = QStringLiteral(CARTUVIA_SCAN_MODULE_DIR "/cartuvia_scan.so");
const QStringList kDecoderLibraries = {QStringLiteral("libZXing.so"),
                                       QStringLiteral("libQt6Pdf.so")};
// The camera's and printing's libraries, in modules of their own too: no program or job here
// loads them.
const QStringList kDeviceLibraries = {QStringLiteral("libQt6Multimedia.so"),
                                      QStringLiteral("libQt6PrintSupport.so"),
                                      QStringLiteral("libpulse.so")};

// The program with the dynamic loader's own trace of the files it opens (LD_DEBUG=files).
CliRun run(const QString &program, const QStringList &args, const QString &workingDir,
           bool traceLoads = false) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("CARTUVIA_STARTUP_PROBE"), QStringLiteral("1"));
    e.remove(QStringLiteral("CARTUVIA_FOLDER"));
    if (traceLoads)
        e.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    return runProgram(program, args, e, workingDir);
}

QStringList librariesIn(const QString &text, const QStringList &libraries) {
    QStringList found;
    for (const QString &lib : libraries)
        if (text.contains(lib))
            found << lib;
    return found;
}

} // namespace

class TestScanModule : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_page;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(kModule), qPrintable(kModule));
        const QString png = m_dir.filePath("qr.png");
        const QString payload = codefixtures::pagoPaPayload(
            codefixtures::noticeNumber(QStringLiteral("3010000000001234")),
            QStringLiteral("01199250158"), QStringLiteral("8540"));
        QString failure = codefixtures::drawSymbol(codefixtures::Symbol::Qr, payload, png);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_page = m_dir.filePath("page.jpg");
        failure = codefixtures::placeOnPage(png, 900, 1250, {}, m_page);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QDir(m_dir.path()).mkpath("folder"));
        writeCards(m_dir.filePath("folder") + "/", {sampleCard(1)});
    }

    // What each program needs at its start, as the system's ldd lists it; the module itself
    // shows that the names are the ones looked for.
    void programsLinkNoDecoderLibrary_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("decoder");
        QTest::addColumn<bool>("graphics");
        QTest::newRow("cartuvia") << QStringLiteral(CARTUVIA_APP_PATH) << false << true;
        // The command-line tool reads picture files through the module too: it needs no
        // graphics library to start.
        QTest::newRow("cartuvia-cli") << QStringLiteral(CARTUVIA_CLI_PATH) << false << false;
        QTest::newRow("the module") << kModule << true << true;
    }
    void programsLinkNoDecoderLibrary() {
        QFETCH(QString, file);
        QFETCH(bool, decoder);
        QFETCH(bool, graphics);
        const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
        QVERIFY2(!ldd.isEmpty(), "ldd is missing (Debian package libc-bin)");
        const CliRun r = run(ldd, {file}, m_dir.path());
        QCOMPARE(r.status, 0);
        QCOMPARE(librariesIn(r.out, kDecoderLibraries),
                 decoder ? kDecoderLibraries : QStringList());
        QCOMPARE(librariesIn(r.out, kDeviceLibraries), QStringList());
        QCOMPARE(r.out.contains(QStringLiteral("libQt6Gui.so")), graphics);
        // Qt's graphics library brings D-Bus along; the command-line tool leaves the bus to
        // the notification module, which the reminder alone loads.
        QCOMPARE(r.out.contains(QStringLiteral("libQt6DBus.so")), graphics);
    }

    // Running, as the dynamic loader reports the files it opens: a listing and the login
    // window load neither library, a scan loads both.
    void loadedOnlyToRead_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("decoder");
        const QString folder = m_dir.filePath("folder");
        QTest::newRow("cartuvia-cli due")
            << QStringLiteral(CARTUVIA_CLI_PATH) << QStringList{"--folder", folder, "due"} << false;
        QTest::newRow("cartuvia at the login window")
            << QStringLiteral(CARTUVIA_APP_PATH) << QStringList{"--folder", folder} << false;
        QTest::newRow("cartuvia-cli scan")
            << QStringLiteral(CARTUVIA_CLI_PATH) << QStringList{"scan", m_page} << true;
    }
    void loadedOnlyToRead() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(bool, decoder);
        const CliRun r = run(program, args, m_dir.path(), true);
        QVERIFY2(r.err.contains(QStringLiteral("calling init")), "no LD_DEBUG trace");
        QVERIFY2(r.status >= 0 && r.status <= 1, qPrintable(r.err.right(2000)));
        QCOMPARE(librariesIn(r.err, kDecoderLibraries),
                 decoder ? kDecoderLibraries : QStringList());
        QCOMPARE(librariesIn(r.err, kDeviceLibraries), QStringList());
    }

    // A copy of the command line without the module beside it: an Italian message and exit
    // status 2, also when the current folder holds a module; with the module beside it, the
    // code is read.
    void moduleBesideTheProgramOnly() {
        const QString program = m_dir.filePath("program/cartuvia-cli");
        const QString elsewhere = m_dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(m_dir.filePath("program")));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::copy(QStringLiteral(CARTUVIA_CLI_PATH), program));
        QVERIFY(QFile::copy(kModule, elsewhere + "/cartuvia_scan.so"));

        CliRun r = run(program, {"scan", m_page}, elsewhere);
        QCOMPARE(r.err, QStringLiteral("cartuvia-cli scan: manca il modulo di lettura dei codici "
                                       "di pagamento (cartuvia_scan.so): reinstallare il "
                                       "programma\n"));
        QCOMPARE(r.out, QString());
        QCOMPARE(r.status, 2);

        QVERIFY(QFile::copy(kModule, m_dir.filePath("program/cartuvia_scan.so")));
        r = run(program, {"scan", m_page}, elsewhere);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("codice QR pagoPA")), qPrintable(r.out));
    }
};

QTEST_MAIN(TestScanModule)
#include "tst_scanmodule.moc"
