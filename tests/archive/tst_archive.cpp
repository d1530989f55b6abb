/*
 * Pins the bytes of a stored card and checks that the archive file stays whole through appends,
 * rewrites and interrupted writes. Records are encoded and decoded in memory first; then Archive
 * works on a real file in a temporary folder, and the test compares that file's bytes or reads its
 * cards back. An Archive made without a path uses the folder of the TempProgramFolder declared
 * before it, so that object must come first and outlive it. The write hook is shared by the whole
 * class Archive, so it is cleared before the file is opened again.
 */
#include "ReadOnly.h"
#include "TestSupport.h"
#include "archive/Archive.h"

#include <QFile>
#include <QTest>

#include <mutex>
#include <unistd.h>
#include <vector>

class TestArchive : public QObject
{
    Q_OBJECT
private slots:
    // A field takes one length byte and then its capacity, so each offset follows from the one
    // before: 0 + 1 + 30 = 31, then 31 + 1 + 12 = 44. The last field ends at 2411 + 1 + 250 =
    // 2662. Changing a number here means that existing archives are no longer read correctly.
    void fieldOffsets()
    {
        // Offsets and capacities of the stored format, pinned one by one.
        const int expected[kFieldCount][2] = {
            {0, 30},     {31, 12},    {44, 120},   {165, 250},  {416, 50},  {467, 30},  {498, 120},
            {619, 30},   {650, 30},   {681, 50},   {732, 30},   {763, 10},  {774, 50},  {825, 250},
            {1076, 10},  {1087, 3},   {1091, 10},  {1102, 50},  {1153, 2},  {1156, 250}, {1407, 250},
            {1658, 250}, {1909, 250}, {2160, 250}, {2411, 250}};
        for (int i = 0; i < kFieldCount; ++i) {
            QCOMPARE(fieldSpec(i).offset, expected[i][0]);
            QCOMPARE(fieldSpec(i).capacity, expected[i][1]);
        }
    }

    void recordBytes()
    {
        TScheda c;
        c[Field::Conto] = "  12345  ";
        c[Field::Importo] = "999999999999,00"; // kept to its first 12 characters
        c[Field::Causale] = QString::fromUtf8("Città €");
        c[Field::Note] = "   ";
        c[Field::Pagato] = kPaidYes;
        c[Field::Desc03] = QString(300, 'x');
        // The buffer starts full of Z so that a byte encode() fails to write shows up against the
        // zeros expected after each text.
        QByteArray rec(kRecordSize, 'Z');
        c.encode(rec.data());

        QByteArray expected(kRecordSize, '\0');
        // Writes a field as stored: the length in one byte, then the text. Fields not put here,
        // such as the blank Note, must come out with length 0.
        auto put = [&](int off, const QByteArray &bytes) {
            expected[off] = char(bytes.size());
            expected.replace(off + 1, bytes.size(), bytes);
        };
        put(0, "12345");
        put(31, "999999999999");
        // One byte for each character: the seven characters take seven bytes, with E0 for the
        // accented letter and 80 for the euro sign, where UTF-8 would take ten.
        put(165, QByteArray("Citt\xE0 \x80"));
        put(1153, QByteArray("S\xEC"));
        put(2411, QByteArray(250, 'x'));
        QCOMPARE(rec, expected);

        TScheda back = TScheda::decode(rec.constData());
        QCOMPARE(back[Field::Conto], QString("12345"));
        QCOMPARE(back[Field::Causale], QString::fromUtf8("Città €"));
        QCOMPARE(back[Field::Pagato], kPaidYes);
    }

    // A length byte can say more than its field holds. The reader must stop at the capacity, 2 for
    // Pagato and 30 for Conto, or the text would run on into the fields that follow.
    void lengthAboveCapacityIsClamped()
    {
        QByteArray rec(kRecordSize, 'A');
        rec[1153] = char(255); // Pagato claims 255 bytes but holds 2
        rec[0] = char(200);
        const TScheda c = TScheda::decode(rec.constData());
        QCOMPARE(c[Field::Pagato], QString("AA"));
        QCOMPARE(c[Field::Conto], QString(30, 'A'));
    }

    void decodeIntoReusedCardMatchesFreshDecode()
    {
        // A card reused across records must not keep anything of the previous record: long
        // texts followed by short or empty ones, the 0x80-0x9F block, blanks, clamped lengths.
        QList<QByteArray> records;
        QByteArray rec(kRecordSize, '\0');
        sampleCard(3).encode(rec.data());
        records << rec;
        // Filled with A, each length byte reads 65: fields of 50 or less are cut to their
        // capacity, and those of 120 or 250 give 65 letters.
        rec.fill('A');
        rec[fieldSpec(Field::Pagato).offset] = char(255);
        records << rec;
        rec = QByteArray(kRecordSize, '\0');
        // The size is given because the text is raw bytes. The blank in front and the blank and 01
        // at the end are trimmed, which leaves the five characters compared at the end of the
        // test.
        const QByteArray high("\x20\x80\x81\x9F\xE0\xFF \x01", 8);
        rec[fieldSpec(Field::Causale).offset] = char(high.size());
        rec.replace(fieldSpec(Field::Causale).offset + 1, high.size(), high);
        records << rec << QByteArray(kRecordSize, '\0');

        TScheda reused;
        for (const QByteArray &r : records) {
            reused.decodeFrom(r.constData());
            const TScheda fresh = TScheda::decode(r.constData());
            QCOMPARE(reused, fresh);
            for (int i = 0; i < kFieldCount; ++i)
                QCOMPARE(reused.fields[i], decodeField(r.constData(), Field(i)));
        }
        QCOMPARE(TScheda::decode(records[2].constData())[Field::Causale],
                 QString::fromUtf16(u"\u20AC\u0081\u0178\u00E0\u00FF"));
    }

    // Opening creates the file with no bytes at all, so there is no header: the count is 0 and
    // card 1 cannot be read.
    void missingArchiveIsCreatedEmpty()
    {
        TempProgramFolder dir;
        QVERIFY(!QFile::exists(dir.file("Bollette.pro")));
        Archive a;
        QVERIFY(a.open());
        QCOMPARE(a.count().value(), 0);
        QVERIFY(!a.readCard(1));
        a.close();
        QVERIFY(QFile::exists(dir.file("Bollette.pro")));
        QCOMPARE(dir.read("Bollette.pro").size(), 0);
    }

    void appendRewriteAndFragment()
    {
        TempProgramFolder dir;
        writeCards(dir.path(), {sampleCard(1), sampleCard(2)});
        // A torn tail from some earlier failure: not a card, and the next append covers it.
        QFile f(dir.file("Bollette.pro"));
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(100, 'q'));
        f.close();

        Archive a;
        QVERIFY(a.open());
        QCOMPARE(a.count().value(), 2);
        QCOMPARE(a.trailingBytes().value(), 100);
        // The new card goes right after card 2, over the 100 stray bytes, and not after them;
        // otherwise it would sit off the record grid. That is why no trailing bytes remain.
        QCOMPARE(a.append(sampleCard(3)).value(), 3);
        QCOMPARE(a.trailingBytes().value(), 0);
        TScheda changed = sampleCard(9);
        QVERIFY(a.rewrite(2, changed));
        QVERIFY(!a.rewrite(4, changed)); // never beyond the last card
        QCOMPARE(a.readCard(1).value(), sampleCard(1));
        QCOMPARE(a.readCard(2).value()[Field::Conto], changed[Field::Conto]);
        QCOMPARE(a.readCard(3).value(), sampleCard(3));
        QList<qint64> seen;
        // Positions count from 1, as in readCard() and rewrite().
        QVERIFY(a.forEach([&](const char *rec, qint64 pos) {
            seen.append(pos);
            return decodeField(rec, Field::Conto).size() > 0;
        }));
        QCOMPARE(seen, (QList<qint64>{1, 2, 3}));
        QVERIFY(!QFile::exists(dir.file(Archive::kJournalName)));
    }

    // Reading in runs hands every card to exactly one run, in file order within each run,
    // however many runs are asked for.
    void runsCoverEveryCardOnce()
    {
        // 203 does not divide evenly by 2, 3 or 4, so the runs differ in length, and 500 asks for
        // more runs than there are cards. Asking for 0 counts as one run.
        TempProgramFolder dir;
        QByteArray bytes;
        for (int i = 1; i <= 203; ++i) {
            QByteArray r(kRecordSize, '\0');
            sampleCard(i).encode(r.data());
            bytes += r;
        }
        dir.write("Bollette.pro", bytes);
        Archive a;
        QVERIFY(a.open());
        for (int parts : {0, 1, 2, 3, 4, 500}) {
            std::vector<QList<qint64>> seen(size_t(std::max(parts, 1)));
            std::mutex guard;
            bool wrong = false; // checked here, on the test's own thread
            QVERIFY(a.forEachInParts(parts, [&](int part, const char *rec, qint64 pos) {
                const bool bad = part < 0 || part >= std::max(parts, 1) ||
                                 decodeField(rec, Field::Conto) !=
                                     sampleCard(int(pos))[Field::Conto];
                // The callback may run on several threads at once, so the shared list and flag are
                // touched only under the lock. The part number is checked before that, as it is
                // then used as an index.
                const std::lock_guard<std::mutex> lock(guard);
                wrong |= bad;
                if (!bad)
                    seen[size_t(part)].append(pos);
            }));
            QVERIFY(!wrong);
            QList<qint64> all;
            for (const QList<qint64> &run : seen)
                all += run; // runs in order, each in file order: 1..203 exactly
            QList<qint64> expected;
            for (qint64 p = 1; p <= 203; ++p)
                expected.append(p);
            QCOMPARE(all, expected);
        }
    }

    // Opening in the default mode must fail when the file cannot be written, rather than succeed
    // and fail at the first save.
    void readOnlyArchiveIsNotAccessible()
    {
        TempProgramFolder dir;
        writeCards(dir.path(), {sampleCard(1)});
        // Permission bits for a user, the immutable flag for root (which CI runs as).
        const ReadOnly guard(dir.file("Bollette.pro"));
        if (!guard.ok())
            QFAIL(qPrintable(guard.why()));
        Archive a;
        QVERIFY(!a.open());
    }

    void interruptedRewriteRollsBack()
    {
        TempProgramFolder dir;
        writeCards(dir.path(), {sampleCard(1), sampleCard(2)});
        const QByteArray before = dir.read("Bollette.pro");
        // Stop every write after a few bytes of the record: a crash in the middle of it.
        for (int cut : {0, 1, 1000, kRecordSize - 1}) {
            // Counted afresh for each cut, so that the first write, the journal, always passes and
            // only what follows is cut short.
            int writes = 0;
            Archive::setWriteHook([&](int fd, const char *data, qint64 size, qint64 offset) {
                if (++writes == 1) // the journal goes through whole
                    return qint64(::pwrite(fd, data, size, offset));
                return qint64(::pwrite(fd, data, cut, offset));
            });
            {
                // The block closes this archive before the next one opens the file, as the end of
                // a crashed program would.
                Archive a;
                QVERIFY(a.open());
                QVERIFY(!a.rewrite(2, sampleCard(7)));
            }
            Archive::setWriteHook(nullptr);
            // The failed rewrite must leave its journal behind: it is what the next open uses to
            // put the old card back.
            QVERIFY(QFile::exists(dir.file(Archive::kJournalName)));
            Archive b;
            QVERIFY(b.open()); // rolls back
            b.close();
            QCOMPARE(dir.read("Bollette.pro"), before);
            QVERIFY(!QFile::exists(dir.file(Archive::kJournalName)));
        }
    }

    // Fifty bytes cannot hold a whole old card, so there is nothing to roll back to: the journal
    // is removed and the archive is left as it was.
    void tornJournalIsDiscarded()
    {
        TempProgramFolder dir;
        writeCards(dir.path(), {sampleCard(1)});
        const QByteArray before = dir.read("Bollette.pro");
        dir.write(Archive::kJournalName, QByteArray(50, '\x01'));
        Archive a;
        QVERIFY(a.open());
        a.close();
        QCOMPARE(dir.read("Bollette.pro"), before);
        QVERIFY(!QFile::exists(dir.file(Archive::kJournalName)));
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
