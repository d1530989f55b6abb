#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "archive/SafeFile.h"
#include "media/Attachments.h"
#include "media/Photo.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

// A full disk in the middle of replacing a file must leave the old file whole and report the
// failure; a plain buffered QSaveFile would commit a cut-off file and report success.
class TestSafeFile : public QObject
{
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("bytes") << "bytes";
        QTest::newRow("photo") << "photo";
        QTest::newRow("attachment") << "attachment";
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, writer);
        TempProgramFolder dir;
        const QByteArray old(300, 'o');
        QDir().mkpath(dir.file("Documenti_Allegati"));
        const QString target = writer == "attachment" ? dir.file("Documenti_Allegati/doc.pdf")
                               : writer == "photo"    ? dir.file("1.jpg")
                                                      : dir.file("store.ini");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const QByteArray big(200000, 'n');
        dir.write("source.pdf", big);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);

        bool ok = true;
        {
            FileSizeLimit limit(1000);
            if (writer == "bytes")
                ok = safefile::write(target, big);
            else if (writer == "photo")
                ok = photo::saveForPosition("1", picture);
            else
                ok = attachments::copyIn(dir.file("source.pdf"), "doc.pdf", [] { return true; }) ==
                     attachments::CopyOutcome::Copied;
        }
        QVERIFY(!ok);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        // No temporary file is left behind.
        const int filesBefore = writer == "attachment" ? 1 : 2; // the target (and source.pdf)
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files).size(), filesBefore);

        // Without the limit the same call replaces the file whole.
        if (writer == "bytes") {
            QVERIFY(safefile::write(target, big));
            f.close();
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), big);
        }
    }

    // What is written straight into rather than replaced: standard output, FIFOs, devices and
    // the links that lead through /proc to a descriptor; a regular file, a new one, a link to
    // a regular file and a regular file in a folder under /dev (a memory file system) are
    // replaced whole.
    void streamsAreTold()
    {
        TempProgramFolder dir;
        dir.write("file", "x");
        QVERIFY(::mkfifo(QFile::encodeName(dir.file("fifo")).constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.file("file"), dir.file("link-to-file")));
        QVERIFY(QFile::link(dir.file("fifo"), dir.file("link-to-fifo")));
        const struct {
            QString path;
            bool stream;
        } cases[] = {
            {"-", true},
            {dir.file("fifo"), true},
            {dir.file("link-to-fifo"), true},
            {"/dev/null", true},
            {"/dev/full", true},
            {"/dev/stdout", true},
            {"/dev/fd/1", true},
            {"/proc/self/fd/2", true},
            {dir.file("file"), false},
            {dir.file("new"), false},
            {dir.file("link-to-file"), false},
            {"/dev/shm/cartuvia-test-new-file", false},
        };
        for (const auto &c : cases)
            QVERIFY2(safefile::isStream(c.path) == c.stream, qPrintable(c.path));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
