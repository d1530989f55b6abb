// Writers of one folder against each other: two imports of the same invoices, an import during
// a restore, a writer whose archive a restore replaced, a restore while the desktop program
// has the folder open, restores killed at every swap (the password store checked each time),
// symbolic links out of the folder, the special targets of every --out, the modes of restored
// files, and restores whose writes fail (a small tmpfs, a file size limit) ending with a
// message rather than a signal. ZIPs are read back by Python's zipfile.
#include "CliRun.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "base/Clock.h"
#include "archive/FolderLock.h"
#include "backup/Backup.h"
#include "base/FileIo.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// killedRestoreKeepsEveryName counts on this: five photos plus the documents, the store and the
// archive give its eight swaps. With another number of cards its rows have to change too.
constexpr int kCards = 5;
// The two stores differ so that a test can tell which one is in place. kOldStore is what the
// folder holds when a restore begins, kCopyStore what the backup holds, although kOldStore is
// written later in Fixture::make.
const QByteArray kOldStore = "[Accesso]\r\nValore=FFFF\r\n";
const QByteArray kCopyStore = "[Accesso]\r\nValore=0A1B2C\r\n";

using testfiles::readFile;
using testfiles::writeFile;

// Records have a fixed size, so the file's length gives the count. A missing archive has size 0
// and counts as no cards; a partial record at the end is dropped by the division.
qint64 cardsIn(const QString &folder) {
    return QFileInfo(folder + QLatin1String(Archive::kFileName)).size() / kRecordSize;
}

// Cards, a photo each, two documents and the password store.
void fillFolder(const QString &folder) {
    QList<TScheda> list;
    for (int i = 1; i <= kCards; ++i)
        list << sampleCard(i);
    writeCards(folder, list);
    // Each photo has its own length and letter, from 4097 bytes of 'b' for the first to 4485 of
    // 'f' for the fifth, so a photo restored under the wrong name or cut short is noticed.
    for (int i = 1; i <= kCards; ++i)
        writeFile(folder + QStringLiteral("%1.jpg").arg(i),
                  QByteArray(4000 + 97 * i, char('a' + i)));
    writeFile(folder + QStringLiteral("Documenti_Allegati/Fattura 1.pdf"), QByteArray(6000, 'p'));
    writeFile(folder + QStringLiteral("Documenti_Allegati/nota.txt"), "nota\n");
    writeFile(folder + QStringLiteral("unins000.dll"), kCopyStore);
}

// Every file under folder (Backup/ apart) by its path inside it.
QMap<QString, QByteArray> tree(const QString &folder) {
    QMap<QString, QByteArray> out;
    // Hidden files are included, so a temporary file with a leading dot left in the data folder
    // makes two snapshots differ. Folders themselves are not recorded, just the files in them.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        // Backup/ receives the former files at each restore and new copies at each backup, so it
        // would differ between snapshots even where the data did not.
        if (!rel.startsWith(QLatin1String("Backup/")))
            out.insert(rel, readFile(path));
    }
    return out;
}

// Gives bare names, to be joined to data + "Backup/" by the caller. data must end with a slash;
// without a Backup folder the list is empty.
QStringList asideFolders(const QString &data) {
    return QDir(data + QStringLiteral("Backup"))
        .entryList({QStringLiteral("prima-del-ripristino-*")}, QDir::Dirs);
}

// An invoice of its own for each n.
QByteArray invoice(int n) {
    // The total, the summary and the payment must carry the same amount for the invoice to agree
    // with itself. For n = 1 the number is FT-1, each amount 81.40 and the due date 2024-03-02.
    fixtures::Invoice inv;
    inv.bodies[0].number = QStringLiteral("FT-%1").arg(n);
    inv.bodies[0].total = QStringLiteral("%1.40").arg(80 + n);
    inv.bodies[0].summary = {{QStringLiteral("%1.40").arg(80 + n), QStringLiteral("0.00")}};
    inv.bodies[0].payments[0][0].amount = QStringLiteral("%1.40").arg(80 + n);
    // n % 28 keeps the day between 01 and 28, valid in March for every n: 28 gives 01 and 50 gives
    // 23.
    inv.bodies[0].payments[0][0].due =
        QStringLiteral("2024-03-%1").arg(1 + n % 28, 2, 10, QChar(u'0'));
    return fixtures::invoiceXml(inv);
}

// A file of invoices: one XML, or a ZIP of several.
QString invoiceFile(const QString &dir, int count) {
    // Here dir comes without a final slash, unlike the folder given to the helpers above.
    if (count == 1) {
        writeFile(dir + QStringLiteral("/fattura.xml"), invoice(1));
        return dir + QStringLiteral("/fattura.xml");
    }
    QList<QPair<QString, QByteArray>> members;
    // The number in the name keeps the members of the ZIP apart: the first is
    // IT01234567890_00001.xml.
    for (int n = 1; n <= count; ++n)
        members.append(
            {QStringLiteral("IT01234567890_%1.xml").arg(n, 5, 10, QChar(u'0')), invoice(n)});
    writeFile(dir + QStringLiteral("/fatture.zip"), fixtures::zipOf(members));
    return dir + QStringLiteral("/fatture.zip");
}

QStringList importArgs(const QString &folder, const QString &file) {
    return {QStringLiteral("--folder"), folder, QStringLiteral("import"), QStringLiteral("--tipo"),
            QStringLiteral("Acqua"),    file};
}

// Gives -1 where the report has no such line, so that a missing report cannot pass for one that
// imported nothing: 50 and -1 add up to 49, not to the 50 expected.
int importedCount(const QString &out) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Schede importate: (\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The invoice numbers of an archive's cards, each as often as it is stored.
QStringList invoiceNumbers(const QString &folder) {
    // An archive that does not open gives an empty list, which then fails the caller's count.
    // Cards without an invoice number, such as the sample card stored beforehand, are left out.
    QStringList out;
    Archive a(folder, Archive::Mode::ReadOnly);
    if (!a.open())
        return out;
    a.forEach([&](const char *record, qint64) {
        const QString number = TScheda::decode(record)[Field::Fattura].trimmed();
        if (!number.isEmpty())
            out << number;
        // True asks forEach for the next record; the list is complete only if the walk reaches the
        // end.
        return true;
    });
    return out;
}

// A child process that runs a restore and stops at `pauseAt` until the parent lets it go on.
struct PausedRestore {
    pid_t pid = -1;
    // From the child to the parent: one byte says that the step has been reached.
    int ready[2] = {-1, -1};
    // From the parent to the child: the child's read blocks until finish() writes here.
    int go[2] = {-1, -1};

    // Returns once the child stands still at pauseAt, holding whatever the restore holds at that
    // point. The name must be a step the restore really reaches, because the parent waits for the
    // byte without a time limit.
    bool start(const QString &zip, const QString &into, const char *pauseAt) {
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return false;
        // A separate process stands for another program on the same folder, and the parent stays
        // free to act meanwhile. The hook set below exists in the child's memory alone, so
        // restores run by the parent do not pause.
        pid = ::fork();
        if (pid == 0) {
            backup::setStepHook([&](const char *at) {
                if (std::strcmp(at, pauseAt) != 0)
                    return;
                char c = 'r';
                (void)!::write(ready[1], &c, 1);
                (void)!::read(go[0], &c, 1);
            });
            // The child leaves through _exit, which runs no destructors: the temporary folders and
            // test objects it inherited belong to the parent, and an ordinary exit could clean
            // them up under it. The status, 0 or 1, is what finish() hands back.
            const backup::Restored r = backup::restore(zip, into, true);
            ::_exit(r.ok ? 0 : 1);
        }
        char c = 0;
        return pid > 0 && ::read(ready[0], &c, 1) == 1;
    }
    // Lets the child go on and waits for it to end. The result is its exit status, 0 for a restore
    // done and 1 for one refused, or -1 if a signal ended it. killedBackupsLeaveNothingBehind uses
    // it too, with pipes and pid filled in by hand.
    int finish() {
        char c = 'g';
        (void)!::write(go[1], &c, 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            ::close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A tmpfs of its own for writes that fail; the test fails, naming why, where mounts are not
// allowed.
struct SmallMount {
    QTemporaryDir dir;
    bool mounted = false;
    QString why;
    SmallMount(const QString &options) {
        mounted = ::mount("cartuvia-test", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                          options.toLatin1().constData()) == 0;
        if (!mounted)
            why = QStringLiteral("mount -t tmpfs -o %1 non permesso (%2): servono i privilegi di "
                                 "root o CAP_SYS_ADMIN")
                      .arg(options, fileio::errorText());
    }
    ~SmallMount() {
        // The body of a destructor runs before the members go, so the mount is gone when
        // QTemporaryDir removes the folder under it. MNT_DETACH lets go of it even if some process
        // still has a file open there.
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return dir.path(); }
};

} // namespace

class TestWriters : public QObject {
    Q_OBJECT

    struct Fixture {
        QTemporaryDir dir;
        // Ends with a slash, as the helpers join names to it directly. It is a subfolder, so that
        // tests can put things beside it, such as fuori or nuova, that are not part of the data.
        QString data() const { return dir.path() + QStringLiteral("/dati/"); }
        QString zip;
        // A folder with a backup of it, then moved on: another card, a new photo, another
        // password store.
        bool make() {
            QDir().mkpath(data());
            fillFolder(data());
            // The order matters: the copy is made first and the folder changed after. The copy
            // then has 5 cards and kCopyStore, the folder 6 cards, 6.jpg and kOldStore, and each
            // of these differences shows whether a restore took place.
            const backup::Created made = backup::create(data());
            zip = made.file;
            writeCards(data(), {sampleCard(6)});
            writeFile(data() + QStringLiteral("6.jpg"), "sei");
            writeFile(data() + QStringLiteral("unins000.dll"), kOldStore);
            return made.ok;
        }
    };

private slots:
    // These four settings belong to the process and Qt Test runs this after every case, failed
    // ones included. A fixed clock or a step hook left behind would change how the following tests
    // run.
    void cleanup() {
        backup::setStepHook({});
        folderlock::dropInUse();
        appclock::setNow({});
        Archive::setLockTimeout(Archive::kDefaultLockTimeout);
    }

    void sameInvoicesFromTwoProcesses_data() {
        QTest::addColumn<int>("invoices");
        QTest::addColumn<int>("rounds");
        QTest::newRow("one invoice") << 1 << 8;
        QTest::newRow("fifty invoices in a ZIP") << 50 << 3;
    }
    void sameInvoicesFromTwoProcesses() {
        QFETCH(int, invoices);
        QFETCH(int, rounds);
        QTemporaryDir dir;
        const QString file = invoiceFile(dir.path(), invoices);
        // How two processes overlap changes from run to run, so the race is repeated, each time in
        // a fresh folder where nothing has been imported yet.
        for (int round = 0; round < rounds; ++round) {
            const QString folder = dir.path() + QStringLiteral("/f%1/").arg(round);
            QDir().mkpath(folder);
            // The archive exists before the imports, with one card and no invoice number: hence 1
            // + invoices cards at the end, but just invoices numbers.
            writeCards(folder, {sampleCard(1)});
            QProcess a, b;
            // Both are started before either is waited for; otherwise the second would find the
            // work done and there would be no contest.
            a.start(QStringLiteral(CARTUVIA_CLI_PATH), importArgs(folder, file));
            b.start(QStringLiteral(CARTUVIA_CLI_PATH), importArgs(folder, file));
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            const QString outA = QString::fromUtf8(a.readAllStandardOutput());
            const QString outB = QString::fromUtf8(b.readAllStandardOutput());
            // Which process stores an invoice is left to chance, so both 0 and 1 are accepted. The
            // failures in the other tests here exit with 2.
            QVERIFY2(a.exitCode() <= 1 && b.exitCode() <= 1,
                     qPrintable(a.readAllStandardError() + b.readAllStandardError()));
            // Every invoice once, and the two reports add up to what was stored.
            const QStringList numbers = invoiceNumbers(folder);
            // The list catches losses and the set catches repeats: of 50 invoices, one stored
            // twice would give 51 numbers but 50 different ones, and one lost would give 49.
            QCOMPARE(numbers.size(), invoices);
            QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), invoices);
            QCOMPARE(importedCount(outA) + importedCount(outB), invoices);
            QCOMPARE(cardsIn(folder), qint64(1 + invoices));
        }
    }

    // An import that meets a restore waits for it, then stores into the restored archive: the
    // archive moved aside gets nothing.
    void importDuringARestore() {
        Fixture f;
        QVERIFY(f.make());
        const QByteArray former = readFile(f.data() + QLatin1String(Archive::kFileName));
        const QString file = invoiceFile(f.dir.path(), 20);
        PausedRestore restore;
        // At this step the copy has been unpacked and nothing has been swapped yet, so the import
        // still finds the former archive with its 6 cards.
        QVERIFY(restore.start(f.zip, f.data(), "ripristino-preparato"));
        QProcess import;
        import.start(QStringLiteral(CARTUVIA_CLI_PATH), importArgs(f.data(), file));
        QVERIFY(import.waitForStarted());
        QTest::qWait(700); // the import has read the former archive and waits for the lock
        QCOMPARE(restore.finish(), 0);
        QVERIFY(import.waitForFinished(60000));
        const QString out = QString::fromUtf8(import.readAllStandardOutput());
        QVERIFY2(import.exitCode() == 0, qPrintable(import.readAllStandardError()));
        QCOMPARE(importedCount(out), 20);
        // 5 + 20 = 25. An import that had kept to the former archive would have gone onto its 6
        // cards, and the restored one would still have 5.
        QCOMPARE(cardsIn(f.data()), qint64(kCards + 20));
        const QStringList aside = asideFolders(f.data());
        QCOMPARE(aside.size(), 1);
        // Byte for byte the archive read before the restore: none of the 20 new cards ended up in
        // it.
        QCOMPARE(readFile(f.data() + QStringLiteral("Backup/") + aside.first() +
                          QLatin1String("/Bollette.pro")),
                 former);
        // The positions the import reports are the cards' in the live archive.
        Archive live(f.data(), Archive::Mode::ReadOnly);
        QVERIFY(live.open());
        // Captures the position and the invoice number from each line about a new card. The former
        // archive had one card more than the restored one, so positions worked out before the swap
        // would each be one too high and lead to another invoice or past the end.
        const QRegularExpression line(
            QStringLiteral("nuova, scheda (\\d+): [^,]*, fattura ([^ ]+) "));
        int told = 0;
        for (auto it = line.globalMatch(out); it.hasNext(); ++told) {
            const QRegularExpressionMatch m = it.next();
            const auto card = live.readCard(m.captured(1).toLongLong());
            QVERIFY(card);
            QCOMPARE((*card)[Field::Fattura].trimmed(), m.captured(2));
        }
        // Without this count the loop above would pass even if no line matched the pattern.
        QCOMPARE(told, 20);
    }

    // A writer that opened the archive before a restore replaced it stops, and says so; the
    // archive moved aside is not written.
    void writerOfAReplacedArchiveStops() {
        Fixture f;
        QVERIFY(f.make());
        // Stays open across the restore. Having it open does not keep the restore out, as the
        // successful result below shows; it is the writing that has to notice the change.
        Archive stale(f.data());
        QVERIFY(stale.open());
        const backup::Restored r = backup::restore(f.zip, f.data(), true);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString asideArchive = r.movedTo + QLatin1String(Archive::kFileName);
        // On Linux an open file follows its rename, so a write through stale that skipped the
        // check would land in this file. Its bytes are kept to show that none did.
        const QByteArray aside = readFile(asideArchive);
        QVERIFY(!stale.append(sampleCard(9)));
        QVERIFY2(stale.errorString().contains(QStringLiteral("è stato sostituito")),
                 qPrintable(stale.errorString()));
        // Changing a card in place is a second way to write, and it has to refuse just as append
        // does.
        QVERIFY(!stale.rewrite(1, sampleCard(9)));
        QCOMPARE(readFile(asideArchive), aside);
        QCOMPARE(cardsIn(f.data()), qint64(kCards));
    }

    void restoreRefusesAFolderOpenInCartuvia_data() {
        QTest::addColumn<bool>("desktopProgram");
        QTest::newRow("held by this process") << false;
        QTest::newRow("the desktop program open on the folder") << true;
    }
    void restoreRefusesAFolderOpenInCartuvia() {
        QFETCH(bool, desktopProgram);
        Fixture f;
        QVERIFY(f.make());
        QProcess app;
        if (desktopProgram) {
            // The offscreen platform lets the desktop program run where there is no display.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            app.setProcessEnvironment(env);
            app.start(QStringLiteral(CARTUVIA_APP_PATH), {QStringLiteral("--folder"), f.data()});
            QVERIFY(app.waitForStarted());
            // A started process has not yet opened the folder, so the test waits for the hold
            // itself, up to 20 seconds. Trying the restore earlier could find the folder free.
            QTRY_VERIFY_WITH_TIMEOUT(folderlock::inUseElsewhere(f.data()), 20000);
        } else {
            QVERIFY(folderlock::holdInUse(f.data()));
            // Its own hold does not count for this process; another program sees it.
            QVERIFY(!folderlock::inUseElsewhere(f.data()));
        }
        // tree() leaves Backup/ out, so the folders set aside are checked separately below.
        const QMap<QString, QByteArray> before = tree(f.data());
        const CliRun refused =
            runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("restore"),
                    QStringLiteral("--replace"), f.zip});
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QLatin1String(backup::kFolderOpenInProgram)),
                 qPrintable(refused.err));
        QCOMPARE(tree(f.data()), before);
        QVERIFY(asideFolders(f.data()).isEmpty());
        if (desktopProgram) {
            // Killed, not closed: the restore that follows succeeds, so the hold must end with the
            // process and not depend on an orderly exit.
            app.kill();
            app.waitForFinished();
        } else {
            folderlock::dropInUse();
            appclock::setNow({});
        }
        // The same command as the one refused. It succeeds now that the hold is gone, which shows
        // that the hold was the reason for the refusal.
        const CliRun done = runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("restore"),
                                    QStringLiteral("--replace"), f.zip});
        QVERIFY2(done.status == 0, qPrintable(done.err));
    }

    // Killed at any swap, the folder has every name: each file the former one or the copy's,
    // the password store one of the two, and every former file in place or aside.
    void killedRestoreKeepsEveryName_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("nth");
        // Five photos, the documents, the store, the archive: eight swaps.
        for (int n = 1; n <= 8; ++n)
            QTest::newRow(qPrintable(QStringLiteral("after swap %1").arg(n)))
                << QStringLiteral("ripristino-scambiato") << n;
        QTest::newRow("before the archive") << QStringLiteral("spostati-i-vecchi") << 1;
        QTest::newRow("staged") << QStringLiteral("ripristino-preparato") << 1;
    }
    void killedRestoreKeepsEveryName() {
        QFETCH(QString, step);
        QFETCH(int, nth);
        Fixture f;
        QVERIFY(f.make());
        const QMap<QString, QByteArray> former = tree(f.data());
        // The restore runs in a child because SIGKILL ends a whole process; the parent survives to
        // look at what is left on the disk.
        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            const QByteArray wanted = step.toLatin1();
            backup::setStepHook([&](const char *at) {
                // The counter moves when the name matches, so nth picks one of the repeats of the
                // same step: "ripristino-scambiato" with 3 dies right after the third swap, with
                // five still to come.
                if (wanted == at && ++seen == nth)
                    ::kill(::getpid(), SIGKILL);
            });
            backup::restore(f.zip, f.data(), true);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // If a restore made fewer swaps than nth the child would leave with status 0 and the row
        // would fail here, instead of checking a restore that was never interrupted.
        QVERIFY2(WIFSIGNALED(status), "the chosen step was not reached");

        const QMap<QString, QByteArray> now = tree(f.data());
        const QByteArray store = now.value(QStringLiteral("unins000.dll"));
        QVERIFY2(store == kOldStore || store == kCopyStore, store.constData());
        QVERIFY(now.contains(QStringLiteral("Bollette.pro")));
        QCOMPARE(fileio::kindOf(f.data() + QStringLiteral("Documenti_Allegati")),
                 fileio::Kind::Folder);
        // Every former file is in place or among the former files moved aside (at any depth:
        // one swapped out a moment before the kill waits in the restore's own folder there).
        QMap<QString, QByteArray> kept;
        for (const QString &d : asideFolders(f.data())) {
            const QString root = f.data() + QStringLiteral("Backup/") + d;
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QString rel = QDir(root).relativeFilePath(path);
                // Takes the restore's own folder off the front, so that .ripristino-x/1.jpg is
                // compared as 1.jpg, like the files already put in their final place.
                rel.remove(QRegularExpression(QStringLiteral("^\\.ripristino-[^/]+/")));
                // The map serves as a set. Name and content together make the key, so a file of
                // the right name with other bytes does not count as the former one.
                kept.insert(rel + u'@' + QString::fromLatin1(readFile(path).toHex()), {});
            }
        }
        // Each former file must turn up with its own bytes in at least one of the two places. This
        // covers 6.jpg as well, which is not in the copy and so has nothing to take its place.
        for (auto it = former.cbegin(); it != former.cend(); ++it)
            QVERIFY2(now.value(it.key()) == it.value() ||
                         kept.contains(it.key() + u'@' + QString::fromLatin1(it.value().toHex())),
                     qPrintable(it.key()));
        // A second run finishes the job.
        const backup::Restored again = backup::restore(f.zip, f.data(), true);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(readFile(f.data() + QStringLiteral("unins000.dll")), kCopyStore);
        QCOMPARE(cardsIn(f.data()), qint64(kCards));
        // 6.jpg was added after the copy was made, so a completed restore takes it away from the
        // data folder.
        QVERIFY(!QFileInfo::exists(f.data() + QStringLiteral("6.jpg")));
    }

    void symbolicLinksAreNeverFollowed_data() {
        QTest::addColumn<QString>("name"); // in the folder, made a link to something outside
        QTest::addColumn<bool>("folder");  // the link leads to a folder
        QTest::newRow("photo to a secret file") << "1.jpg" << false;
        QTest::newRow("document to a secret file") << "Documenti_Allegati/nota.txt" << false;
        QTest::newRow("documents folder to a folder outside") << "Documenti_Allegati" << true;
        QTest::newRow("password store to a secret file") << "unins000.dll" << false;
    }
    void symbolicLinksAreNeverFollowed() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        Fixture f;
        // The backup is made before the link is put in, so f.zip holds ordinary files under that
        // name and the restore at the end has something real to put where the link was.
        QVERIFY(f.make());
        const QString outside = f.dir.path() + QStringLiteral("/fuori");
        // An unmistakable text: its first word is looked for in every member of the new ZIP, so it
        // would be found even under another name.
        const QByteArray secret = "SEGRETO-del-sistema-0123456789";
        writeFile(outside + QStringLiteral("/ombra"), secret);
        writeFile(outside + QStringLiteral("/altro.txt"), secret);
        const QString linked = f.data() + name;
        // A link cannot be created over an existing name, so the file goes first, or the folder
        // with all it holds. QDir::exists is true for folders alone, which tells the two apart.
        QVERIFY(QDir(linked).exists() ? QDir(linked).removeRecursively() : QFile::remove(linked));
        QVERIFY(QFile::link(folder ? outside : outside + QStringLiteral("/ombra"), linked));

        const CliRun made =
            runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("backup"),
                    QStringLiteral("--out"), f.dir.path() + QStringLiteral("/c.zip")});
        QVERIFY2(made.status == 0, qPrintable(made.err));
        // Leaving a link out is not a failure: the command still exits with 0, but it names what
        // it skipped.
        QVERIFY2(made.out.contains(QStringLiteral("collegamento simbolico tralasciato: ") + name),
                 qPrintable(made.out));
        // Python reads the ZIP independently of the program's own code and prints one line for
        // each member, ending in True if the secret's first word is inside.
        const CliRun listed =
            runProgram(QStringLiteral("python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                       "for i in z.infolist():\n"
                                       "  print(i.filename, b'SEGRETO' in z.read(i.filename))"),
                        f.dir.path() + QStringLiteral("/c.zip")});
        QCOMPARE(listed.status, 0);
        QVERIFY2(!listed.out.contains(QStringLiteral("True")), qPrintable(listed.out));
        QVERIFY2(!listed.out.contains(name + u' '), qPrintable(listed.out));
        QCOMPARE(backup::verify(f.dir.path() + QStringLiteral("/c.zip")).status,
                 backup::Verification::Status::Whole);

        // A restore over the link moves the link aside and writes nothing through it.
        const backup::Restored r = backup::restore(f.zip, f.data(), true);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readFile(outside + QStringLiteral("/ombra")), secret);
        // ombra and altro.txt: a restore that wrote through the link to the folder would have
        // added the documents here.
        QCOMPARE(QDir(outside).entryList(QDir::Files).size(), 2);
        QCOMPARE(fileio::kindOf(linked), folder ? fileio::Kind::Folder : fileio::Kind::File);
        // The link itself was moved, still a link, and not replaced by a copy of what it points
        // to.
        QCOMPARE(fileio::kindOf(r.movedTo + name), fileio::Kind::Link);
    }

    void specialTargetsForEveryOut_data() {
        QTest::addColumn<QStringList>("command"); // the target goes last
        // The first bytes the output must have, enough to tell a ZIP, an XML text and a PNG from
        // an error message.
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QString>("target");
        const QList<QPair<QString, QPair<QStringList, QByteArray>>> commands = {
            {QStringLiteral("backup --out"),
             {{QStringLiteral("backup"), QStringLiteral("--out")}, QByteArray("PK\x03\x04")}},
            {QStringLiteral("trend --svg"),
             {{QStringLiteral("trend"), QStringLiteral("--from"), QStringLiteral("01/2025"),
               QStringLiteral("--to"), QStringLiteral("12/2026"), QStringLiteral("--svg")},
              QByteArray("<?xml")}},
            {QStringLiteral("trend --png"),
             {{QStringLiteral("trend"), QStringLiteral("--from"), QStringLiteral("01/2025"),
               QStringLiteral("--to"), QStringLiteral("12/2026"), QStringLiteral("--png")},
              QByteArray("\x89PNG")}},
        };
        // Three commands by four targets make twelve rows, so each way of writing a file meets
        // each kind of target.
        for (const auto &c : commands)
            for (const char *target : {"fifo", "link to /dev/null", "full device", "-"})
                QTest::newRow(qPrintable(c.first + u' ' + QLatin1String(target)))
                    << c.second.first << c.second.second << QString::fromLatin1(target);
    }
    void specialTargetsForEveryOut() {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, magic);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/dati/");
        QDir().mkpath(folder);
        writeCards(folder, {sampleCard(1), sampleCard(2), sampleCard(3)});
        QString path = dir.path() + QStringLiteral("/bersaglio");
        const QByteArray native = QFile::encodeName(path);
        std::thread reader;
        QByteArray readBack;
        if (target == u"fifo") {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
            // Opening a FIFO waits until the other end is opened too, so the reader needs its own
            // thread: opened here, it would block before the program was even started.
            reader = std::thread([&] {
                const int fd = ::open(native.constData(), O_RDONLY);
                char buf[65536];
                // read gives 0 when the writer closes its end, which ends the loop; if open failed
                // the loop is not entered.
                for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                    readBack.append(buf, n);
                ::close(fd);
            });
        } else if (target == u"link to /dev/null") {
            // The program has to write through the link. Creating a new file and renaming it over
            // the name would replace the link, which is looked for again at the end.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        } else if (target == u"full device") {
            // Character device 1,7 is what Linux offers as /dev/full: opening it works and writing
            // fails for want of space. The node is made in the temporary folder and needs the
            // right to create devices.
            QVERIFY2(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 7)) == 0,
                     qPrintable(QStringLiteral("mknod of a full device (1,7) not allowed: ") +
                                fileio::errorText()));
        } else {
            // The dash stands for standard output, so no file is involved and the result is read
            // from the process.
            path = QStringLiteral("-");
        }
        QProcess run;
        run.start(QStringLiteral(CARTUVIA_CLI_PATH),
                  QStringList{QStringLiteral("--folder"), folder} + command + QStringList{path});
        QVERIFY(run.waitForFinished(60000));
        // Kept as bytes: a ZIP or a PNG would not survive being turned into text.
        const QByteArray out = run.readAllStandardOutput();
        const QString err = QString::fromUtf8(run.readAllStandardError());
        // Joined before readBack is looked at, so that the thread has finished adding to it. For
        // the other targets no thread was started and joinable() is false.
        if (reader.joinable())
            reader.join();
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        if (target == u"full device") {
            QCOMPARE(run.exitCode(), 2);
            QVERIFY2(!err.isEmpty(), "a failure says why");
            struct stat st;
            // lstat looks at the name itself: the device must still be there, neither removed
            // after the failure nor replaced by an ordinary file.
            QVERIFY(::lstat(native.constData(), &st) == 0 && S_ISCHR(st.st_mode));
            return;
        }
        QVERIFY2(run.exitCode() == 0, qPrintable(err));
        if (target == u"fifo")
            QVERIFY2(readBack.startsWith(magic), readBack.left(16).toHex().constData());
        if (target == u"-")
            QVERIFY2(out.startsWith(magic), out.left(16).toHex().constData());
        if (target == u"link to /dev/null")
            QCOMPARE(fileio::kindOf(path), fileio::Kind::Link);
        if (target == u"fifo") {
            struct stat st;
            QVERIFY(::lstat(native.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        // Nothing of the copy is left behind in the data folder.
        QVERIFY(QDir(folder + QStringLiteral("Backup"))
                    .entryList({QStringLiteral(".Cartuvia-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }

    void restoredFilesAreTheOwnersOnly_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("into a new folder") << false;
        QTest::newRow("over a folder readable by all") << true;
    }
    void restoredFilesAreTheOwnersOnly() {
        QFETCH(bool, replace);
        Fixture f;
        QVERIFY(f.make());
        const QString into = replace ? f.data() : f.dir.path() + QStringLiteral("/nuova/");
        // Gives three of the former files mode 0644, so that a restore which carried the mode of
        // the replaced file over to the new one would be caught.
        if (replace)
            for (const QString &name : {QStringLiteral("unins000.dll"), QStringLiteral("1.jpg"),
                                        QStringLiteral("Bollette.pro")})
                QFile::setPermissions(f.data() + name,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther | QFileDevice::ReadGroup);
        const backup::Restored r = backup::restore(f.zip, into, replace);
        QVERIFY2(r.ok, qPrintable(r.error));
        int checked = 0;
        QDirIterator it(into, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(into).relativeFilePath(path);
            // Backup holds the earlier copies and the former files moved aside, which keep their
            // own modes; the rule concerns what the restore writes.
            if (rel.startsWith(QLatin1String("Backup")))
                continue;
            struct stat st;
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
            // The nine permission bits are compared whole: 0700 for folders, which need the
            // execute bit to be entered, and 0600 for files. One bit for the group or for others
            // fails the test.
            QCOMPARE(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u);
            ++checked;
        }
        // Guards against a walk that finds nothing. The minimum is 9; the five photos, the
        // archive, the store, the documents folder and its two files already make 10.
        QVERIFY(checked >= kCards + 4);
    }

    // Copies killed halfway leave nothing that piles up, and a copy running meanwhile keeps
    // its own temporary files.
    void killedBackupsLeaveNothingBehind() {
        Fixture f;
        QVERIFY(f.make());
        const QString backups = backup::backupFolder(f.data());
        // Reads the folder again at each call, since the number is compared at three different
        // moments.
        auto leftovers = [&] {
            return QDir(backups).entryList({QStringLiteral(".Cartuvia-*")},
                                           QDir::Files | QDir::Hidden);
        };
        for (int i = 0; i < 3; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The process dies with the ZIP written but not yet under its final name, so no
                // code of its own gets the chance to remove the temporary files.
                backup::setStepHook([](const char *at) {
                    if (std::strcmp(at, "zip-scritto") == 0)
                        ::kill(::getpid(), SIGKILL);
                });
                // Each copy has its own final name inside Backup, where the temporary files go as
                // well. Without clearing, three killed copies would leave six files instead of
                // two.
                backup::create(f.data(), backups + QStringLiteral("Cartuvia-copia-%1.zip").arg(i));
                ::_exit(0);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));
        }
        // Each copy clears what the killed ones before it left: the last one's two files stay.
        QCOMPARE(leftovers().size(), 2);
        // A copy that runs while another is between its ZIP and its name.
        PausedRestore dummy; // (only its pipes)
        QVERIFY(::pipe(dummy.ready) == 0 && ::pipe(dummy.go) == 0);
        // This child stops with its ZIP complete and synced but not yet renamed, the moment when
        // its temporary files look most like the ones a killed copy leaves.
        const pid_t running = ::fork();
        if (running == 0) {
            backup::setStepHook([&](const char *at) {
                if (std::strcmp(at, "zip-sincronizzato") != 0)
                    return;
                char c = 'r';
                (void)!::write(dummy.ready[1], &c, 1);
                (void)!::read(dummy.go[0], &c, 1);
            });
            ::_exit(backup::create(f.data(), backups + QStringLiteral("Cartuvia-lenta.zip")).ok
                        ? 0
                        : 1);
        }
        char c = 0;
        // Waits for the child's byte, so the second copy surely starts while the first one is
        // stopped at that step.
        QCOMPARE(::read(dummy.ready[0], &c, 1), ssize_t(1));
        const backup::Created made = backup::create(f.data());
        QVERIFY2(made.ok, qPrintable(made.error));
        // A copy that took the files of a running one for leftovers would bring this to 0, and the
        // child could then not finish.
        QCOMPARE(leftovers().size(), 2); // the running copy's own
        // With the pid filled in, finish() can release this child, wait for it and close the pipes
        // as it does for a paused restore.
        dummy.pid = running;
        QCOMPARE(dummy.finish(), 0);
        QVERIFY(leftovers().isEmpty());
        QCOMPARE(backup::verify(backups + QStringLiteral("Cartuvia-lenta.zip")).status,
                 backup::Verification::Status::Whole);
    }

    // A copy written into the folder's own Documenti_Allegati does not hold itself or its
    // temporary files.
    void backupIntoTheDocumentsFolder() {
        Fixture f;
        QVERIFY(f.make());
        // The target lies inside a folder that is itself being copied, so the ZIP and its
        // temporary files are there while the documents are being gathered.
        const backup::Created made =
            backup::create(f.data(), f.data() + QStringLiteral("Documenti_Allegati/copia.zip"));
        QVERIFY2(made.ok, qPrintable(made.error));
        const backup::Verification v = backup::verify(made.file);
        QCOMPARE(v.status, backup::Verification::Status::Whole);
        QStringList names;
        // The manifest is read after the check for Whole, which returns from the test on any other
        // status.
        for (const backup::Member &m : v.manifest->members)
            names << m.name;
        // The two original documents and no third name: copia.zip or a temporary file would show
        // up here.
        QCOMPARE(names.filter(QStringLiteral("Documenti_Allegati/")),
                 (QStringList{QStringLiteral("Documenti_Allegati/Fattura 1.pdf"),
                              QStringLiteral("Documenti_Allegati/nota.txt")}));
        // The number reported when the copy was made must agree with what the manifest lists, here
        // for all members and not just the documents.
        QCOMPARE(made.members, qint64(names.size()));
    }

    // Two restores into one new folder: one puts it in place, the other finds it taken and
    // says so; neither removes the other's work.
    void twoRestoresIntoOneNewFolder() {
        Fixture f;
        QVERIFY(f.make());
        const QString into = f.dir.path() + QStringLiteral("/nuova");
        PausedRestore first;
        // The first restore has its files unpacked but not yet in place, so nuova does not exist
        // when the second one starts.
        QVERIFY(first.start(f.zip, into, "ripristino-preparato"));
        const backup::Restored second = backup::restore(f.zip, into, false);
        QVERIFY2(second.ok, qPrintable(second.error));
        // Released, the first finds the name taken and gives up with status 1. The one that came
        // later but got there first keeps its result.
        QCOMPARE(first.finish(), 1);
        QCOMPARE(cardsIn(into + u'/'), qint64(kCards));
        QCOMPARE(readFile(into + QStringLiteral("/unins000.dll")), kCopyStore);
        // The folder each restore unpacks into is hidden and lies beside the target; the one that
        // lost has to remove its own as well.
        QVERIFY(QDir(f.dir.path())
                    .entryList({QStringLiteral(".*ripristino*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }

    // Two restores within one second: each moves the former files into a folder of its own.
    void twoRestoresInTheSameSecond() {
        Fixture f;
        QVERIFY(f.make());
        // With the clock standing still both restores work from the same time, so the time alone
        // cannot give them two different folder names.
        appclock::setNow(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
        const backup::Restored one = backup::restore(f.zip, f.data(), true);
        QVERIFY2(one.ok, qPrintable(one.error));
        // Changed between the two, so that each folder set aside can be recognised by the store in
        // it: kOldStore in the first, 3333 in the second. Had the second restore reused the first
        // folder, one of the two would be lost.
        writeFile(f.data() + QStringLiteral("unins000.dll"), "[Accesso]\r\nValore=3333\r\n");
        const backup::Restored two = backup::restore(f.zip, f.data(), true);
        QVERIFY2(two.ok, qPrintable(two.error));
        QVERIFY(one.movedTo != two.movedTo);
        QCOMPARE(asideFolders(f.data()).size(), 2);
        QCOMPARE(readFile(one.movedTo + QStringLiteral("unins000.dll")), kOldStore);
        QCOMPARE(readFile(two.movedTo + QStringLiteral("unins000.dll")),
                 QByteArray("[Accesso]\r\nValore=3333\r\n"));
        QCOMPARE(readFile(one.movedTo + QStringLiteral("6.jpg")), QByteArray("sei"));
    }

    // A temporary copy that cannot be written says why, in the system's words.
    void failedTemporaryCopySaysWhy() {
        Fixture f;
        QVERIFY(f.make());
        QProcess run;
        // Runs in the child between fork and exec. The limit and the ignored signal both survive
        // exec, so they apply to the program while the test process keeps its own.
        run.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            // A file may not grow beyond 4096 bytes. SIGXFSZ would normally end the process at
            // that point; with it ignored the write fails with EFBIG, the error whose words are
            // expected below.
            const rlimit r{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        run.start(QStringLiteral(CARTUVIA_CLI_PATH),
                  {QStringLiteral("--folder"), f.data(), QStringLiteral("backup")});
        QVERIFY(run.waitForFinished(60000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("copia temporanea dell'archivio: ") +
                              fileio::errorText(EFBIG)),
                 qPrintable(err));
        QVERIFY(QDir(backup::backupFolder(f.data()))
                    .entryList({QStringLiteral(".Cartuvia-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }

    // Amounts at the edge of the record's room: check flags what no amount box can write, and
    // a total that overflows is told, never printed as 0,00.
    void amountsAtTheEdge_data() {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<QString>("total"); // as summary prints it; empty: unrepresentable
        // The box holds twelve characters.
        QTest::newRow("the largest the box writes") << QStringList{QStringLiteral("999999999999")}
                                                    << 0 << QStringLiteral("999999999999,00");
        // Four characters fit in the record, yet the value is 1000000000000, above the limit.
        // check must judge the value, not the length of the text.
        QTest::newRow("beyond it, as an exponent")
            << QStringList{QStringLiteral("1e12")} << 1 << QStringLiteral("1000000000000,00");
        // Each amount fits in a double, whose largest value is about 1.8e308, but their sum of
        // 2e308 does not and becomes infinite. Hence the empty total: there is no number to print.
        QTest::newRow("two of 1e308")
            << QStringList{QStringLiteral("1e308"), QStringLiteral("1e308")} << 1 << QString();
    }
    void amountsAtTheEdge() {
        QFETCH(QStringList, amounts);
        QFETCH(int, checkStatus);
        QFETCH(QString, total);
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        QList<TScheda> cards;
        for (int i = 0; i < amounts.size(); ++i) {
            TScheda c = sampleCard(i + 1);
            c[Field::Importo] = amounts.at(i);
            // Paid, and on a date inside both periods asked for below; otherwise the amounts would
            // be left out and the totals would not be put to the test.
            c[Field::Pagato] = kPaidYes;
            c[Field::DataPag] = QStringLiteral("10/01/2026");
            cards << c;
        }
        writeCards(folder, cards);
        const CliRun check = runCli({QStringLiteral("--folder"), folder, QStringLiteral("check")});
        QVERIFY2(check.status == checkStatus, qPrintable(check.out + check.err));
        if (checkStatus == 1)
            QVERIFY2(check.out.contains(QStringLiteral("supera 999999999999,99")),
                     qPrintable(check.out));
        const CliRun summary =
            runCli({QStringLiteral("--folder"), folder, QStringLiteral("summary"),
                    QStringLiteral("--from"), QStringLiteral("01/01/2026"), QStringLiteral("--to"),
                    QStringLiteral("31/12/2026")});
        const CliRun trend = runCli({QStringLiteral("--folder"), folder, QStringLiteral("trend"),
                                     QStringLiteral("--from"), QStringLiteral("01/2026"),
                                     QStringLiteral("--to"), QStringLiteral("12/2026")});
        // No row adds up to zero, so this text in the output would mean that a total had been
        // lost.
        QVERIFY2(!summary.out.contains(QStringLiteral("\u20ac 0,00")), qPrintable(summary.out));
        // The two commands add up the payments separately, so each must fail with 2, give the
        // reason on standard error and put the mark for an unrepresentable amount where the total
        // would stand.
        if (total.isEmpty()) {
            for (const CliRun &r : {summary, trend}) {
                QCOMPARE(r.status, 2);
                QVERIFY2(r.err.contains(QStringLiteral("non è rappresentabile")),
                         qPrintable(r.err));
                QVERIFY2(r.out.contains(QLatin1String(amount::kUnrepresentable)),
                         qPrintable(r.out));
            }
        } else {
            QCOMPARE(summary.status, 0);
            QVERIFY2(
                summary.out.contains(QStringLiteral("TOTALE IMPORTI VERSATI:  \u20ac ") + total),
                qPrintable(summary.out));
            QCOMPARE(trend.status, 0);
            QVERIFY2(trend.out.contains(total), qPrintable(trend.out));
        }
    }

    // A restore whose writes fail ends with a message and exit 2, never a signal, and leaves
    // the folder as it was.
    void restoreWhenWritesFail_data() {
        QTest::addColumn<QString>("how"); // tmpfs options, or "ulimit"
        QTest::addColumn<bool>("replace");
        QTest::newRow("tmpfs of 12 inodes, new folder") << "size=4m,nr_inodes=8" << false;
        // 40 KB cannot hold the photo of 200000 bytes that the test adds, so here it is space that
        // runs out, not the number of files.
        QTest::newRow("tmpfs of 40 KB, new folder") << "size=40k,nr_inodes=1000" << false;
        QTest::newRow("file size limit, new folder") << "ulimit" << false;
        QTest::newRow("file size limit, replace") << "ulimit" << true;
    }
    void restoreWhenWritesFail() {
        QFETCH(QString, how);
        QFETCH(bool, replace);
        Fixture f;
        QVERIFY(f.make());
        // A photo larger than every limit below.
        writeFile(f.data() + QStringLiteral("3.jpg"), QByteArray(200000, 'x'));
        // A new copy is needed, because f.zip was made while 3.jpg was still small and would
        // restore within some of the limits.
        const backup::Created big = backup::create(f.data());
        QVERIFY2(big.ok, qPrintable(big.error));
        // Filled just for the tmpfs rows. It is declared after the fixture and outside the loop,
        // so all six rounds share one mount and it is taken down before the fixture's folder is
        // removed.
        std::optional<SmallMount> mount;
        QString base = f.dir.path();
        if (how != u"ulimit") {
            mount.emplace(how);
            QVERIFY2(mount->mounted, qPrintable(mount->why));
            base = mount->path();
        }
        const QString into = replace ? f.data() : base + QStringLiteral("/nuova");
        // Taken once, before the first round: every later round is compared with the same original
        // state, so a small change left by one of them cannot go unnoticed.
        const QMap<QString, QByteArray> before = tree(f.data());
        // Repeated in the same place, so that whatever a failed restore left behind would be there
        // for the next one, which must fail in the same orderly way.
        for (int round = 0; round < 6; ++round) {
            QProcess run;
            if (how == u"ulimit")
                run.setChildProcessModifier([] {
                    ::signal(SIGXFSZ, SIG_IGN);
                    // 65536 bytes, less than the 200000 of the photo. Ignoring the signal turns
                    // the limit into a failed write, which the program can report.
                    const rlimit r{64 * 1024, 64 * 1024};
                    ::setrlimit(RLIMIT_FSIZE, &r);
                });
            QStringList args{QStringLiteral("--folder"), into, QStringLiteral("restore")};
            if (replace)
                args << QStringLiteral("--replace");
            run.start(QStringLiteral(CARTUVIA_CLI_PATH), args << big.file);
            QVERIFY(run.waitForFinished(60000));
            const QString err = QString::fromUtf8(run.readAllStandardError());
            // A process ended by a signal would count as crashed here, which is told apart from an
            // exit with status 2.
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            QVERIFY2(run.exitCode() == 2, qPrintable(err));
            QVERIFY2(err.contains(QStringLiteral("ripristino non eseguito")), qPrintable(err));
            if (replace)
                QCOMPARE(tree(f.data()), before);
            else
                QVERIFY2(!QFileInfo::exists(into), "a refused restore leaves no folder behind");
        }
    }
};

// Needs no display: this main creates a QCoreApplication, and the desktop program is run as a
// separate process. The .moc follows because the class with Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"
