// Readers that only look (read-only opens and every cartuvia-cli command) after a rewrite was cut
// off: they must show exactly the cards that the next read-write open keeps, never the torn
// record nor a card that the roll-back is about to undo.
#include "MemoryTemp.h"
#include "TestSupport.h"
#include "archive/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <unistd.h>

namespace {

constexpr int kCards = 3;
constexpr int kTorn = 2; // the position whose rewrite is cut

// Card 2 as it is before the rewrite and as the rewrite wants it: the fields differ, the old one
// is due and overdue on the days the commands are asked about, the new one is paid in the
// statement's period, and check finds fault with the new one only.
TScheda oldCard() {
    TScheda c = sampleCard(2);
    c[Field::DataSca] = QStringLiteral("20/03/2026");
    c[Field::Note] = QStringLiteral("vecchia");
    return c;
}

TScheda newCard() {
    TScheda c = sampleCard(5);
    c[Field::Importo] = QStringLiteral("987,65");
    c[Field::Intestatario] = QStringLiteral("Acquedotto Pugliese");
    c[Field::Causale] = QStringLiteral("Acqua secondo trimestre");
    c[Field::Esecutore] = QStringLiteral("Lucia Bianchi");
    c[Field::TipoBolletta] = QStringLiteral("Acqua");
    c[Field::DataSca] = QStringLiteral("25/03/2026");
    c[Field::Preavviso] = QStringLiteral("30");
    c[Field::Note] = QStringLiteral("nuova");
    c[Field::File01] = QStringLiteral("cartella/ricevuta.pdf"); // check names it
    // Paid: off the lists, into the statement.
    c[Field::Pagato] = kPaidYes;
    c[Field::DataPag] = QStringLiteral("05/03/2026");
    return c;
}

QList<TScheda> paidAround(const TScheda &middle) {
    TScheda first = sampleCard(1), third = sampleCard(3);
    for (TScheda *c : {&first, &third}) {
        (*c)[Field::Pagato] = kPaidYes;
        (*c)[Field::DataPag] = QStringLiteral("02/03/2026");
    }
    return {first, middle, third};
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every record of a read-only open, through each way the archive hands them out. Returns the
// records joined in file order, or fails the test when two ways disagree.
QByteArray readOnlyView(const QString &folder, const QString &what) {
    Archive a(folder, Archive::Mode::ReadOnly);
    if (!a.open()) {
        QTest::qFail(qPrintable(what + QStringLiteral(": ") + a.errorString()), __FILE__, __LINE__);
        return {};
    }
    QByteArray byPosition, inOrder;
    char record[kRecordSize];
    for (qint64 pos = 1; pos <= a.count().value_or(0); ++pos)
        if (a.readRecord(pos, record))
            byPosition.append(record, kRecordSize);
    a.forEach([&](const char *r, qint64) {
        inOrder.append(r, kRecordSize);
        return true;
    });
    QList<QByteArray> parts(kCards);
    a.forEachInParts(kCards,
                     [&](int part, const char *r, qint64) { parts[part].append(r, kRecordSize); });
    const QByteArray inParts = parts.join();
    if (byPosition != inOrder || inOrder != inParts)
        QTest::qFail(qPrintable(what + QStringLiteral(": the ways of reading disagree")), __FILE__,
                     __LINE__);
    return byPosition;
}

struct Run {
    int status = -1;
    QString out;
    QByteArray exported;
};

// The read-only commands of cartuvia-cli, each with what it printed and how it ended.
const QList<QStringList> &commands() {
    static const QList<QStringList> all = {
        {QStringLiteral("show"), QString::number(kTorn)},
        {QStringLiteral("check")},
        {QStringLiteral("due"), QStringLiteral("--today"), QStringLiteral("12/03/2026")},
        {QStringLiteral("overdue"), QStringLiteral("--today"), QStringLiteral("30/03/2026")},
        {QStringLiteral("search"), QStringLiteral("--esecutore"), QStringLiteral("i")},
        {QStringLiteral("summary"), QStringLiteral("--from"), QStringLiteral("01/01/2026"),
         QStringLiteral("--to"), QStringLiteral("31/12/2026")},
        {QStringLiteral("export"), QStringLiteral("--out")},
    };
    return all;
}

Run cli(const QString &folder, QStringList args) {
    const QString out = folder + QStringLiteral("export.xls");
    QFile::remove(out);
    if (args.last() == QStringLiteral("--out"))
        args << out;
    QProcess p;
    p.start(QStringLiteral(CARTUVIA_CLI_PATH),
            QStringList{QStringLiteral("--folder"), folder} + args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace(folder, QStringLiteral("FOLDER/"));
    r.exported = fileBytes(out);
    QFile::remove(out);
    return r;
}

class Folder {
public:
    Folder() : m_dir(memoryTempRoot() + QStringLiteral("/cartuvia-readers-XXXXXX")) {}
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString archive() const { return path() + QLatin1String(Archive::kFileName); }
    QString journal() const { return path() + QLatin1String(Archive::kJournalName); }

    void reset(const QByteArray &archiveBytes) const {
        QFile::remove(journal());
        QFile f(archive());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(archiveBytes), archiveBytes.size());
    }

private:
    QTemporaryDir m_dir;
};

// The archive bytes of these cards, written by the archive itself.
QByteArray archiveOf(const QList<TScheda> &cards) {
    Folder f;
    writeCards(f.path(), cards);
    return fileBytes(f.archive());
}

// The rewrite of card kTorn to newCard(), with its record write stopped after cut bytes (the
// journal goes down whole): what a crash, a power cut or a short write leaves behind. When cut
// is the whole record, the process died between writing the card and removing the journal.
void tearRewrite(const QString &folder, int cut) {
    int writes = 0;
    Archive::setWriteHook([&](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
        if (++writes == 1)
            return ::pwrite(fd, data, size_t(size), offset);
        const ssize_t done = ::pwrite(fd, data, size_t(std::min<qint64>(cut, size)), offset);
        Q_UNUSED(done);
        return -1;
    });
    {
        Archive a(folder);
        QVERIFY(a.open());
        QVERIFY(!a.rewrite(kTorn, newCard()));
    }
    Archive::setWriteHook(nullptr);
}

// What the next read-write open keeps: it is run on a copy, the folder itself stays as it is.
QByteArray keptByNextOpen(const Folder &torn) {
    Folder copy;
    QFile::copy(torn.archive(), copy.archive());
    if (QFile::exists(torn.journal()))
        QFile::copy(torn.journal(), copy.journal());
    Archive a(copy.path());
    if (!a.open())
        return {};
    a.close();
    return fileBytes(copy.archive());
}

} // namespace

class TestTornReaders : public QObject {
    Q_OBJECT

private:
    QByteArray m_before, m_after;

private slots:
    void initTestCase() {
        m_before = archiveOf(paidAround(oldCard()));
        m_after = archiveOf(paidAround(newCard()));
        QCOMPARE(m_before.size(), kCards * kRecordSize);
    }

    void recordCutAtEveryByte_data() {
        QTest::addColumn<bool>("throughCli");
        QTest::newRow("read-only opens") << false;
        QTest::newRow("cartuvia-cli") << true;
    }

    // The record write stops after every byte from none to all of it. Read-only opens see the
    // old card whole, as the next read-write open keeps it, and change no file; so does every
    // command of cartuvia-cli (check reports the journal besides).
    void recordCutAtEveryByte() {
        QFETCH(bool, throughCli);
        Folder torn, clean;
        QVERIFY(torn.isValid() && clean.isValid());
        clean.reset(m_before);
        QList<Run> expected;
        if (throughCli) {
            Folder changed;
            changed.reset(m_after);
            for (const QStringList &c : commands()) {
                expected << cli(clean.path(), c);
                // Each command shows card 2: one that read the torn record would differ.
                const Run other = cli(changed.path(), c);
                QVERIFY2(other.out != expected.last().out ||
                             other.exported != expected.last().exported,
                         qPrintable(c.join(u' ') + QStringLiteral(" does not show card 2")));
            }
        }
        // The command-line tool is a process per command: it reads at a spread of cuts, the
        // read-only opens at every one.
        const int step = throughCli ? 97 : 1;
        for (int cut = 0; cut <= kRecordSize;
             cut = cut == kRecordSize ? cut + 1 : std::min(cut + step, kRecordSize)) {
            torn.reset(m_before);
            tearRewrite(torn.path(), cut);
            QVERIFY2(QFile::exists(torn.journal()), qPrintable(QString::number(cut)));
            const QByteArray onDisk = fileBytes(torn.archive());
            const QByteArray journal = fileBytes(torn.journal());
            const QString at = QStringLiteral("cut after %1 bytes").arg(cut);

            if (!throughCli) {
                const QByteArray seen = readOnlyView(torn.path(), at);
                if (seen != m_before)
                    QFAIL(qPrintable(at + QStringLiteral(": a read-only open does not see the "
                                                         "old cards")));
                QCOMPARE(keptByNextOpen(torn), seen);
            } else {
                for (int i = 0; i < commands().size(); ++i) {
                    const QStringList &c = commands().at(i);
                    const Run r = cli(torn.path(), c);
                    const QString what = at + QLatin1String(": ") + c.join(u' ');
                    QVERIFY2(r.exported == expected.at(i).exported, qPrintable(what));
                    if (c.first() == QStringLiteral("check")) {
                        // Everything the clean archive gives, and one line more: the journal.
                        QStringList lines = r.out.split(u'\n');
                        for (const QString &line : expected.at(i).out.split(u'\n'))
                            QVERIFY2(lines.removeOne(line),
                                     qPrintable(what + QLatin1String(": ") + line));
                        QVERIFY2(lines.size() == 1 &&
                                     lines.first().contains(QString::number(kTorn)),
                                 qPrintable(what + QLatin1String(": ") + lines.join(u'|')));
                        QCOMPARE(r.status, 1);
                    } else {
                        QVERIFY2(r.out == expected.at(i).out,
                                 qPrintable(what + QLatin1String("\n") + r.out));
                        QVERIFY2(r.status == expected.at(i).status, qPrintable(what));
                    }
                }
            }
            // Looking changed nothing: the next read-write open still finds what to put back.
            QCOMPARE(fileBytes(torn.archive()), onDisk);
            QCOMPARE(fileBytes(torn.journal()), journal);
        }
    }

    // A journal cut before its sync is ignored by readers as by the roll-back, at every length;
    // once whole, readers show the card it holds.
    void journalCutAtEveryByte() {
        Folder source, torn;
        QVERIFY(source.isValid() && torn.isValid());
        // A whole journal that holds the new card at position 2, beside the old archive.
        source.reset(m_after);
        int writes = 0;
        Archive::setWriteHook([&](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
            if (++writes == 1)
                return ::pwrite(fd, data, size_t(size), offset);
            return -1;
        });
        {
            Archive a(source.path());
            QVERIFY(a.open());
            QVERIFY(!a.rewrite(kTorn, oldCard()));
        }
        Archive::setWriteHook(nullptr);
        const QByteArray whole = fileBytes(source.journal());
        QVERIFY(!whole.isEmpty());

        for (int cut = 0; cut <= whole.size(); ++cut) {
            torn.reset(m_before);
            QFile j(torn.journal());
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write(whole.left(cut));
            j.close();
            const QString at = QStringLiteral("journal of %1 bytes").arg(cut);
            const QByteArray seen = readOnlyView(torn.path(), at);
            const QByteArray &expected = cut == whole.size() ? m_after : m_before;
            if (seen != expected)
                QFAIL(qPrintable(at + QStringLiteral(": read-only open shows other cards")));
            QCOMPARE(keptByNextOpen(torn), seen);
            QCOMPARE(fileBytes(torn.journal()), whole.left(cut));
        }
    }
};

QTEST_GUILESS_MAIN(TestTornReaders)
#include "tst_tornreaders.moc"
