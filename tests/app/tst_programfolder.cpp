// Which folder a run works in: --folder and CARTUVIA_FOLDER, the portable folder beside the
// program, else the user's data folder, made private at the first start with the installation's
// initial password store copied in. The rule in the core, then the real program started on
// each kind of folder from a copy laid out as the package installs it.
#include "Click.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "app/Crypt.h"
#include "app/PasswordStore.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmPassword.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStoreName = QStringLiteral("unins000.dll");

// The exact bytes of the store, CRLF line ends included, since the tests compare whole files. It
// is computed anew at each call, so the comparisons rely on Encrypt giving the same text for the
// same password.
QByteArray initialStore() {
    return "[Accesso]\r\nValore=" +
           Crypt::Encrypt(passwordstore::normalise(QStringLiteral(CARTUVIA_INITIAL_PASSWORD)))
               .toLatin1() +
           "\r\n";
}

using testfiles::readFile;
using testfiles::writeFile;

// Gives the permission bits of a file or folder, or -1, which no real mode equals, when stat
// fails.
int modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type bits: a private folder's 040700 becomes 0700.
    return int(st.st_mode & 07777);
}

// Copies the files under their relative paths. Only files are walked, so an empty subfolder is not
// recreated, and hidden files are left out.
void copyTree(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeFile(to + u'/' + QDir(from).relativeFilePath(file), readFile(file));
    }
}

// The program at `path`, as its own file: a hard link where the file system allows one, else a
// copy (a symbolic link would make the program see the build folder as its own).
void placeProgram(const QString &path) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A hard link fails across file systems, which is common when the temporary folder is on its
    // own mount. Neither the link nor the copy replaces an existing file, so `path` must still be
    // free.
    if (::link(CARTUVIA_APP_PATH, QFile::encodeName(path).constData()) != 0)
        QVERIFY(QFile::copy(QStringLiteral(CARTUVIA_APP_PATH), path));
}

// The outcome of one run of the program. The code stays -1 when the program crashed or did not
// end, which keeps those cases apart from an exit code of its own, 0 or more.
struct Run {
    int code = -1;
    QString out, err;
};

} // namespace

// The tests that call choose() work inside this process, with the data folder under root/xdg;
// those that call start() run the real program, with its data folder under root/home. Each test
// and each data row gets its own temporary root from init().
class TestProgramFolder : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    QString installed; // the installation's files: the initial password store

    QString root() const { return tmp->path(); }

    // The real program, laid out as the package installs it under root/usr, with HOME in root.
    Run start(const QStringList &args, const QString &program = QString(),
              const QStringList &env = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Whatever the tester's session sets here would steer the program to another folder or to
        // a real screen.
        for (const char *name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "CARTUVIA_FOLDER", "DISPLAY", "WAYLAND_DISPLAY"})
            e.remove(QString::fromLatin1(name));
        // With XDG_DATA_HOME removed, the user's data folder follows from HOME; dataFolder()
        // spells out the result.
        e.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("CARTUVIA_STARTUP_PROBE"), QStringLiteral("1"));
        // Applied last, so a row can replace a value set above, as QT_QPA_PLATFORM=xcb does with
        // offscreen. The pair is split at the first '=' only, so a value may itself contain one.
        for (const QString &pair : env)
            e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        p.setProcessEnvironment(e);
        // A relative --folder is resolved from here: "chiavetta" means root/chiavetta.
        p.setWorkingDirectory(root());
        p.start(program.isEmpty() ? root() + QStringLiteral("/usr/bin/cartuvia") : program, args);
        Run r;
        // False also when the program could not be started at all; the run then keeps its code of
        // -1 and the same error text.
        if (!p.waitForFinished(60000)) {
            p.kill();
            // Waits for the killed process to be gone before the QProcess is destroyed.
            p.waitForFinished();
            r.err = QStringLiteral("the program did not end");
            return r;
        }
        // exitCode() means something only after a normal exit. A crash becomes -1, so that a test
        // expecting a plain failure does not accept it.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString dataFolder() const { return root() + QStringLiteral("/home/.local/share/Cartuvia"); }

    // Types a password into the login window and presses OK.
    void logIn(const QString &password) {
        // Needs the window set to exist and the login window to be shown already. The result is
        // left to the caller, as a refused password is also a case under test.
        TfrmPassword *login = windowSet().frmPassword;
        login->txtPassword->setFocus();
        QTest::keyClicks(login->txtPassword, password);
        QVERIFY(clickOn(login->cmdOK));
    }

private slots:
    // QTest calls this before each data row too, so no row sees the files of another.
    void init() {
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        installed = root() + QStringLiteral("/usr/share/cartuvia/");
        writeFile(installed + kStoreName, initialStore());
        // Without this the rule would look for the initial store in the real installation's folder
        // instead of the one written above.
        programfolder::setInstalledFolder(installed);
        // Meant for the calls of choose() in this process; start() removes the variable for the
        // program it runs.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root() + QStringLiteral("/xdg")));
        qunsetenv(programfolder::kEnvironmentVariable);
    }
    // Runs after a failed test as well. The chosen folder, the installed folder and the variables
    // belong to the whole process, so they are reset before the temporary folder they point into
    // is deleted.
    void cleanup() {
        programfolder::setPath(QString());
        programfolder::setInstalledFolder(QString());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv(programfolder::kEnvironmentVariable);
        delete tmp;
    }

    // A data function runs before init(), when there is no temporary folder yet. The rows
    // therefore hold bare names and a "%1", which the test completes with root().
    void namedFolderMustExist_data() {
        QTest::addColumn<bool>("onCommandLine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("--folder, missing")
            << true << "missing" << QStringLiteral("la cartella «%1» non esiste");
        QTest::newRow("--folder, a file")
            << true << "file" << QStringLiteral("«%1» non è una cartella");
        // An empty --folder is still a folder that was named: it must be refused and not taken as
        // if the option were absent.
        QTest::newRow("--folder, empty")
            << true << "" << QStringLiteral("la cartella «%1» non esiste");
        QTest::newRow("CARTUVIA_FOLDER, missing")
            << false << "missing" << QStringLiteral("la cartella «%1» non esiste");
    }
    void namedFolderMustExist() {
        QFETCH(bool, onCommandLine);
        QFETCH(QString, name);
        QFETCH(QString, message);
        writeFile(root() + QStringLiteral("/file"), "x");
        const QString folder = name.isEmpty() ? QString() : root() + u'/' + name;
        // The optional given to choose() stands for the command line, so a row for the environment
        // passes nullopt there and sets the variable instead.
        if (!onCommandLine)
            qputenv(programfolder::kEnvironmentVariable, QFile::encodeName(folder));
        // A refused choice must leave the folder in use as it was.
        const QString before = programfolder::path();
        const programfolder::Choice c =
            programfolder::choose(onCommandLine ? std::optional(folder) : std::nullopt);
        QVERIFY(!c.ok());
        QCOMPARE(c.error, message.arg(folder));
        QCOMPARE(programfolder::path(), before);
        // A wrong name must not make the program fall back on the user's data folder and create
        // it.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/xdg/Cartuvia")));
    }

    void namedFolderGetsTheInitialStore_data() {
        QTest::addColumn<bool>("onCommandLine");
        QTest::addColumn<QByteArray>("storeBefore"); // empty: none
        QTest::newRow("--folder, no store") << true << QByteArray();
        QTest::newRow("CARTUVIA_FOLDER, no store") << false << QByteArray();
        // A store already in the folder must survive byte for byte, whatever password it holds.
        QTest::newRow("--folder, a store of its own")
            << true << QByteArray("[Accesso]\r\nValore=9E25935DB177B9\r\n");
    }
    void namedFolderGetsTheInitialStore() {
        QFETCH(bool, onCommandLine);
        QFETCH(QByteArray, storeBefore);
        const QString folder = root() + QStringLiteral("/chiavetta/Cartuvia");
        QVERIFY(QDir().mkpath(folder));
        if (!storeBefore.isEmpty())
            writeFile(folder + u'/' + kStoreName, storeBefore);
        if (!onCommandLine)
            qputenv(programfolder::kEnvironmentVariable, QFile::encodeName(folder));
        // --folder wins over the environment.
        else
            qputenv(programfolder::kEnvironmentVariable, QFile::encodeName(root() + "/other"));
        const programfolder::Choice c =
            programfolder::choose(onCommandLine ? std::optional(folder) : std::nullopt);
        QVERIFY2(c.ok(), qPrintable(c.error));
        QCOMPARE(c.origin, onCommandLine ? programfolder::Origin::CommandLine
                                         : programfolder::Origin::Environment);
        // The folder was named without a final slash; the choice gives it with one, so a file name
        // can be appended directly.
        QCOMPARE(c.folder, folder + u'/');
        QCOMPARE(programfolder::path(), folder + u'/');
        // storeLaidDown is true only when this very call wrote the store.
        QCOMPARE(c.storeLaidDown, storeBefore.isEmpty());
        QCOMPARE(readFile(folder + u'/' + kStoreName),
                 storeBefore.isEmpty() ? initialStore() : storeBefore);
        QVERIFY(c.warning.isEmpty());
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/xdg/Cartuvia")));
    }

    void userDataFolderIsPrivateAndKept() {
        const QString data = root() + QStringLiteral("/xdg/Cartuvia");
        programfolder::Choice c = programfolder::choose(std::nullopt);
        QVERIFY2(c.ok(), qPrintable(c.error));
        QCOMPARE(c.origin, programfolder::Origin::UserData);
        QCOMPARE(c.folder, data + u'/');
        QCOMPARE(programfolder::path(), data + u'/');
        // An exact comparison: a folder made with the usual umask of 022 would have 0755 and fail
        // here.
        QCOMPARE(modeOf(data), 0700);
        QVERIFY(c.storeLaidDown);
        QCOMPARE(readFile(data + u'/' + kStoreName), initialStore());

        // The household changed its password: the next start leaves the store alone.
        const QByteArray changed("[Accesso]\r\nValore=9E25935DB177B9\r\n");
        writeFile(data + u'/' + kStoreName, changed);
        // A second call in the same process stands for the next start: the folder now exists and
        // has its store.
        c = programfolder::choose(std::nullopt);
        QVERIFY(c.ok());
        QVERIFY(!c.storeLaidDown);
        QCOMPARE(readFile(data + u'/' + kStoreName), changed);
    }

    void commandLineToolWritesNothing() {
        // With StoreSetup::Leave the choice still names the folder it would use, but neither the
        // folder nor the store is made.
        const programfolder::Choice c =
            programfolder::choose(std::nullopt, programfolder::StoreSetup::Leave);
        QVERIFY(c.ok());
        QCOMPARE(c.folder, root() + QStringLiteral("/xdg/Cartuvia/"));
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/xdg/Cartuvia")));
        const QString folder = root() + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(folder));
        // The same holds for a named folder: it is accepted and stays empty, though it has no
        // store.
        QVERIFY(programfolder::choose(folder, programfolder::StoreSetup::Leave).ok());
        QVERIFY(QDir(folder).isEmpty());
    }

    void noInstalledStoreInventsNone() {
        // Given without a final slash, unlike the path in init(); the warning below must still
        // name root/nowhere/unins000.dll.
        programfolder::setInstalledFolder(root() + QStringLiteral("/nowhere"));
        const programfolder::Choice c = programfolder::choose(std::nullopt);
        QVERIFY(c.ok()); // the folder is used; the login then refuses every password
        QVERIFY(!c.storeLaidDown);
        QVERIFY2(c.warning.startsWith(QStringLiteral("nella cartella «")), qPrintable(c.warning));
        QVERIFY2(c.warning.contains(root() + QStringLiteral("/nowhere/unins000.dll")),
                 qPrintable(c.warning));
        // With nothing to copy, no store may be made up in its place.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/xdg/Cartuvia/unins000.dll")));
    }

    // A folder brought from another installation, as the user opens it with --folder: its store
    // holds other cipher constants, so the initial password is refused; once its unins000.dll
    // is removed the initial store is laid down and the folder's cards open in the editor.
    void broughtFolderOpensItsCards() {
        const QString folder = root() + QStringLiteral("/Vecchia cartella");
        copyTree(QStringLiteral(CARTUVIA_TEST_FIXTURES "/old-folder"), folder);
        // Read before choose(), to prove afterwards that the folder's own store was not touched.
        const QByteArray foreign = readFile(folder + u'/' + kStoreName);
        // Collects the messages the windows would show, so a refused login can be read here.
        // Declared before the guard below, it outlives the windows.
        SeamDoubles seamDoubles;
        createWindowSet();
        // A failed QVERIFY returns at once; the guard destroys the windows on that path too.
        auto cleanupWindows = qScopeGuard([] { destroyWindowSet(); });
        TfrmPassword *login = windowSet().frmPassword;
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));

        QVERIFY(programfolder::choose(folder).ok());
        QCOMPARE(readFile(folder + u'/' + kStoreName), foreign);
        logIn(QStringLiteral(CARTUVIA_INITIAL_PASSWORD));
        QCOMPARE(seamDoubles.lastMessage(), QStringLiteral("Attenzione: password errata."));
        QVERIFY(login->isVisible());

        // Only a missing store is replaced, so the file must go before the folder is chosen again.
        QVERIFY(QFile::remove(folder + u'/' + kStoreName));
        const programfolder::Choice c = programfolder::choose(folder);
        QVERIFY(c.ok() && c.storeLaidDown);
        // Forgets the refusal above, so that the next check speaks of the second login alone.
        seamDoubles.messages.clear();
        logIn(QStringLiteral(CARTUVIA_INITIAL_PASSWORD));
        QVERIFY(seamDoubles.messages.isEmpty());
        TfrmAvvio *menu = windowSet().frmAvvio;
        // The menu may appear only after some turns of the event loop, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(clickOn(menu->btnBolletta));
        TfrmBolletta *editor = windowSet().frmBolletta;
        QTRY_VERIFY(editor->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QVERIFY(clickOn(editor->cmdPrimo));

        // The expected texts are read from the folder through Archive, opened read-only beside the
        // running editor, so no card's contents are repeated here.
        Archive archive(folder, Archive::Mode::ReadOnly);
        QVERIFY(archive.open());
        const std::optional<qint64> count = archive.count();
        QVERIFY(count.has_value());
        QCOMPARE(*count, qint64(2));
        const std::optional<TScheda> first = archive.readCard(1);
        QVERIFY(first.has_value());
        QCOMPARE(editor->lblPosizione->text(), QStringLiteral("1"));
        QCOMPARE(editor->txtConto->text(), (*first)[Field::Conto]);
        QCOMPARE(editor->txtIntestatario->text(), (*first)[Field::Intestatario]);
        // Two empty texts would also compare equal; this makes sure that a real card was shown.
        QVERIFY(!editor->txtConto->text().isEmpty());
    }

    // The real program: first start in a fresh home, second start, the named folders, the
    // portable folder, and the command line.
    void programFirstAndSecondStart() {
        // No store lies beside the program in usr/bin, so the folder does not count as portable
        // and the user's data folder is used.
        placeProgram(root() + QStringLiteral("/usr/bin/cartuvia"));
        Run r = start({});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.trimmed().toLongLong() > 0, qPrintable(r.out)); // the login window painted
        QCOMPARE(modeOf(dataFolder()), 0700);
        QCOMPARE(readFile(dataFolder() + u'/' + kStoreName), initialStore());

        const QByteArray changed("[Accesso]\r\nValore=9E25935DB177B9\r\n");
        // Stands for a changed password; the second start must leave these bytes alone.
        writeFile(dataFolder() + u'/' + kStoreName, changed);
        r = start({});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readFile(dataFolder() + u'/' + kStoreName), changed);
    }

    void programFolderChoice_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("storeExpectedIn"); // relative to root; empty: none written
        // The two --folder rows keep the relative name, while the test makes the variable's value
        // absolute.
        QTest::newRow("--folder") << QStringList{"--folder", "chiavetta"} << QStringList()
                                  << "chiavetta";
        QTest::newRow("--folder=")
            << QStringList{"--folder=chiavetta"} << QStringList() << "chiavetta";
        QTest::newRow("CARTUVIA_FOLDER")
            << QStringList() << QStringList{"CARTUVIA_FOLDER=chiavetta"} << "chiavetta";
        // The empty last column also marks this row as the portable one, for which the test lays
        // out the program differently.
        QTest::newRow("portable") << QStringList() << QStringList() << "";
    }
    void programFolderChoice() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(QString, storeExpectedIn);
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/chiavetta")));
        // Turns CARTUVIA_FOLDER=chiavetta into CARTUVIA_FOLDER=root/chiavetta, with the real root.
        // The loop changes the fetched copy, not the row.
        for (QString &pair : env)
            pair.replace(QStringLiteral("=chiavetta"),
                         u'=' + root() + QStringLiteral("/chiavetta"));
        QString program;
        const QByteArray portableStore("[Accesso]\r\nValore=9E25935DB177B9\r\n");
        if (storeExpectedIn.isEmpty()) {
            // A portable folder: the program with its store beside it, installed copy or not.
            program = root() + QStringLiteral("/Cartuvia/cartuvia");
            placeProgram(program);
            writeFile(root() + QStringLiteral("/Cartuvia/") + kStoreName, portableStore);
        }
        // Placed for the portable row too, where start() is given the other program: an installed
        // copy nearby must not change the choice.
        placeProgram(root() + QStringLiteral("/usr/bin/cartuvia"));
        const Run r = start(args, program, env);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.trimmed().toLongLong() > 0, qPrintable(r.out));
        // Holds for each row: once a folder is named or portable, the user's own is not even
        // created.
        QVERIFY2(!QFileInfo::exists(dataFolder()), "the user's data folder was made");
        // The portable store must keep its own bytes, while the named folder, empty until now,
        // must have received the initial store.
        if (storeExpectedIn.isEmpty())
            QCOMPARE(readFile(root() + QStringLiteral("/Cartuvia/") + kStoreName), portableStore);
        else
            QCOMPARE(readFile(root() + u'/' + storeExpectedIn + u'/' + kStoreName), initialStore());
    }

    // The rows are built before init() has made the temporary folder, so they write ROOT where the
    // test later puts its path.
    void programCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("code"); // -2: any failure
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // No screen at all (the X11 platform without a display): the choice of the folder,
        // --help and --version come before the window system and need none.
        const QString noScreen = QStringLiteral("QT_QPA_PLATFORM=xcb");
        const QString missing = QStringLiteral("cartuvia: la cartella «%1» non esiste\n");
        QTest::newRow("--folder missing")
            << QStringList{"--folder", "ROOT/manca"} << QStringList{noScreen} << -2 << QString()
            << missing.arg(QStringLiteral("ROOT/manca"));
        QTest::newRow("CARTUVIA_FOLDER missing")
            << QStringList() << QStringList{"CARTUVIA_FOLDER=ROOT/manca", noScreen} << -2
            << QString() << missing.arg(QStringLiteral("ROOT/manca"));
        // The last two columns are fragments to be found in the output; an empty one is found in
        // any text and so checks nothing.
        QTest::newRow("--folder without its value")
            << QStringList{"--folder"} << QStringList() << -2 << QString() << "folder";
        QTest::newRow("unknown option")
            << QStringList{"--colore"} << QStringList() << -2 << QString() << "colore";
        QTest::newRow("--help") << QStringList{"--help"} << QStringList{noScreen} << 0
                                << "--folder CARTELLA" << QString();
        QTest::newRow("--version") << QStringList{"--version"} << QStringList{noScreen} << 0
                                   << QStringLiteral(CARTUVIA_VERSION) << QString();
        QTest::newRow("-V") << QStringList{"-V"} << QStringList{noScreen} << 0
                            << QStringLiteral("cartuvia (Cartuvia) " CARTUVIA_VERSION "\n")
                            << QString();
    }
    void programCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        placeProgram(root() + QStringLiteral("/usr/bin/cartuvia"));
        for (QString &a : args)
            a.replace(QStringLiteral("ROOT"), root());
        for (QString &a : env)
            a.replace(QStringLiteral("ROOT"), root());
        // The expected message quotes the folder as it was given, so it needs the same replacement
        // as the arguments.
        err.replace(QStringLiteral("ROOT"), root());
        const Run r = start(args, QString(), env);
        // A failure must be an exit code above 0. The -1 that start() gives for a crash or a
        // program that did not end is not enough.
        if (code == -2)
            QVERIFY2(r.code > 0, qPrintable(QString::number(r.code) + r.err));
        else
            QVERIFY2(r.code == code, qPrintable(r.err));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Neither a refused command line nor --help or --version may leave a data folder behind.
        QVERIFY2(!QFileInfo::exists(dataFolder()), "the user's data folder was made");
    }
};

QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
