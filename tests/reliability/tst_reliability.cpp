// The archive loses nothing: several processes appending at once, processes killed in the
// middle of saves, and rewrites torn at every byte. The appending processes are copies of the
// test program (see main at the bottom); the killed ones are forked from it.
#include "MemoryTemp.h"
#include "TestSupport.h"
#include "archive/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// A card whose every field carries its tag, so a record stitched from two cards, or a card
// moved to the wrong position, is caught by comparing it with the card its tag names.
TScheda taggedCard(const QString &tag)
{
    TScheda c = sampleCard(int(qHash(tag) % 9));
    for (int i = 0; i < kFieldCount; ++i) {
        const int capacity = fieldSpec(i).capacity;
        c.fields[i] = (tag + QLatin1Char('|') + c.fields[i]).left(capacity);
        if (capacity >= 50) // long fields are filled to the end, so a cut anywhere shows
            c.fields[i] = c.fields[i].leftJustified(capacity - tag.size(), u'.') + tag;
        c.fields[i] = c.fields[i].left(capacity);
    }
    return c;
}

QString tagOf(const char *record) { return decodeField(record, Field::Conto).section(u'|', 0, 0); }

QByteArray encoded(const TScheda &c)
{
    QByteArray r(kRecordSize, '\0');
    c.encode(r.data());
    return r;
}

// True when the record is, byte for byte, the card its tag names.
bool intact(const char *record)
{
    return QByteArray(record, kRecordSize) == encoded(taggedCard(tagOf(record)));
}

void sayTo(int fd, const char *format, qint64 a, qint64 b = 0)
{
    char line[64];
    const int n = std::snprintf(line, sizeof line, format, a, b);
    if (::write(fd, line, size_t(n)) != n)
        ::_exit(3);
}

void say(const char *format, qint64 a, qint64 b = 0) { sayTo(STDOUT_FILENO, format, a, b); }

// Child: waits for the start signal (a file), then appends count cards tagged "id-i" one save
// at a time, as the editor does, and prints "position i" for each.
int appendChild(const QString &folder, int id, int count)
{
    while (!QFile::exists(folder + QStringLiteral("go")))
        QThread::usleep(200);
    for (int i = 0; i < count; ++i) {
        Archive a(folder);
        if (!a.open())
            return 2;
        const auto pos = a.append(taggedCard(QStringLiteral("%1-%2").arg(id).arg(i)));
        if (!pos)
            return 2;
        say("%lld %lld\n", *pos, i);
    }
    return 0;
}

// Child (forked): says it is ready, then saves until killed, reporting on fd. Each save is announced before it starts ("A seq" or "R pos seq")
// and confirmed once it reported success ("ok pos"). A third of the saves rewrite a card.
int saveLoopChild(const QString &folder, quint64 seed, int fd)
{
    QRandomGenerator rng{quint32(seed)};
    sayTo(fd, "ready %lld\n", qint64(seed));
    for (qint64 seq = qint64(seed) * 100000;; ++seq) {
        Archive a(folder);
        if (!a.open())
            return 2;
        const qint64 n = a.count().value_or(0);
        const QString tag = QString::number(seq);
        if (n > 0 && rng.bounded(3) == 0) {
            const qint64 pos = 1 + rng.bounded(int(n));
            sayTo(fd, "R %lld %lld\n", pos, seq);
            if (!a.rewrite(pos, taggedCard(tag)))
                return 2;
            sayTo(fd, "ok %lld\n", pos);
        } else {
            sayTo(fd, "A %lld\n", seq);
            const auto pos = a.append(taggedCard(tag));
            if (!pos)
                return 2;
            sayTo(fd, "ok %lld\n", *pos);
        }
        QThread::usleep(rng.bounded(100)); // kills land between saves as well as inside them
    }
}

// One archive whose saving process gets killed: what each kill left must be what the
// process was told, or the save it was in the middle of.
class KilledArchive
{
public:
    int saves = 0, cutShort = 0;

    // A forked copy of this process saves into the archive: it starts at once, and it runs
    // nothing but the archive code.
    bool start(int seed)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::_exit(saveLoopChild(folder(), quint64(seed), fds[1]));
        }
        ::close(fds[1]);
        m_pipe = fds[0];
        return m_pid > 0;
    }
    // Says "ready": the process runs its save loop.
    bool running()
    {
        char c = 0;
        while (c != '\n' && ::read(m_pipe, &c, 1) == 1)
            m_output += c;
        return c == '\n';
    }
    void kill() { ::kill(m_pid, SIGKILL); }
    ~KilledArchive()
    {
        if (m_pipe >= 0) { // a failed round: never leave a saving process behind
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            ::close(m_pipe);
        }
    }

    bool verify(int round)
    {
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid || !WIFSIGNALED(status)) {
            qWarning("round %d: the saving process ended by itself (%d)", round, status);
            return false;
        }
        char buf[65536];
        ssize_t got;
        while ((got = ::read(m_pipe, buf, sizeof buf)) > 0)
            m_output.append(buf, got);
        ::close(m_pipe);
        m_pipe = -1;
        const QByteArray output = std::exchange(m_output, QByteArray());
        QHash<qint64, QString> maybe; // position -> tag of a rewrite cut short
        QSet<qint64> touched;         // positions this round's saves wrote
        QString pendingTag;
        qint64 pendingPos = 0; // 0: an append, position unknown until confirmed
        for (const QByteArray &line : output.split('\n')) {
            const auto parts = line.split(' ');
            if (parts[0] == "A") {
                pendingTag = QString::fromLatin1(parts[1]);
                pendingPos = 0;
            } else if (parts[0] == "R") {
                pendingPos = parts[1].toLongLong();
                pendingTag = QString::fromLatin1(parts[2]);
            } else if (parts[0] == "ok") {
                if (pendingPos != 0 && pendingPos != parts[1].toLongLong())
                    return false;
                m_expected.insert(parts[1].toLongLong(), pendingTag);
                touched.insert(parts[1].toLongLong());
                pendingTag.clear();
                ++saves;
            }
        }
        if (!pendingTag.isEmpty())
            ++cutShort;
        if (!pendingTag.isEmpty() && pendingPos != 0) {
            maybe.insert(pendingPos, pendingTag);
            touched.insert(pendingPos);
        }

        Archive a(folder()); // read-write: rolls back a rewrite cut short
        if (!a.open()) {
            qWarning("round %d: %s", round, qPrintable(a.errorString()));
            return false;
        }
        if (a.count().value_or(0) < m_expected.size())
            return false;
        QByteArray now;
        const bool ok = a.forEach([&](const char *record, qint64 pos) {
            now.append(record, kRecordSize);
            // A card no save of this round wrote must hold the very bytes it held before.
            const qint64 offset = (pos - 1) * kRecordSize;
            if (!touched.contains(pos) && offset < m_snapshot.size()) {
                if (std::memcmp(record, m_snapshot.constData() + offset, kRecordSize) == 0)
                    return true;
                qWarning("round %d: card %lld changed though no save wrote it", round, pos);
                return false;
            }
            const QString tag = tagOf(record);
            if (!intact(record)) {
                qWarning("round %d: card %lld is not whole", round, pos);
                return false;
            }
            if (m_expected.contains(pos) && tag != m_expected.value(pos) && tag != maybe.value(pos)) {
                qWarning("round %d: card %lld holds %s, not %s", round, pos, qPrintable(tag),
                         qPrintable(m_expected.value(pos)));
                return false;
            }
            // An append cut short after its write is whole and stays; a rewrite cut short
            // after its record reached the disk and the journal was removed stays too.
            m_expected.insert(pos, tag);
            return true;
        });
        m_snapshot = now;
        return ok && !QFile::exists(folder() + QLatin1String(Archive::kJournalName));
    }

private:
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }

    // In memory where there is one: a kill leaves the page cache as it is, so the disk adds
    // nothing here but time.
    QTemporaryDir m_dir{memoryTempRoot() + QStringLiteral("/cartuvia-kill-XXXXXX")};
    pid_t m_pid = -1;
    int m_pipe = -1;
    QByteArray m_output;
    QHash<qint64, QString> m_expected; // position -> tag of the last save that reached it
    QByteArray m_snapshot;             // the archive as the last round left it
};

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT
private slots:
    void fourProcessesAppendingAtOnce()
    {
        QTemporaryDir dir; // on disk: the real locks and syncs
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + QLatin1Char('/');
        constexpr int kProcesses = 4, kEach = 500;
        QList<QProcess *> children;
        for (int id = 0; id < kProcesses; ++id) {
            auto *p = new QProcess(this);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--append-child"), folder, QString::number(id), QString::number(kEach)});
            QVERIFY(p->waitForStarted());
            children << p;
        }
        QFile go(folder + QStringLiteral("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();

        QHash<qint64, QString> reported; // position -> tag, as each process was told
        for (int id = 0; id < kProcesses; ++id) {
            QProcess *p = children[id];
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
            const auto lines = p->readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (line.isEmpty())
                    continue;
                const auto parts = line.split(' ');
                const qint64 pos = parts[0].toLongLong();
                QVERIFY2(!reported.contains(pos), "two saves were told the same position");
                reported.insert(pos, QStringLiteral("%1-%2").arg(id).arg(parts[1].toInt()));
            }
        }
        QCOMPARE(reported.size(), kProcesses * kEach);

        Archive a(folder, Archive::Mode::ReadOnly);
        QVERIFY(a.open());
        QCOMPARE(a.count().value(), qint64(kProcesses * kEach));
        QCOMPARE(a.trailingBytes().value(), 0);
        QSet<QString> tags;
        QVERIFY(a.forEach([&](const char *record, qint64 pos) {
            const QString tag = tagOf(record);
            if (!intact(record) || tag != reported.value(pos))
                return false;
            tags.insert(tag);
            return true;
        }));
        QCOMPARE(tags.size(), kProcesses * kEach);
    }

    void killedWhileSaving()
    {
        // Processes saving in a loop are killed at random moments, at least 200 times (four
        // archives side by side, fifty kills each, more while fewer than ten kills landed
        // inside a save: on a busy machine the processes start late). Every save that
        // reported success must read back whole; the count never takes in a partial record; a
        // rewrite cut short leaves the old card or the new one.
        constexpr int kArchives = 4, kRounds = 50, kMostRounds = 400;
        QList<KilledArchive *> archives;
        for (int i = 0; i < kArchives; ++i)
            archives << new KilledArchive;
        auto cleanup = qScopeGuard([&] { qDeleteAll(archives); });
        auto cutSoFar = [&] {
            int n = 0;
            for (KilledArchive *k : archives)
                n += k->cutShort;
            return n;
        };
        QRandomGenerator rng(20261215);
        for (int round = 1; round <= kRounds || (round <= kMostRounds && cutSoFar() < 10);
             ++round) {
            for (int i = 0; i < kArchives; ++i)
                QVERIFY(archives[i]->start(round * kArchives + i));
            for (KilledArchive *k : archives)
                QVERIFY(k->running());
            for (KilledArchive *k : archives) {
                QThread::usleep(rng.bounded(0, 12000));
                k->kill();
            }
            for (KilledArchive *k : archives)
                QVERIFY(k->verify(round));
        }
        int saves = 0, cutShort = 0;
        for (KilledArchive *k : archives) {
            saves += k->saves;
            cutShort += k->cutShort;
        }
        // The kills must have landed inside saves, and between them, not only before the first.
        QVERIFY2(saves >= 200 && cutShort >= 10,
                 qPrintable(QStringLiteral("%1 saves, %2 cut short").arg(saves).arg(cutShort)));
        qInfo("%d saves confirmed, %d cut short by the kill", saves, cutShort);
    }

    void rewriteTornAtEveryByte_data()
    {
        QTest::addColumn<int>("tornWrite"); // which write is cut: 1 the journal, 2 the record
        QTest::newRow("journal cut") << 1;
        QTest::newRow("record cut") << 2;
    }

    void rewriteTornAtEveryByte()
    {
        // A crash or power cut stops the rewrite after N bytes, for every N: the next open
        // finds the old card, whole, and no journal left behind.
        QFETCH(int, tornWrite);
        QTemporaryDir dir(memoryTempRoot() + QStringLiteral("/cartuvia-torn-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + QLatin1Char('/');
        writeCards(folder, {taggedCard("1"), taggedCard("2"), taggedCard("3")});
        QFile file(folder + QLatin1String(Archive::kFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // The cut write puts down its first N bytes and then the process is gone: N runs from
        // nothing to the whole write (the power went just before the next step).
        int sizeOfCutWrite = kRecordSize;
        for (int cut = 0; cut <= sizeOfCutWrite; ++cut) {
            int writes = 0;
            Archive::setWriteHook([&](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
                if (++writes != tornWrite)
                    return ::pwrite(fd, data, size_t(size), offset);
                sizeOfCutWrite = int(size);
                const ssize_t done = ::pwrite(fd, data, size_t(std::min<qint64>(cut, size)), offset);
                Q_UNUSED(done);
                return -1;
            });
            {
                Archive a(folder);
                QVERIFY(a.open());
                QVERIFY(!a.rewrite(2, taggedCard("new")));
            }
            Archive::setWriteHook(nullptr);

            Archive b(folder);
            QVERIFY(b.open()); // rolls back what the journal holds
            QCOMPARE(b.count().value(), 3);
            char record[kRecordSize];
            QVERIFY(b.readRecord(2, record));
            if (QByteArray(record, kRecordSize) != before.mid(kRecordSize, kRecordSize))
                QFAIL(qPrintable(QStringLiteral("cut after %1 bytes: card 2 is no longer the old one").arg(cut)));
            QVERIFY(!QFile::exists(folder + QLatin1String(Archive::kJournalName)));
            QVERIFY(b.readRecord(1, record) && intact(record) && tagOf(record) == "1");
            QVERIFY(b.readRecord(3, record) && intact(record) && tagOf(record) == "3");
        }
        QVERIFY(sizeOfCutWrite >= kRecordSize);

        // Uncut, the rewrite stores the new card.
        Archive c(folder);
        QVERIFY(c.open());
        QVERIFY(c.rewrite(2, taggedCard("new")));
        char record[kRecordSize];
        QVERIFY(c.readRecord(2, record));
        QCOMPARE(QByteArray(record, kRecordSize), encoded(taggedCard("new")));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "--append-child") == 0)
        return appendChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    QCoreApplication app(argc, argv);
    TestReliability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reliability.moc"
