// --out of the commands that write a file (export in its three formats, calendar) where the
// destination is no regular file: a FIFO is written into and read back, "-" is standard output,
// a full device and a folder that cannot be written are failures with exit status 2, and a
// regular file is still replaced whole (a new file in its place).
#include "CliRun.h"
#include "ReadOnly.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>

namespace {

// What a writing command wrote, with what changes from one run to the next taken out: the
// calendar's stamps. A workbook is compared by the list of its parts and their sizes (unzip, which
// nobody here wrote), since the zip stamps its parts with the time.
QByteArray comparable(const QString &kind, const QByteArray &bytes) {
    if (kind == "calendar") {
        QByteArrayList kept;
        for (const QByteArray &line : bytes.split('\n'))
            if (!line.startsWith("DTSTAMP"))
                kept << line;
        return kept.join('\n');
    }
    if (kind == "xlsx") {
        QTemporaryDir dir;
        QFile f(dir.filePath("w.xlsx"));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return "cannot write";
        f.close();
        const CliRun list = runProgram("unzip", {"-Z1", f.fileName()});
        const CliRun test = runProgram("unzip", {"-tq", f.fileName()});
        if (list.status != 0 || test.status != 0)
            return "not a zip: " + (list.err + test.out).toUtf8();
        return list.out.toUtf8();
    }
    return bytes;
}

bool isCharDevice(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

class TestOut : public QObject {
    Q_OBJECT
    TempProgramFolder folder;
    QTemporaryDir work;

    QStringList commandFor(const QString &kind, const QString &out) const {
        QStringList args{"--folder", folder.path()};
        if (kind == "calendar")
            args << "calendar" << "--today" << "01/06/2024";
        else
            args << "export";
        if (kind == "xlsx")
            args << "--xlsx";
        if (kind == "csv")
            args << "--csv";
        return args << "--out" << out;
    }
    // The command's file written to a regular file, for comparison.
    QByteArray regular(const QString &kind) {
        const QString path = work.filePath("regular-" + kind);
        const CliRun r = runCli(commandFor(kind, path));
        if (r.status != 0)
            return "failed: " + r.err.toUtf8();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        writeCards(folder.path(),
                   {cardWith({{Field::DataSca, "20/06/2024"}, {Field::Pagato, kPaidNo}}),
                    cardWith({{Field::DataSca, "01/07/2024"}, {Field::Pagato, kPaidNo},
                              {Field::Causale, "Società, \"acqua\""}})});
    }

    void commands_data() {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"xls", "xlsx", "csv", "calendar"})
            QTest::newRow(kind) << kind;
    }

    // A FIFO is opened and written into; its reader gets the whole file and the FIFO stays.
    void fifoIsWrittenInto_data() { commands_data(); }
    void fifoIsWrittenInto() {
        QFETCH(QString, kind);
        const QString fifo = work.filePath("fifo-" + kind);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const auto entries = [&] {
            return QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                               QDir::NoDotAndDotDot | QDir::System);
        };
        const QStringList before = entries();
        QByteArray read;
        std::thread reader([&] {
            QFile f(fifo);
            if (f.open(QIODevice::ReadOnly)) // waits for the writer
                read = f.readAll();
        });
        const CliRun r = runCli(commandFor(kind, fifo));
        if (r.status != 0) {
            // Let the reader go when the command never opened the FIFO.
            QFile unblock(fifo);
            (void)unblock.open(QIODevice::WriteOnly);
        }
        reader.join();
        QCOMPARE(r.status, 0);
        QCOMPARE(entries(), before); // no temporary file beside the FIFO, nothing in its place
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        QVERIFY(!read.isEmpty());
        QCOMPARE(comparable(kind, read), comparable(kind, regular(kind)));
    }

    // "-" is standard output: the file itself, and no report mixed into it.
    void dashIsStandardOutput_data() { commands_data(); }
    void dashIsStandardOutput() {
        QFETCH(QString, kind);
        QProcess p;
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), commandFor(kind, "-"));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFile::exists(folder.file("-")));
        QCOMPARE(comparable(kind, p.readAllStandardOutput()), comparable(kind, regular(kind)));
    }

    // A full device: the failure is told and the status is 2; the device stays a device.
    void fullDeviceFails_data() { commands_data(); }
    void fullDeviceFails() {
        QFETCH(QString, kind);
        if (!isCharDevice("/dev/full"))
            QFAIL("/dev/full is missing: the test needs Linux's full device");
        const CliRun r = runCli(commandFor(kind, "/dev/full"));
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("/dev/full"), qPrintable(r.err));
        QVERIFY(isCharDevice("/dev/full"));
    }

    // A folder that cannot be written: status 2, nothing left in it.
    void readOnlyFolderFails_data() { commands_data(); }
    void readOnlyFolderFails() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const ReadOnly guard(dir.path());
        if (!guard.ok())
            QFAIL(qPrintable(guard.why()));
        const CliRun r = runCli(commandFor(kind, dir.filePath("uscita")));
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("cartuvia-cli "), qPrintable(r.err));
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // A regular file is still replaced by a new, complete one (never written over in place).
    void regularFileIsReplaced_data() { commands_data(); }
    void regularFileIsReplaced() {
        QFETCH(QString, kind);
        const QString path = work.filePath("replaced-" + kind);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(1 << 20, 'x'));
        }
        struct stat before;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
        QCOMPARE(runCli(commandFor(kind, path)).status, 0);
        struct stat after;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        QVERIFY(after.st_ino != before.st_ino);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(comparable(kind, f.readAll()), comparable(kind, regular(kind)));
    }
};

QTEST_MAIN(TestOut)
#include "tst_out.moc"
