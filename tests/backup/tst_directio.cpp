// The backups' own file writing and reading past the page cache: every byte lands where it
// belongs whatever the file's size against the blocks and buffers, rewrites of bytes already
// handed over are not lost, a full disk is a failure, and a ZIP made by Python's zipfile reads
// back whole. Each case runs with direct writes and through the page cache, as on a file
// system that refuses them.
#include "CliRun.h"
#include "MemoryTemp.h"

#include "backup/DirectReader.h"
#include "backup/DirectWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

using backup::DirectWriter;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestDirectIo : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QFETCH_GLOBAL(bool, direct);
        DirectWriter::setDirectAllowed(direct);
    }
    void cleanup() {
        DirectWriter::setDirectAllowed(true);
    }
    void initTestCase_data() {
        QTest::addColumn<bool>("direct");
        QTest::newRow("direct") << true;
        QTest::newRow("page cache") << false;
    }

    // Several files through one writer, each written in uneven pieces, each with its first
    // bytes rewritten at the end (long handed to the threads for the large ones) and a few
    // bytes near its end rewritten while still held.
    void writesEveryByte() {
        const qint64 block = 4096;
        const qint64 buffer = 2 << 20;
        const QList<qint64> sizes{0,          1,          block - 1,  block,     block + 1,
                                  buffer - 1, buffer,     buffer + 1, 3 * buffer + 123};
        QTemporaryDir dir(memoryTempRoot() + QStringLiteral("/cartuvia-direct-XXXXXX"));
        QList<QByteArray> expected;
        {
            DirectWriter writer;
            QRandomGenerator pieces(11);
            for (qsizetype i = 0; i < sizes.size(); ++i) {
                QByteArray bytes = randomBytes(sizes[i], quint32(i + 1));
                const QString path = dir.filePath(QStringLiteral("f%1").arg(i));
                QVERIFY(writer.begin(QFile::encodeName(path), O_CREAT | O_EXCL, 0644));
                for (qint64 at = 0; at < bytes.size();) {
                    const qint64 n =
                        std::min<qint64>(bytes.size() - at, pieces.bounded(1, 700000));
                    QVERIFY(writer.append(bytes.constData() + at, n));
                    at += n;
                }
                QCOMPARE(writer.size(), bytes.size());
                if (bytes.size() >= 8) {
                    const QByteArray head("HEADER!!");
                    writer.patch(0, head.constData(), head.size());
                    bytes.replace(0, head.size(), head);
                    const QByteArray tail("tl");
                    writer.patch(bytes.size() - 3, tail.constData(), tail.size());
                    bytes.replace(bytes.size() - 3, tail.size(), tail);
                }
                expected << bytes;
            }
            QVERIFY2(writer.finish(), qPrintable(writer.error()));
        }
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QByteArray got = readFile(dir.filePath(QStringLiteral("f%1").arg(i)));
            QCOMPARE(got.size(), expected[i].size());
            QVERIFY2(got == expected[i], qPrintable(QStringLiteral("file of %1 bytes").arg(sizes[i])));
        }
    }

    void fullDiskIsAFailure() {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        DirectWriter writer;
        QVERIFY(writer.begin("/dev/full", 0, 0));
        const QByteArray bytes = randomBytes(5 << 20, 3);
        writer.append(bytes.constData(), bytes.size());
        QVERIFY(!writer.finish());
        QVERIFY2(writer.error().contains(QStringLiteral("full: ")), qPrintable(writer.error()));
        // An existing file is never taken over by a new one.
        QTemporaryDir dir(memoryTempRoot() + QStringLiteral("/cartuvia-direct-XXXXXX"));
        QFile old(dir.filePath(QStringLiteral("old")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep");
        old.close();
        DirectWriter second;
        QVERIFY(!second.begin(QFile::encodeName(old.fileName()), O_CREAT | O_EXCL, 0644));
        QCOMPARE(readFile(old.fileName()), QByteArray("keep"));
    }

    // Members across the reader's windows, an empty one and the last bytes of the file.
    void readsAZipWhole() {
        QTemporaryDir dir(memoryTempRoot() + QStringLiteral("/cartuvia-direct-XXXXXX"));
        const QString zipPath = dir.filePath(QStringLiteral("x.zip"));
        const CliRun made = runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import hashlib, random, sys, zipfile
rng = random.Random(5)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, size in [('a', 5_000_000), ('vuoto', 0), ('b', 1), ('c', 9_437_184), ('d', 4097)]:
        data = rng.randbytes(size)
        z.writestr(name, data, zipfile.ZIP_STORED if name != 'd' else zipfile.ZIP_DEFLATED)
        print(name, hashlib.sha256(data).hexdigest())
)PY"), zipPath});
        QVERIFY2(made.status == 0, qPrintable(made.err));
        QHash<QString, QByteArray> sums;
        for (const QString &line : made.out.split(u'\n', Qt::SkipEmptyParts))
            sums.insert(line.section(u' ', 0, 0), line.section(u' ', 1).toLatin1());

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = backup::directFileSource(zipPath, &error);
        QVERIFY(source);
        zip_t *za = zip_open_from_source(source, ZIP_RDONLY, &error);
        QVERIFY2(za, zip_error_strerror(&error));
        QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(sums.size()));
        // Backwards first, then forwards: each read starts far from the one before.
        for (int pass = 0; pass < 2; ++pass) {
            for (zip_int64_t k = 0; k < sums.size(); ++k) {
                const zip_uint64_t i = zip_uint64_t(pass == 0 ? sums.size() - 1 - k : k);
                zip_file_t *f = zip_fopen_index(za, i, 0);
                QVERIFY(f);
                QCryptographicHash hash(QCryptographicHash::Sha256);
                QByteArray chunk(1 << 20, Qt::Uninitialized);
                zip_int64_t n;
                while ((n = zip_fread(f, chunk.data(), zip_uint64_t(chunk.size()))) > 0)
                    hash.addData(QByteArrayView(chunk.constData(), n));
                QCOMPARE(n, zip_int64_t(0));
                zip_fclose(f);
                QCOMPARE(hash.result().toHex(), sums.value(QString::fromUtf8(zip_get_name(za, i, 0))));
            }
        }
        zip_discard(za);
        zip_error_fini(&error);

        zip_error_init(&error);
        QVERIFY(!backup::directFileSource(dir.filePath(QStringLiteral("manca.zip")), &error));
        QCOMPARE(zip_error_code_zip(&error), ZIP_ER_OPEN);
        zip_error_fini(&error);
    }
};

QTEST_GUILESS_MAIN(TestDirectIo)
#include "tst_directio.moc"
