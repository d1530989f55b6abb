// Backups: what goes in comes back byte for byte, a save running at the same time neither
// fails nor tears the copy, a kill at any moment leaves no half file under a final name, and a
// damaged or hostile ZIP is reported and never restored. The ZIP is read back by unzip and
// Python's zipfile, the sums by Python's hashlib.
#include "CliRun.h"
#include "MemoryTemp.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "base/Clock.h"
#include "archive/FolderLock.h"
#include "backup/Backup.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// A folder as a person's would be: cards, a photo for each, documents with awkward names
// (accents, blanks, a percent sign), the password store.
void fillFolder(const QString &folder, int cards) {
    // Card numbers and photo names both run from 1, so card 2 has 2.jpg beside it.
    QList<TScheda> list;
    for (int i = 1; i <= cards; ++i)
        list << sampleCard(i);
    writeCards(folder, list);
    // Sizes and seeds differ by card, 3097 bytes for the first and 3194 for the second, so a photo
    // put under the wrong name is noticed, and the bytes are the same at each run.
    for (int i = 1; i <= cards; ++i)
        writeFile(folder + QStringLiteral("%1.jpg").arg(i), randomBytes(3000 + 97 * i, quint32(i)));
    writeFile(folder + QStringLiteral("Documenti_Allegati/Fattura città 1.pdf"),
              randomBytes(5000, 91));
    // The percent sign is written as %25 in the manifest, so this name checks that it is turned
    // back.
    writeFile(folder + QStringLiteral("Documenti_Allegati/sconto 10%.txt"), "dieci per cento\n");
    writeFile(folder + QStringLiteral("unins000.dll"), "[Accesso]\r\nValore=0A1B2C\r\n");
}

// Every file below folder (but the backups), by relative path.
QMap<QString, QByteArray> tree(const QString &folder) {
    // Hidden files are included, so a journal, a lock file or a staging folder left behind shows
    // up in comparisons. Backup/ is left out, so making a copy does not by itself change the
    // result.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (!rel.startsWith(QLatin1String("Backup/")))
            out.insert(rel, readFile(path));
    }
    return out;
}

// With -c the script's own arguments start at sys.argv[1].
CliRun python(const QString &script, const QStringList &args) {
    return runProgram(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
}

// Rebuilds a ZIP from a good backup with one thing changed, as someone (or something) that
// did not write it would: argv = mode, good.zip, out.zip.
const char *kHostile = R"PY(
import hashlib, sys, zipfile, zlib
mode, good, out = sys.argv[1], sys.argv[2], sys.argv[3]
src = zipfile.ZipFile(good)
members = {i.filename: src.read(i.filename) for i in src.infolist()}
manifest = members.pop('MANIFEST').decode()
head = manifest.splitlines()[:4]
def line(name, data):
    return '%s %d %s' % (hashlib.sha256(data).hexdigest(), len(data), name.replace('%', '%25'))
def build(members, head, lines=None, stored=True):
    if lines is None:
        lines = [line(n, d) for n, d in members.items()]
    with zipfile.ZipFile(out, 'w') as z:
        for n, d in members.items():
            z.writestr(zipfile.ZipInfo(n), d, zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
        z.writestr('MANIFEST', '\n'.join(head + lines) + '\n')
def flip(name, at):
    data = bytearray(open(good, 'rb').read())
    info = src.getinfo(name)
    o = info.header_offset
    start = o + 30 + int.from_bytes(data[o+26:o+28], 'little') + int.from_bytes(data[o+28:o+30], 'little')
    data[start + at] ^= 0x5A
    open(out, 'wb').write(data)
if mode == 'photo':
    flip('2.jpg', 1000)
elif mode == 'archive':
    flip('Bollette.pro', 40)
elif mode == 'cut':
    data = open(good, 'rb').read()
    open(out, 'wb').write(data[:len(data) * 6 // 10])
elif mode == 'lying-sum':
    lines = [line(n, d) for n, d in members.items()]
    lines = [l if not l.endswith(' 3.jpg') else '0' * 64 + l[64:] for l in lines]
    build(members, head, lines)
elif mode == 'lying-cards':
    head[3] = 'schede 99'
    build(members, head)
elif mode == 'unlisted':
    lines = [line(n, d) for n, d in members.items()]
    members['9.jpg'] = b'not in the manifest'
    build(members, head, lines)
elif mode.startswith('name:'):
    members[mode[5:]] = b'written outside the folder'
    build(members, head)
elif mode == 'bomb':
    members['Bollette.pro'] = bytes(2662 * 40000)
    head[3] = 'schede 40000'
    build(members, head, stored=False)
)PY";

constexpr int kCards = 5;

} // namespace

// Works on a folder both through the backup functions and through the command line, whose exit
// status and messages are part of what is checked. The clock, the hooks and the lock timeout
// belong to the whole process and not to one test, so cleanup() puts them back. Where a save or a
// kill has to happen in another process, the test forks.
class TestBackup : public QObject {
    Q_OBJECT

    // A fresh folder of kCards cards and a backup of it.
    struct Fixture {
        // The data sits in a folder of its own below the temporary one, so that what a restore
        // leaves beside its target can be looked for. data() ends with a slash because callers
        // append file names to it directly.
        QTemporaryDir dir{memoryTempRoot() + QStringLiteral("/cartuvia-backup-XXXXXX")};
        QString data() const { return dir.path() + QStringLiteral("/dati/"); }
        QString zip;
    };

    // A failure is only printed here; callers check that the name returned is not empty.
    static QString makeBackup(Fixture &f) {
        QDir().mkpath(f.data());
        fillFolder(f.data(), kCards);
        const backup::Created made = backup::create(f.data());
        if (!made.ok)
            qWarning("%s", qPrintable(made.error));
        f.zip = made.file;
        return made.file;
    }

private slots:
    // Runs after each test, also after one that stopped at a failed check. A hook left in place
    // could refer to variables of a function that has ended.
    void cleanup() {
        appclock::setNow({});
        backup::setStepHook({});
        Archive::setWriteHook({});
        Archive::setLockTimeout(Archive::kDefaultLockTimeout);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("left"); // what an earlier save left beside the archive
        QTest::newRow("clean folder") << QString();
        QTest::newRow("rewrite cut short, journal whole") << QStringLiteral("journal");
        QTest::newRow("fragment after the last card") << QStringLiteral("fragment");
    }
    // Makes a copy through the command line, reads it with other tools, restores it to a new
    // folder and compares the result with what the program itself would make of the same files at
    // its next open.
    void roundTrip() {
        QFETCH(QString, left);
        Fixture f;
        QDir().mkpath(f.data());
        fillFolder(f.data(), kCards);
        if (left == QLatin1String("journal")) {
            // The new card 2 is half written when the save fails: its journal holds the old one.
            Archive::setWriteHook(
                [](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
                    // Only writes of exactly one record are cut. The journal has another size and
                    // goes through whole, which is the state this row is about.
                    if (size != kRecordSize)
                        return ::pwrite(fd, data, size_t(size), offset);
                    return ::pwrite(fd, data, 1000, offset) == 1000 ? 1000 : -1;
                });
            Archive a(f.data());
            QVERIFY(a.open());
            QVERIFY(!a.rewrite(2, sampleCard(77)));
            // Cleared before the folder is opened again, since the hook would also catch writes of
            // later archives in this process.
            Archive::setWriteHook({});
            QVERIFY(QFile::exists(f.data() + QLatin1String(Archive::kJournalName)));
        } else if (left == QLatin1String("fragment")) {
            // Four bytes are less than a card, so the count must stay the same and the copy must
            // leave them out.
            QFile archive(f.data() + QLatin1String(Archive::kFileName));
            QVERIFY(archive.open(QIODevice::Append));
            archive.write("torn");
        }
        // Taken with the journal or fragment in place: it feeds the trial open below and later
        // proves that making the copy changed nothing here.
        const QMap<QString, QByteArray> before = tree(f.data());

        // What the program will find at its next read-write open, on a copy of the folder.
        QTemporaryDir opened(memoryTempRoot() + QStringLiteral("/cartuvia-open-XXXXXX"));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            writeFile(opened.path() + u'/' + it.key(), it.value());
        {
            // Opening rolls back the journal in this second folder. Doing it in the first would
            // remove the very state the backup is meant to meet.
            Archive a(opened.path());
            QVERIFY(a.open());
        }
        QByteArray expected = readFile(opened.path() + QStringLiteral("/Bollette.pro"));
        // Opening leaves a fragment in place, so it is cut off here: with five cards and four
        // stray bytes, 13314 / 2662 gives 5, and 5 * 2662 is 13310.
        expected.truncate(expected.size() / kRecordSize * kRecordSize);
        QCOMPARE(expected.size(), kCards * kRecordSize);
        // Card 2 must be the old one. In the journal row this shows that the rollback took place
        // and not the half-written save.
        QCOMPARE(QByteArray(expected.constData() + kRecordSize, kRecordSize), [] {
            QByteArray r(kRecordSize, '\0');
            sampleCard(2).encode(r.data());
            return r;
        }());

        const CliRun made =
            runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("backup")});
        QVERIFY2(made.status == 0, qPrintable(made.err));
        // The first line of output is a label, a colon and the path; what follows the first colon
        // and blank is kept.
        const QString zip = made.out.section(u'\n', 0, 0).section(QStringLiteral(": "), 1);
        QVERIFY2(QFileInfo(zip).fileName().contains(QRegularExpression(
                     QStringLiteral("^Cartuvia-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.zip$"))),
                 qPrintable(zip));
        QCOMPARE(QFileInfo(zip).absolutePath() + u'/', f.data() + QStringLiteral("Backup/"));
        // The copy holds the password store, so the group and others must not be able to read it.
        QCOMPARE(QFileInfo(zip).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(tree(f.data()), before); // the live folder untouched, journal and all

        // Tools nobody here wrote read it whole, and agree with the manifest.
        const CliRun unzip = runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
        QVERIFY2(unzip.status == 0, qPrintable(unzip.out + unzip.err));
        // The first four manifest lines are the head, the fourth being the card count. After them
        // each line has sum, size and name, split at the first two blanks only because names may
        // contain blanks. The archive is compressed, the other members are stored as they are.
        const CliRun py = python(QStringLiteral(R"PY(
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
lines = z.read('MANIFEST').decode().splitlines()
for l in lines[4:]:
    h, size, name = l.split(' ', 2)
    name = name.replace('%25', '%')
    d = z.read(name)
    assert hashlib.sha256(d).hexdigest() == h and len(d) == int(size), name
    i = z.getinfo(name)
    assert i.compress_type == (zipfile.ZIP_DEFLATED if name == 'Bollette.pro' else zipfile.ZIP_STORED), name
print(lines[3])
print(' '.join(sorted(i.filename for i in z.infolist())))
)PY"),
                                 {zip});
        QVERIFY2(py.status == 0, qPrintable(py.err));
        QCOMPARE(py.out.section(u'\n', 0, 0), QStringLiteral("schede %1").arg(kCards));
        // Sorted by character code, with capitals before small letters. The list is complete, so a
        // journal or a lock file taken into the copy would fail here.
        QCOMPARE(py.out.section(u'\n', 1, 1),
                 QStringLiteral("1.jpg 2.jpg 3.jpg 4.jpg 5.jpg Bollette.pro "
                                "Documenti_Allegati/Fattura città 1.pdf "
                                "Documenti_Allegati/sconto 10%.txt MANIFEST unins000.dll"));

        // sha256sum agrees with the manifest on the unpacked members.
        {
            QTemporaryDir unpacked(memoryTempRoot() + QStringLiteral("/cartuvia-unzip-XXXXXX"));
            const CliRun x =
                runProgram(QStringLiteral("unzip"),
                           {QStringLiteral("-q"), zip, QStringLiteral("-d"), unpacked.path()});
            QCOMPARE(x.status, 0);
            const QList<QByteArray> lines =
                readFile(unpacked.path() + QStringLiteral("/MANIFEST")).split('\n');
            // Rewrites each manifest line in the form sha256sum reads: sum, two blanks, name. The
            // sum fills positions 0 to 63 and the size starts at 65, so the first blank found from
            // there ends the size and the name follows it.
            QByteArray sums;
            for (qsizetype i = 4; i < lines.size(); ++i)
                if (!lines[i].isEmpty())
                    sums += lines[i].left(64) + "  " +
                            lines[i].mid(lines[i].indexOf(' ', 65) + 1).replace("%25", "%") + '\n';
            // Five photos, the archive, two documents and the password store make nine. Without
            // this count, a loop that skipped lines would go unnoticed.
            QCOMPARE(sums.count('\n'), kCards + 4);
            writeFile(unpacked.path() + QStringLiteral("/sums"), sums);
            // Run inside the unpacked folder because the names in the list are relative. With
            // --strict a badly formed line is an error and not a warning.
            const CliRun check = runProgram(
                QStringLiteral("sha256sum"),
                {QStringLiteral("--check"), QStringLiteral("--strict"), QStringLiteral("sums")},
                QProcessEnvironment::systemEnvironment(), unpacked.path());
            QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
        }
        const CliRun verified = runCli({QStringLiteral("backup"), QStringLiteral("--verify"), zip});
        QCOMPARE(verified.status, 0);
        QVERIFY(verified.out.contains(QStringLiteral("copia integra")));

        // Restored into a folder that does not exist yet: every file as the program will see it.
        const QString into = f.dir.path() + QStringLiteral("/nuova/cartella");
        // The parent of the target does not exist either, so the restore has to create both
        // levels.
        const CliRun restored =
            runCli({QStringLiteral("--folder"), into, QStringLiteral("restore"), zip});
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        // The restored folder is the live one after its journal has been applied: no journal file,
        // and the archive rolled back and cut to whole cards.
        QMap<QString, QByteArray> want = before;
        want.remove(QLatin1String(Archive::kJournalName));
        want.insert(QStringLiteral("Bollette.pro"), expected);
        QCOMPARE(tree(into), want);
        const CliRun check = runCli({QStringLiteral("--folder"), into, QStringLiteral("check")});
        QVERIFY2(check.status == 0, qPrintable(check.out));
        // The hidden folder in which a restore prepares its files must be gone once it has
        // succeeded.
        QVERIFY(QDir(f.dir.path())
                    .entryList({QStringLiteral(".*ripristino*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }

    // A folder that already holds data is refused unless --replace is given, and then the former
    // files are moved aside and not deleted.
    void restoreOverAFolderInUse() {
        Fixture f;
        const QString zip = makeBackup(f);
        QVERIFY(!zip.isEmpty());
        // The folder moves on after the backup: another card, a new photo, a changed store.
        writeCards(f.data(), {sampleCard(6)});
        writeFile(f.data() + QStringLiteral("6.jpg"), "sei");
        writeFile(f.data() + QStringLiteral("unins000.dll"), "[Accesso]\r\nValore=FFFF\r\n");
        writeFile(f.data() + QStringLiteral("Bollette.xls"), "export");
        // Taken after the changes, because this state and not the one backed up must survive the
        // refusal and then be found aside.
        const QMap<QString, QByteArray> current = tree(f.data());

        const CliRun refused =
            runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("restore"), zip});
        // Status 2 says that the command was not carried out, and the message has to name the
        // option that allows it.
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("--replace")), qPrintable(refused.err));
        QCOMPARE(tree(f.data()), current);

        const CliRun replaced =
            runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("restore"),
                    QStringLiteral("--replace"), zip});
        QVERIFY2(replaced.status == 0, qPrintable(replaced.err));
        const QStringList aside =
            QDir(f.data() + QStringLiteral("Backup"))
                .entryList({QStringLiteral("prima-del-ripristino-*")}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().contains(QRegularExpression(
            QStringLiteral("^prima-del-ripristino-\\d{4}-\\d{2}-\\d{2}-\\d{6}$"))));
        // Nothing lost: the former data files are aside, byte for byte; the export stays.
        const QMap<QString, QByteArray> moved =
            tree(f.data() + QStringLiteral("Backup/") + aside.first());
        // Starts from the state before the restore and takes out what is expected to stay in
        // place.
        QMap<QString, QByteArray> formerData = current;
        formerData.remove(QStringLiteral("Bollette.xls"));
        // The folder's lock file is no data: it stays where every program looks for it.
        formerData.remove(QLatin1String(folderlock::kFileName));
        QCOMPARE(moved, formerData);
        QMap<QString, QByteArray> now = tree(f.data());
        // take() also removes the export from the map. The folder set aside lies under Backup/, so
        // tree() does not show it here.
        QCOMPARE(now.take(QStringLiteral("Bollette.xls")), QByteArray("export"));
        // Back to five cards: the sixth, added after the backup, is only in the archive set aside.
        QCOMPARE(now.value(QStringLiteral("Bollette.pro")).size(), kCards * kRecordSize);
        QVERIFY(!now.contains(QStringLiteral("6.jpg")));
        QCOMPARE(now.value(QStringLiteral("unins000.dll")),
                 QByteArray("[Accesso]\r\nValore=0A1B2C\r\n"));
    }

    // Saves from another process while backups run: each backup is a prefix of what the
    // archive ends with, every card whole, and every save succeeds.
    void savesDuringBackup() {
        // A child process appends and rewrites cards without a pause while the parent makes four
        // copies. Afterwards each copy is held against the final archive, which works because
        // appended cards do not change later.
        QTemporaryDir dir(memoryTempRoot() + QStringLiteral("/cartuvia-busy-XXXXXX"));
        const QString data = dir.path() + u'/';
        {
            // Large enough that copying it takes a while.
            QFile archive(data + QLatin1String(Archive::kFileName));
            QVERIFY(archive.open(QIODevice::WriteOnly));
            // Written in blocks of a thousand records, 20000 cards or about 53 MB in all, and
            // straight to the file to avoid 20000 separate saves.
            QByteArray block(kRecordSize * 1000, '\0');
            for (int b = 0; b < 20; ++b) {
                for (int i = 0; i < 1000; ++i)
                    sampleCard(b * 1000 + i).encode(block.data() + i * kRecordSize);
                QCOMPARE(archive.write(block), block.size());
            }
        }
        // One byte through this pipe starts the child and closing it ends the child. The child
        // closes its own writing end first; otherwise it would hold the pipe open and wait for
        // itself.
        int go[2];
        QCOMPARE(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            // The child leaves through _exit alone: returning from here would destroy the
            // temporary folder under the parent and run the rest of the tests twice. Status 1
            // means a failed save, 3 no start signal, 4 not a single save.
            char c;
            if (::read(go[0], &c, 1) != 1)
                ::_exit(3);
            // Saves as fast as it can until the parent closes the pipe; any failure fails.
            ::fcntl(go[0], F_SETFL, O_NONBLOCK);
            int n = 0;
            // Now that reads no longer wait, an open but empty pipe gives -1 and the loop goes on;
            // 0 means the parent has closed its end.
            while (::read(go[0], &c, 1) != 0) {
                Archive a(data);
                if (!a.open() || !a.append(sampleCard(100000 + n)))
                    ::_exit(1);
                // Every third round also rewrites one of the cards 1 to 7: n = 0 takes card 1, n =
                // 3 card 4, n = 6 card 7.
                if (n % 3 == 0 && !a.rewrite(1 + n % 7, sampleCard(200000 + n)))
                    ::_exit(1);
                ++n;
            }
            ::_exit(n > 0 ? 0 : 4);
        }
        ::close(go[0]);
        QCOMPARE(::write(go[1], "g", 1), 1);
        QList<backup::Created> made;
        for (int i = 0; i < 4; ++i) {
            made << backup::create(data, dir.path() + QStringLiteral("/copia%1.zip").arg(i));
            QVERIFY2(made.last().ok, qPrintable(made.last().error));
        }
        ::close(go[1]);
        int status = 0;
        // Only after the pipe is closed, or the child would go on saving and this wait would not
        // end.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString::number(status)));

        // Read once the child has ended, so that no save can still change it.
        const QByteArray final = readFile(data + QLatin1String(Archive::kFileName));
        bool grew = false;
        for (const backup::Created &c : made) {
            // Run directly to get the member as raw bytes: the records are binary and would not
            // survive being turned into text.
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"),
                        {QStringLiteral("-p"), c.file, QStringLiteral("Bollette.pro")});
            QVERIFY(unzip.waitForFinished(60000));
            const QByteArray copy = unzip.readAllStandardOutput();
            // The size must match the reported count exactly, which rules out a card cut short at
            // the end of the copy.
            QCOMPARE(copy.size(), c.cards * kRecordSize);
            QVERIFY(c.cards >= 20000);
            // At least one copy must have fewer cards than the final archive. Otherwise the saves
            // might all have come before the copies, and the test would have shown nothing about
            // the two at once.
            grew = grew || c.cards < final.size() / kRecordSize;
            // Cards 1-7 are rewritten meanwhile; from 8 on, a prefix of the final archive.
            QVERIFY(copy.mid(7 * kRecordSize) ==
                    final.mid(7 * kRecordSize, copy.size() - 7 * kRecordSize));
            // Every card whole: the check finds no damaged bytes (only the test cards' rules).
            const backup::Verification v = backup::verify(c.file);
            // Damage to the copy and doubts about what the cards say are reported in separate
            // lists. Some sample cards carry month 00 in their due date, so that one complaint is
            // allowed and no other.
            QVERIFY2(v.damage.isEmpty(), qPrintable(v.damage.join(u'\n')));
            for (const QString &problem : v.cardProblems)
                QVERIFY2(problem.endsWith(QStringLiteral(
                             "la data di scadenza non è una data valida: \"15/00/2026\"")),
                         qPrintable(problem));
        }
        QVERIFY(grew);
    }

    // The backup's hold on the archive keeps out a save of this same process too (the
    // backups window runs in the program that saves), and only while it is held.
    // A photo replaced or removed by a save after the folder was listed: the copy starts
    // again and holds the folder as it is then; one that never stops changing is reported.
    void photoChangedDuringBackup_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("times"); // listings followed by a change
        QTest::newRow("replaced by a larger photo") << "grow" << 1;
        QTest::newRow("removed with its card") << "remove" << 1;
        QTest::newRow("changed at every listing") << "grow" << 100;
    }
    // The hook changes the photo right after the folder has been listed, when the list no longer
    // fits the files. One change must lead to a second attempt that succeeds; a change at each
    // listing must end in an error.
    void photoChangedDuringBackup() {
        QFETCH(QString, change);
        QFETCH(int, times);
        Fixture f;
        QDir().mkpath(f.data());
        fillFolder(f.data(), kCards);
        const QString photo = f.data() + QStringLiteral("2.jpg");
        int listed = 0;
        // listed goes up only at the listing step. With times = 1 the first listing finds 0,
        // changes the photo and leaves 1; the second finds 1, leaves 2 and changes nothing.
        backup::setStepHook([&](const char *step) {
            if (qstrcmp(step, "file-elencati") != 0 || listed++ >= times)
                return;
            // The size moves with each listing, first from 3194 bytes to 4001, so each change can
            // be seen from the size alone.
            if (change == QLatin1String("remove"))
                QFile::remove(photo);
            else
                writeFile(photo, randomBytes(4000 + listed, quint32(500 + listed)));
        });
        const backup::Created made = backup::create(f.data());
        backup::setStepHook({});
        if (times > 1) {
            // Giving up must leave nothing in Backup/, hidden temporary files included, and the
            // message must tell the user to try again.
            QVERIFY(!made.ok);
            QVERIFY2(made.error.contains(QStringLiteral("riprovare")), qPrintable(made.error));
            QVERIFY(QDir(f.data() + QStringLiteral("Backup")).entryList(QDir::Files | QDir::Hidden).isEmpty());
            return;
        }
        QVERIFY2(made.ok, qPrintable(made.error));
        // Two listings show that the copy was started again exactly once.
        QCOMPARE(listed, 2);
        QCOMPARE(backup::verify(made.file).status, backup::Verification::Status::Whole);
        const QString into = f.dir.path() + QStringLiteral("/ripristino");
        const backup::Restored restored = backup::restore(made.file, into, false);
        QVERIFY2(restored.ok, qPrintable(restored.error));
        QCOMPARE(QFile::exists(into + QStringLiteral("/2.jpg")), change != QLatin1String("remove"));
        // The copy must hold the new photo, as it was at the second listing, and not the one
        // listed first.
        if (change != QLatin1String("remove"))
            QCOMPARE(readFile(into + QStringLiteral("/2.jpg")), readFile(photo));
    }

    // The same bill entered twice is listed by the copy's check as by the archive's own, apart
    // from damage: the copy holds what the archive held, so it is whole.
    void verifyListsRepeatedBills() {
        Fixture f;
        QDir().mkpath(f.data());
        fillFolder(f.data(), kCards);
        {
            // The block closes the archive before the command line programs work on the same
            // folder.
            Archive a(f.data());
            QVERIFY(a.open());
            QVERIFY(a.append(sampleCard(2)));
        }
        const CliRun check = runCli({QStringLiteral("--folder"), f.data(), QStringLiteral("check")});
        // The same finding has two meanings: check counts a repeated bill as a problem and ends
        // with 1, while verifying a copy asks only whether it is intact and ends with 0.
        QCOMPARE(check.status, 1);
        // The second entry of card 2 goes after the five others, so the line names positions 2 and
        // 6.
        const QString line = QStringLiteral("schede 2, %1: stesso conto corrente").arg(kCards + 1);
        QVERIFY2(check.out.contains(line), qPrintable(check.out));
        const backup::Created made = backup::create(f.data());
        QVERIFY2(made.ok, qPrintable(made.error));
        const CliRun verified =
            runCli({QStringLiteral("backup"), QStringLiteral("--verify"), made.file});
        QCOMPARE(verified.status, 0);
        QVERIFY2(verified.out.endsWith(QStringLiteral("copia integra\n")), qPrintable(verified.out));
        QVERIFY2(!verified.out.contains(QStringLiteral("danno")), qPrintable(verified.out));
        QCOMPARE(backup::verify(made.file).status, backup::Verification::Status::Whole);
        // The rest of that line, up to its end, is taken from the first report, so that both
        // commands must word the whole line alike.
        const QString said = check.out.section(line, 1).section(u'\n', 0, 0);
        QVERIFY2(verified.out.contains(line + said + u'\n'), qPrintable(verified.out));
    }

    void holdKeepsOutSavesOfThisProcess() {
        TempProgramFolder folder;
        writeCards(folder.path(), {sampleCard(1)});
        // Keeps the two refused saves below from waiting for the default timeout.
        Archive::setLockTimeout(200);
        Archive holding(folder.path(), Archive::Mode::ReadOnly);
        QVERIFY(holding.open());
        // An archive opened only for reading can hold off saves, which is how a copy protects
        // itself without opening the file for writing.
        QVERIFY(holding.holdSaves());
        {
            // Opening succeeds during the hold; it is the save that is turned away.
            Archive saving(folder.path());
            QVERIFY(saving.open());
            QVERIFY(!saving.append(sampleCard(2)));
            // Another descriptor of the file closing does not let go of the hold.
        }
        // Traditional POSIX record locks are dropped when the process closes any descriptor of the
        // file. The archive closed just above would have released such a lock, so this refused
        // rewrite shows that the hold is still there.
        Archive saving(folder.path());
        QVERIFY(saving.open());
        QVERIFY(!saving.rewrite(1, sampleCard(3)));
        holding.close();
        // The archive refused a moment ago can save as soon as the hold ends, without being opened
        // again.
        QVERIFY(saving.append(sampleCard(2)).has_value());
    }

    // The steps are the names the backup code passes to its hook, and nth picks which passing of
    // the step is the fatal one. With nine files in the copy, the sixth falls in the middle of the
    // restore.
    void killed_data() {
        QTest::addColumn<QString>("job"); // backup, restore (new folder), replace
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("nth");
        for (const char *s :
             {"archivio-copiato", "zip-scritto", "zip-sincronizzato", "copia-rinominata"})
            QTest::newRow(qPrintable(QStringLiteral("backup at ") + QLatin1String(s)))
                << QStringLiteral("backup") << QString::fromLatin1(s) << 1;
        QTest::newRow("restore at the first file")
            << QStringLiteral("restore") << QStringLiteral("ripristino-file") << 1;
        QTest::newRow("restore at the sixth file")
            << QStringLiteral("restore") << QStringLiteral("ripristino-file") << 6;
        QTest::newRow("restore when staged")
            << QStringLiteral("restore") << QStringLiteral("ripristino-preparato") << 1;
        QTest::newRow("replace at the sixth file")
            << QStringLiteral("replace") << QStringLiteral("ripristino-file") << 6;
        QTest::newRow("replace when staged")
            << QStringLiteral("replace") << QStringLiteral("ripristino-preparato") << 1;
        QTest::newRow("replace after moving aside")
            << QStringLiteral("replace") << QStringLiteral("spostati-i-vecchi") << 1;
    }
    // A child process does the job and kills itself at the chosen step with SIGKILL, so no
    // destructor or handler can tidy up. The parent then looks at what is left on disk and runs
    // the job again.
    void killed() {
        QFETCH(QString, job);
        QFETCH(QString, step);
        QFETCH(int, nth);
        Fixture f;
        const QString zip = makeBackup(f);
        QVERIFY(!zip.isEmpty());
        const QString into =
            job == QLatin1String("replace") ? f.data() : f.dir.path() + QStringLiteral("/nuova/");
        // A sixth card makes the live archive differ from the one in the copy, so that old and
        // restored files can be told apart.
        if (job == QLatin1String("replace"))
            writeCards(f.data(), {sampleCard(6)});
        const QMap<QString, QByteArray> before = tree(f.data());
        const QMap<QString, QByteArray> backupFiles =
            tree(f.data()); // also the restored set, but for card 6
        const QStringList zipsBefore =
            QDir(f.data() + QStringLiteral("Backup")).entryList({QStringLiteral("*.zip")});

        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            const QByteArray wanted = step.toLatin1();
            // The count goes up only when the name matches, so other steps passed on the way do
            // not matter.
            backup::setStepHook([&](const char *at) {
                if (wanted == at && ++seen == nth)
                    ::kill(::getpid(), SIGKILL);
            });
            // The fixed name from the year 2000 cannot clash with the copy the fixture has just
            // made.
            if (job == QLatin1String("backup"))
                backup::create(f.data(),
                               f.data() + QStringLiteral("Backup/Cartuvia-2000-01-01-000000.zip"));
            else
                backup::restore(zip, into, job == QLatin1String("replace"));
            ::_exit(0); // the step was never reached: the parent sees a normal end
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A normal end means the hook did not fire, for instance because a step was renamed; the
        // checks below would then say nothing about a kill.
        QVERIFY2(WIFSIGNALED(status), "the chosen step was not reached");

        if (job == QLatin1String("backup")) {
            QCOMPARE(tree(f.data()), before);
            // A final name carries only a whole copy.
            for (const QString &name :
                 QDir(f.data() + QStringLiteral("Backup")).entryList({QStringLiteral("*.zip")}))
                QCOMPARE(backup::verify(f.data() + QStringLiteral("Backup/") + name).status,
                         backup::Verification::Status::Whole);
            // Only this step comes after the copy has received its final name, so only here is
            // there one more ZIP than before.
            const bool renamed = step == QLatin1String("copia-rinominata");
            QCOMPARE(QDir(f.data() + QStringLiteral("Backup"))
                         .entryList({QStringLiteral("*.zip")})
                         .size(),
                     zipsBefore.size() + (renamed ? 1 : 0));
            // Whatever the killed run left behind must not stop the next backup.
            QVERIFY(backup::create(f.data()).ok);
            return;
        }
        // Every file under a final name is whole: the old one or the restored one.
        const QMap<QString, QByteArray> now = tree(into);
        QMap<QString, QByteArray> restoredSet = backupFiles;
        // The folder was listed with six cards, while the copy holds the first five, so the
        // expected archive is cut to those.
        if (job == QLatin1String("replace")) {
            QByteArray archive = restoredSet.value(QStringLiteral("Bollette.pro"));
            restoredSet.insert(QStringLiteral("Bollette.pro"), archive.left(kCards * kRecordSize));
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (it.key().startsWith(QLatin1String(".ripristino-")))
                continue; // the staging folder, never a final name
            // Either version is accepted for each name, since the kill may fall before or after
            // that file's turn. A mixture or a half file matches neither.
            QVERIFY2(it.value() == before.value(it.key()) ||
                         it.value() == restoredSet.value(it.key()),
                     qPrintable(it.key()));
        }
        if (job == QLatin1String("restore")) {
            // This also holds for the kill once all is staged: at that point the finished folder
            // has not yet been given its final name.
            QVERIFY2(now.isEmpty(), "a new folder is put in place whole or not at all");
        } else {
            // Nothing lost: each former file is in place or aside.
            QMap<QString, QByteArray> kept = now;
            const QString backups = f.data() + QStringLiteral("Backup/");
            for (const QString &d :
                 QDir(backups).entryList({QStringLiteral("prima-del-ripristino-*")}, QDir::Dirs)) {
                const QMap<QString, QByteArray> aside = tree(backups + d);
                // A name found both in place and aside keeps the version from aside in this map,
                // which is why the check below looks in both maps.
                for (auto it = aside.cbegin(); it != aside.cend(); ++it)
                    kept.insert(it.key(), it.value());
            }
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QVERIFY2(kept.value(it.key()) == it.value() || now.value(it.key()) == it.value(),
                         qPrintable(it.key()));
        }
        // A second run finishes the job.
        const backup::Restored again = backup::restore(zip, into, true);
        QVERIFY2(again.ok, qPrintable(again.error));
        QMap<QString, QByteArray> restored = tree(into);
        for (const QString &k : restored.keys())
            if (k.startsWith(QLatin1String(".ripristino-")))
                QFAIL(qPrintable(QStringLiteral("staging left behind: ") + k));
        // For a new folder the staging happens beside the target and not inside it, so this place
        // is searched too.
        QVERIFY(QDir(f.dir.path())
                    .entryList({QStringLiteral(".*ripristino*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
        QCOMPARE(restored, restoredSet);
    }

    // Each row gives the way the copy is spoiled and a piece of the message the check must print
    // for it.
    void damaged_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("said");
        // One byte inside the data of 2.jpg is changed. The ZIP's directory is untouched, so the
        // fault must be found in the content and tied to the right file.
        QTest::newRow("flipped byte in a photo") << "photo"
                                                 << "2.jpg";
        QTest::newRow("flipped byte in the archive") << "archive"
                                                     << "Bollette.pro";
        // Keeps the first six tenths of the file. A ZIP has its directory at the end, so it cannot
        // be opened at all.
        QTest::newRow("cut file") << "cut"
                                  << "non è un file ZIP integro";
        QTest::newRow("manifest lies about a sum") << "lying-sum"
                                                   << "3.jpg: il contenuto non corrisponde";
        QTest::newRow("manifest lies about the cards") << "lying-cards"
                                                       << "il MANIFEST ne dice 99";
        QTest::newRow("member not in the manifest") << "unlisted"
                                                    << "9.jpg: nella copia ma non nel MANIFEST";
        // For the rows about names the manifest is rebuilt with a correct sum for the added
        // member, so the name alone is the reason for refusal.
        QTest::newRow("climbs out of the folder") << "name:../evil.jpg"
                                                  << "nome di membro non ammesso";
        QTest::newRow("climbs out through the documents")
            << "name:Documenti_Allegati/../../evil.jpg"
            << "nome di membro non ammesso";
        QTest::newRow("absolute name") << "name:/tmp/cartuvia-evil.jpg"
                                       << "nome di membro non ammesso";
        // This name stays inside the folder, yet it is refused: a restore writes only the kinds of
        // file the program keeps as its data.
        QTest::newRow("a name of no data file") << "name:.bashrc"
                                                << "nome di membro non ammesso";
        // 40000 cards of zeros unpack to 106480000 bytes from a small file. Sums and card count
        // agree with the manifest, so only the limit on growth can stop it.
        QTest::newRow("unpacks to far more than its size") << "bomb"
                                                           << "si espanderebbe";
    }
    void damaged() {
        QFETCH(QString, mode);
        QFETCH(QString, said);
        Fixture f;
        const QString good = makeBackup(f);
        QVERIFY(!good.isEmpty());
        const QString bad = f.dir.path() + QStringLiteral("/danneggiata.zip");
        const CliRun built = python(QString::fromUtf8(kHostile), {mode, good, bad});
        QVERIFY2(built.status == 0, qPrintable(built.err));

        const CliRun verified = runCli({QStringLiteral("backup"), QStringLiteral("--verify"), bad});
        // Status 1 means the copy was read and found damaged; a file that cannot be read gives 2,
        // as unreadable() checks.
        QCOMPARE(verified.status, 1);
        QVERIFY2(verified.out.contains(said), qPrintable(verified.out));
        QVERIFY(verified.out.contains(QStringLiteral("copia danneggiata")));

        const QString into = f.dir.path() + QStringLiteral("/nuova");
        const CliRun restored =
            runCli({QStringLiteral("--folder"), into, QStringLiteral("restore"), bad});
        // The restore runs the same checks before it writes, so even one bad member means that no
        // file is restored.
        QCOMPARE(restored.status, 1);
        QVERIFY2(restored.err.contains(QStringLiteral("nulla ripristinato")),
                 qPrintable(restored.err));
        QVERIFY(tree(into).isEmpty());
        // Both climbing names lead here from the target: nuova/../evil.jpg and
        // nuova/Documenti_Allegati/../../evil.jpg.
        QVERIFY(!QFile::exists(f.dir.path() + QStringLiteral("/evil.jpg")));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/cartuvia-evil.jpg")));
        QVERIFY(QDir(f.dir.path())
                    .entryList({QStringLiteral(".*ripristino*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }

    // A copy that is not there is no damaged copy: it has its own status, and its message goes to
    // standard error.
    void unreadable() {
        const CliRun missing = runCli({QStringLiteral("backup"), QStringLiteral("--verify"),
                                       QStringLiteral("/nonexistent/copia.zip")});
        QCOMPARE(missing.status, 2);
        QVERIFY(missing.err.contains(QStringLiteral("impossibile leggere")));
    }

    // Automatic copies are named by day, so a second one on the same day replaces the first, and
    // only the seven newest days are kept. Copies made by hand do not count towards the seven.
    void automaticKeepsTheNewestSeven() {
        // The copy made by hand is made "today", a moment after the automatic ones below.
        appclock::setNow(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
        Fixture f;
        QVERIFY(!makeBackup(f).isEmpty()); // made by hand, never pruned
        const QDateTime first(QDate(2026, 3, 1), QTime(18, 0));
        // Ten days, the fourth one twice: its later copy replaces the earlier.
        for (int day = 0; day < 10; ++day) {
            // Made before this day's card is added, so it holds 8 cards and the later one 9. The
            // count checked below tells which of the two was kept.
            if (day == 3)
                QVERIFY(backup::createAutomatic(f.data(), first.addDays(day)).ok);
            writeCards(f.data(), {sampleCard(10 + day)});
            QVERIFY(backup::createAutomatic(f.data(), first.addDays(day).addSecs(60)).ok);
        }
        QStringList names =
            QDir(f.data() + QStringLiteral("Backup")).entryList({QStringLiteral("*.zip")});
        QStringList want;
        // Days 3 to 9 counted from 1 March, that is 4 to 10 March: seven names.
        for (int day = 3; day < 10; ++day)
            want << backup::automaticName(first.date().addDays(day));
        want << QFileInfo(f.zip).fileName();
        // The directory listing comes sorted by name, so the expected names are sorted as well.
        want.sort();
        QCOMPARE(names, want);
        // The day's copy holds the later state.
        const backup::Verification v = backup::verify(
            f.data() + QStringLiteral("Backup/") + backup::automaticName(first.date().addDays(3)));
        QCOMPARE(v.status, backup::Verification::Status::Whole);
        // One card has been added on each of the days 0 to 3, which makes 5 + 4.
        QCOMPARE(v.cards, kCards + 4);
        // The list tells the automatic ones from the one made by hand, newest first.
        const QList<backup::Entry> entries = backup::list(f.data());
        QList<qint64> automaticCards;
        for (const backup::Entry &e : entries)
            if (e.automatic)
                automaticCards << e.cards;
        // From 15 cards on the last day down to 9 on the oldest one kept, so the order of the
        // counts also proves the order of the list.
        QCOMPARE(automaticCards, (QList<qint64>{kCards + 10, kCards + 9, kCards + 8, kCards + 7,
                                                kCards + 6, kCards + 5, kCards + 4}));
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries.first().name, QFileInfo(f.zip).fileName()); // made today, after March
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
