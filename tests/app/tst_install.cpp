// The portable installation: the password store laid down for a new installation only, and
// the user's guide as a real PDF that other tools read.
#include "TestSupport.h"

#include "BuildConfig.h"
#include "app/Crypt.h"
#include "app/PasswordStore.h"
#include "app/PlatformTexts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {
// Runs the real tools of the build as child processes and inspects what they leave on disk: the
// store tool, the install step and two PDF readers. The function tool finds a program by name and
// gives an empty path, after a warning, when it is absent; run starts a program and gives back its
// output and exit code. The results are then read with the program's own cipher and store code, so
// a store laid down by the tool is known to open in the program. Every test works in its own
// temporary folder.
QString tool(const QString &name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing: install poppler-utils (scripts/deps)", qPrintable(name));
    return path;
}

// Waits up to 60 seconds and returns what the program wrote to standard output, read as UTF-8. The
// exit code is handed over only when rc is given; error output is not part of the result.
QString run(const QString &program, const QStringList &args, int *rc = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (rc)
        *rc = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void storeForNewInstallation();
    void existingStoreIsKept();
    void initialPasswordOpensTheStore();
    void storeToolOptions();
    void guideIsARealPdf();
    void folderCarriesItalianTexts();
};

void TestInstall::storeForNewInstallation() {
    QTemporaryDir dir;
    // Neither dist nor Cartuvia exists yet, so the tool has to create the whole path and not just
    // the last folder.
    const QString folder = dir.path() + QStringLiteral("/dist/Cartuvia");
    int rc = -1;
    const QString out = run(QStringLiteral(CARTUVIA_INITSTORE_PATH), {folder}, &rc);
    QCOMPARE(rc, 0);
    QFile f(folder + QStringLiteral("/unins000.dll"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The password is normalised before it is enciphered, in the same form that
    // initialPasswordOpensTheStore expects after deciphering.
    const QString cipher =
        Crypt::Encrypt(passwordstore::normalise(QStringLiteral(CARTUVIA_INITIAL_PASSWORD)));
    QCOMPARE(bytes, "[Accesso]\r\nValore=" + cipher.toLatin1() + "\r\n");
    // Every text contains the empty one, so the search below would mean nothing for an empty
    // cipher text.
    QVERIFY(!cipher.isEmpty());
    // Neither the password nor its cipher text is printed.
    QVERIFY(!out.contains(cipher));
    QString printed = out;
    // The output may name the folder, and that path could happen to contain the letters of the
    // password, so it is taken out before the search.
    printed.remove(folder);
    QVERIFY(!printed.contains(QStringLiteral(CARTUVIA_INITIAL_PASSWORD), Qt::CaseInsensitive));
}

void TestInstall::existingStoreIsKept() {
    TempProgramFolder folder;
    // A password of the user's own: running the tool over an existing installation must leave
    // these bytes alone and still report success.
    const QByteArray mine("[Accesso]\r\nValore=9E25935DB177B9\r\n");
    folder.write(QStringLiteral("unins000.dll"), mine);
    int rc = -1;
    run(QStringLiteral(CARTUVIA_INITSTORE_PATH), {folder.path()}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(folder.read(QStringLiteral("unins000.dll")), mine);
}

void TestInstall::initialPasswordOpensTheStore() {
    TempProgramFolder folder;
    int rc = -1;
    run(QStringLiteral(CARTUVIA_INITSTORE_PATH), {folder.path()}, &rc);
    QCOMPARE(rc, 0);
    // Reads through the store code of the program, which looks in the temporary program folder,
    // and not through a path given here.
    const std::optional<QString> value = passwordstore::readValue();
    QVERIFY(value.has_value());
    QCOMPARE(Crypt::Decrypt(*value), std::optional<QString>(passwordstore::normalise(
                                         QStringLiteral(CARTUVIA_INITIAL_PASSWORD))));
}

// --help and --version answer and lay down nothing; an unknown option is refused rather than
// taken for a folder; a folder named with a dash comes after "--".
void TestInstall::storeToolOptions() {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int rc;
        // Text that standard output must contain; the empty text is found in any output and so
        // checks nothing.
        const char *says;
        // Name of the folder that must exist after the run, or null when the working folder has to
        // be empty.
        const char *createsFolder;
    };
    // The cases share one working folder and the last one leaves a folder behind, so any case that
    // creates nothing has to come before it.
    const QList<Case> cases{
        {{"--help"}, 0, "Uso: ", nullptr},
        {{"-h"}, 0, "Uso: ", nullptr},
        {{"--version"}, 0, "cartuvia-initstore (Cartuvia) ", nullptr},
        {{"-V"}, 0, "cartuvia-initstore (Cartuvia) ", nullptr},
        {{"--cartella"}, 2, "", nullptr},
        {{}, 2, "", nullptr},
        {{"uno", "due"}, 2, "", nullptr},
        {{"--", "--help"}, 0, "", "--help"},
    };
    for (const Case &c : cases) {
        QProcess p;
        // Relative folder names are laid down here, so an option wrongly taken for a folder would
        // show up in the listing below.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(CARTUVIA_INITSTORE_PATH), c.args);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString label = c.args.join(u' ');
        QVERIFY2(p.exitCode() == c.rc, qPrintable(label));
        QVERIFY2(out.contains(QString::fromUtf8(c.says)), qPrintable(label + ": " + out));
        // A refusal has to be explained on the error channel, not just by the exit code.
        if (c.rc == 2)
            QVERIFY2(!p.readAllStandardError().isEmpty(), qPrintable(label));
        const QStringList made =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(made,
                 c.createsFolder ? QStringList{QString::fromUtf8(c.createsFolder)} : QStringList{});
    }
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("--help/unins000.dll"))));
}

void TestInstall::guideIsARealPdf() {
    const QString pdftotext = tool(QStringLiteral("pdftotext"));
    const QString pdfinfo = tool(QStringLiteral("pdfinfo"));
    // Missing tools make the test fail instead of being skipped, so an incomplete setup cannot
    // pass unnoticed.
    QVERIFY2(!pdftotext.isEmpty() && !pdfinfo.isEmpty(), "poppler-utils are needed");
    QVERIFY2(QFile::exists(QStringLiteral(CARTUVIA_GUIDE_PDF)), CARTUVIA_GUIDE_PDF);
    int rc = -1;
    const QString info = run(pdfinfo, {QStringLiteral(CARTUVIA_GUIDE_PDF)}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY2(info.contains(QStringLiteral("A4")), qPrintable(info));
    const QRegularExpression pagesRe(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match the captured text is empty and converts to 0, which the check for at least 3
    // pages then refuses.
    const int pages = pagesRe.match(info).captured(1).toInt();
    QVERIFY2(pages >= 3, qPrintable(info));
    // The dash sends the text to standard output. Runs of blanks and line ends are folded into one
    // blank, so a heading that wraps in the PDF is still found.
    const QString text =
        run(pdftotext, {QStringLiteral(CARTUVIA_GUIDE_PDF), QStringLiteral("-")}, &rc).simplified();
    QCOMPARE(rc, 0);
    for (const QString &heading :
         {QStringLiteral("Guida all'utilizzo"), QStringLiteral("Accesso al programma"),
          QStringLiteral("Cambiare la password"), QStringLiteral("Il menu principale"),
          QStringLiteral("La schermata di registrazione delle bollette"),
          QStringLiteral("Riepilogo importi versati"), QStringLiteral("Acquisisci foto"),
          QStringLiteral("Scadenze"), QStringLiteral("Esporta"), QStringLiteral("Bollette.xls"),
          QStringLiteral("chiavetta USB")})
        QVERIFY2(text.contains(heading), qPrintable(heading));
    // The build settings are filled in, not left as placeholders.
    QVERIFY(text.contains(QStringLiteral("«%1»").arg(QStringLiteral(CARTUVIA_INITIAL_PASSWORD))));
    QVERIFY(!text.contains(u'@' + QStringLiteral("CARTUVIA_")));
}

// The laid-out program folder holds Qt's Italian catalogue beside the program, where the
// program looks for it when the system has none.
void TestInstall::folderCarriesItalianTexts() {
    QTemporaryDir prefix;
    int rc = -1;
    // Performs the real install step of this build into a temporary prefix, so the build has to be
    // complete before the test runs.
    run(QStringLiteral(CARTUVIA_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(CARTUVIA_BINARY_DIR), QStringLiteral("--prefix"),
         prefix.path()},
        &rc);
    QCOMPARE(rc, 0);
    const QString folder = prefix.path() + QStringLiteral("/Cartuvia/");
    QVERIFY(QFile::exists(folder + QStringLiteral("cartuvia")));
    QTranslator catalogue;
    // The name and the subfolder come from the constants in PlatformTexts.h, so the install rules
    // and the code cannot drift apart unnoticed.
    QVERIFY(catalogue.load(QString::fromLatin1(platformtexts::kCatalogue),
                           folder + QLatin1String(platformtexts::kOwnFolder)));
    // A loaded file could still lack the texts that matter; one translated button shows that the
    // catalogue is Italian and covers the platform's dialogs.
    QCOMPARE(catalogue.translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
