// The libraries only some tools use (libzip with bzip2, OpenSSL's libcrypto, libical) are
// not loaded when the programs start: the login window and a listing run without them, and a
// backup or a calendar file loads them when it first calls them, as the dynamic loader
// reports the files it opens.
#include "CliRun.h"
#include "TestSupport.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The order counts: loaded() walks this list, so what it finds comes out in this order and is
// compared with lists written in the same order.
const QStringList kToolLibraries = {QStringLiteral("libzip.so"), QStringLiteral("libbz2.so"),
                                    QStringLiteral("libcrypto.so"), QStringLiteral("libical.so")};

// LD_DEBUG=files makes the dynamic loader report on standard error, so the trace arrives in the
// result's err. CARTUVIA_FOLDER is taken out so that a folder set in the caller's environment has
// no part in the run.
CliRun traced(const QString &program, const QStringList &args, const QString &workingDir) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("CARTUVIA_STARTUP_PROBE"), QStringLiteral("1"));
    e.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    e.remove(QStringLiteral("CARTUVIA_FOLDER"));
    return runProgram(program, args, e, workingDir);
}

// The libraries the trace shows initialised.
QStringList loaded(const QString &trace) {
    // The pattern wants a slash right before the name and nothing in particular after it, so a
    // path ending in libzip.so.5 counts as libzip.so.
    QStringList found;
    for (const QString &lib : kToolLibraries)
        if (trace.contains(QRegularExpression(QStringLiteral("calling init: \\S*/") +
                                              QRegularExpression::escape(lib))))
            found << lib;
    return found;
}

} // namespace

class TestStartLibs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("folder"));
        writeCards(m_dir.filePath("folder") + "/", {sampleCard(1), sampleCard(2)});
    }

    // Each row names the libraries that must be absent from the program's dependencies.
    void linkedByNoProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("libraries");
        QTest::newRow("cartuvia") << QStringLiteral(CARTUVIA_APP_PATH) << kToolLibraries;
        // The tool's spreadsheet library (libxlsxwriter) brings libcrypto along by itself.
        QTest::newRow("cartuvia-cli") << QStringLiteral(CARTUVIA_CLI_PATH)
                                      << QStringList{"libzip.so", "libbz2.so", "libical.so"};
    }
    // ldd follows dependencies of dependencies too, so a library brought in by another one shows
    // up here just as one linked directly.
    void linkedByNoProgram() {
        QFETCH(QString, file);
        QFETCH(QStringList, libraries);
        const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
        QVERIFY2(!ldd.isEmpty(), "ldd is missing (Debian package libc-bin)");
        const CliRun r =
            runProgram(ldd, {file}, QProcessEnvironment::systemEnvironment(), m_dir.path());
        // A failed ldd could print no library names at all, and the loop below would then pass
        // without having looked at anything.
        QCOMPARE(r.status, 0);
        for (const QString &lib : libraries)
            QVERIFY2(!r.out.contains(lib), qPrintable(lib + QStringLiteral(" in ") + r.out));
    }

    void loadedWhenATaskNeedsThem_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("libraries");
        const QString folder = m_dir.filePath("folder");
        QTest::newRow("cartuvia at the login window")
            << QStringLiteral(CARTUVIA_APP_PATH) << QStringList{"--folder", folder}
            << QStringList{};
        QTest::newRow("cartuvia-cli due")
            << QStringLiteral(CARTUVIA_CLI_PATH) << QStringList{"--folder", folder, "due"}
            << QStringList{};
        QTest::newRow("cartuvia-cli backup")
            << QStringLiteral(CARTUVIA_CLI_PATH)
            << QStringList{"--folder", folder, "backup", "--out", m_dir.filePath("copia.zip")}
            << QStringList{"libzip.so", "libbz2.so", "libcrypto.so"};
        QTest::newRow("cartuvia-cli calendar")
            << QStringLiteral(CARTUVIA_CLI_PATH)
            << QStringList{"--folder", folder, "calendar", "--out", m_dir.filePath("s.ics")}
            << QStringList{"libical.so"};
    }
    // Runs the program once under the loader's trace and wants exactly the listed libraries: one
    // loaded too early fails the row as much as one not loaded.
    void loadedWhenATaskNeedsThem() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QStringList, libraries);
        const CliRun r = traced(program, args, m_dir.path());
        // Without a trace the found list would be empty, and the rows that expect no library would
        // pass for nothing.
        QVERIFY2(r.err.contains(QStringLiteral("calling init")), "no LD_DEBUG trace");
        QVERIFY2(r.status >= 0 && r.status <= 1, qPrintable(r.err.right(2000)));
        QStringList found = loaded(r.err);
        // For the calendar row the trace may give libcrypto and libical; the first is dropped and
        // libical alone is compared. The backup row expects libcrypto, so there it stays.
        if (program == QStringLiteral(CARTUVIA_CLI_PATH) && !libraries.contains("libcrypto.so"))
            found.removeAll(QStringLiteral("libcrypto.so")); // libxlsxwriter's, see above
        QCOMPARE(found, libraries);
    }
};

QTEST_GUILESS_MAIN(TestStartLibs)
#include "tst_startlibs.moc"
