// Two copies of a program folder grown apart on two computers, merged: every card of both sides
// is there once (or folded with its twin), every photo follows its card, a card changed
// differently on both sides waits for a choice, and a merge killed at any point leaves the old
// folder or the merged one.
#include "CliRun.h"
#include "SyncFixtures.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "sync/Base.h"
#include "sync/Conflicts.h"
#include "sync/Merge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace syncfixture;

namespace {

// The text left empty, as in the rows without a choice, keeps the default Choices, which is how a
// test asks for a merge where nobody has decided: a card changed differently on both sides then
// counts as unresolved.
syncing::Choices choicesOf(const QString &text) {
    syncing::Choices c;
    if (text == QLatin1String("mia"))
        c.all = syncing::Pick::Mine;
    else if (text == QLatin1String("altra"))
        c.all = syncing::Pick::Theirs;
    else if (text == QLatin1String("entrambe"))
        c.all = syncing::Pick::Both;
    return c;
}

// The paths are relative to the folder and stay in the order findConflicts gives them.
// foundInFolderOnly compares the whole list, so a change of that order fails there even when the
// same copies are found.
QStringList conflictCopies(const TempProgramFolder &f) {
    QStringList out;
    for (const auto &c : syncing::findConflicts(f.path()))
        out << c.path;
    return out;
}

} // namespace

// Tests that touch files build a TempProgramFolder of their own, so what they share is the data
// location held by m_data. As a member it outlives the single tests, and its directory is removed
// with the test object.
class TestMerge : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    // Qt Test runs this once before the first test, so a base written by layOut or merge in this
    // process lands in the private location. The child forked in killed inherits the variable; the
    // command line tests pass it on explicitly.
    void initTestCase() {
        // The base each computer keeps lives in the user's data location: a private one here.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("original"); // empty: not a conflict copy

        QTest::newRow("syncthing archive") << "Bollette.sync-conflict-20261219-101112-ABCDEF1.pro"
                                           << "Bollette.pro";
        QTest::newRow("syncthing photo") << "12.sync-conflict-20261219-101112-ABCDEF1.jpg"
                                         << "12.jpg";
        QTest::newRow("nextcloud archive") << "Bollette (conflicted copy 2026-12-19 101112).pro"
                                           << "Bollette.pro";
        QTest::newRow("nextcloud store") << "unins000 (conflicted copy 2026-12-19 101112).dll"
                                         << "unins000.dll";
        QTest::newRow("dropbox archive") << "Bollette (PC-cucina's conflicted copy 2026-12-19).pro"
                                         << "Bollette.pro";
        QTest::newRow("dropbox document")
            << "fattura marzo (PC-cucina's conflicted copy 2026-12-19).pdf"
            << "fattura marzo.pdf";
        // From here on the rows are near misses that must come back as no conflict copy. This one
        // differs from the first row just in the case of the device part, so the match has to be
        // case-sensitive.
        QTest::newRow("syncthing: lower-case device")
            << "Bollette.sync-conflict-20261219-101112-abcdef1.pro"
            << "";
        QTest::newRow("syncthing: short device") << "Bollette.sync-conflict-20261219-101112-ABC.pro"
                                                 << "";
        // The digits have the right count, but 20261332 would be month 13, day 32: the stamp must
        // be a real date, not just eight digits.
        QTest::newRow("syncthing: no such day")
            << "Bollette.sync-conflict-20261332-101112-ABCDEF1.pro"
            << "";
        // The same check for the time of day: 251112 has six digits but its hour would be 25.
        QTest::newRow("nextcloud: no such hour")
            << "Bollette (conflicted copy 2026-12-19 251112).pro"
            << "";
        QTest::newRow("dropbox: no computer") << "Bollette ('s conflicted copy 2026-12-19).pro"
                                              << "";
        QTest::newRow("other program's copy") << "Bollette (copia in conflitto).pro"
                                              << "";
        // Without the leading "../" this is the accepted name of the first row. A parsed original
        // is a bare file name, so a name that carries a folder must be refused.
        QTest::newRow("folder part") << "../Bollette.sync-conflict-20261219-101112-ABCDEF1.pro"
                                     << "";
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, original);
        const auto parsed = syncing::parseConflictName(name);
        // A name that is refused yields an empty optional, turned here into a null QString. That
        // compares equal to the "" of the data rows, so one comparison serves both kinds of row.
        QCOMPARE(parsed ? parsed->original : QString(), original);
    }

    // Only the folder's own plain files count: a link named like a conflict copy, a copy of
    // a file that is not the program's, a photo name with a leading zero are none.
    void foundInFolderOnly() {
        TempProgramFolder f;
        QTemporaryDir outside;
        // The link's name would parse as a copy of Bollette.pro, as the first row of names_data
        // shows, so it has to be the kind of entry that keeps it out of the result.
        QFile::link(outside.filePath("x"),
                    f.file("Bollette.sync-conflict-20261219-101112-ABCDEF1.pro"));
        f.write("Bollette (conflicted copy 2026-12-19 101112).pro", records({"A"}));
        f.write("lettera (conflicted copy 2026-12-19 101112).txt", "x");
        f.write("012 (conflicted copy 2026-12-19 101112).jpg", "x");
        f.write("3 (conflicted copy 2026-12-19 101112).jpg", "x");
        QDir(f.path()).mkdir("Documenti_Allegati");
        f.write("Documenti_Allegati/a (PC's conflicted copy 2026-12-19).pdf", "x");
        // Three of the six entries remain: the archive copy, the photo copy and the document copy,
        // the last with its subfolder in the path.
        QCOMPARE(conflictCopies(f),
                 (QStringList{"Bollette (conflicted copy 2026-12-19 101112).pro",
                              "3 (conflicted copy 2026-12-19 101112).jpg",
                              "Documenti_Allegati/a (PC's conflicted copy 2026-12-19).pdf"}));
    }

    // A row gives the cards as labels, in archive order. The part after "~" marks a changed
    // version of the same card: "B~m" and "B~t" are two different rewritings of B. The expected
    // result lists this computer's order first, and cards added by the other copy follow it.
    void grownApart_data() {
        QTest::addColumn<bool>("hasBase");
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<bool>("swapPhotos");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("unresolved");
        QTest::addColumn<QStringList>("merged"); // empty: nothing written

        const QStringList abc{"A", "B", "C"};
        QTest::newRow("appended there") << true << abc << abc << QStringList{"A", "B", "C", "D"}
                                        << false << "" << 0 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("appended here") << true << abc << QStringList{"A", "B", "C", "D"} << abc
                                       << false << "" << 0 << QStringList{"A", "B", "C", "D"};
        // Position 4 is D here and E there. D keeps its place because it stands in the archive
        // under the plain name, so E and F move from 4 and 5 to 5 and 6, and their photos have to
        // be renumbered with them.
        QTest::newRow("appended on both, photos too")
            << true << abc << QStringList{"A", "B", "C", "D"}
            << QStringList{"A", "B", "C", "E", "F"} << false << "" << 0
            << QStringList{"A", "B", "C", "D", "E", "F"};
        // The cards alone would merge as in the row before, but the plain photo names hold the
        // other computer's pictures. A merge that trusted the name 4.jpg would give D the picture
        // of E.
        QTest::newRow("appended on both, the other's photos under the names")
            << true << abc << QStringList{"A", "B", "C", "D", "G"}
            << QStringList{"A", "B", "C", "E"} << true << "" << 0
            << QStringList{"A", "B", "C", "D", "G", "E"};
        QTest::newRow("rewritten there") << true << abc << abc << QStringList{"A", "B~t", "C"}
                                         << false << "" << 0 << QStringList{"A", "B~t", "C"};
        QTest::newRow("rewritten here") << true << abc << QStringList{"A", "B~m", "C"} << abc
                                        << false << "" << 0 << QStringList{"A", "B~m", "C"};
        // The base is what settles this: A differs from it just here and C just there, so each
        // change is taken without a question. D and E both stood at 4 and end at 4 and 5.
        QTest::newRow("rewritten here, another there, added on both")
            << true << abc << QStringList{"A~m", "B", "C", "D"} << QStringList{"A", "B", "C~t", "E"}
            << false << "" << 0 << QStringList{"A~m", "B", "C~t", "D", "E"};
        // Both sides moved away from the base but to the same content, so there is nothing to
        // choose and B~x stands once.
        QTest::newRow("rewritten on both alike")
            << true << abc << QStringList{"A", "B~x", "C"} << QStringList{"A", "B~x", "C", "D"}
            << false << "" << 0 << QStringList{"A", "B~x", "C", "D"};
        // One open question holds back the whole merge: D and E could be added without asking, yet
        // the archive must stay as it was.
        QTest::newRow("rewritten differently: no choice, nothing written")
            << true << abc << QStringList{"A", "B~m", "C", "D"} << QStringList{"A", "B~t", "C", "E"}
            << false << "" << 1 << QStringList{};
        QTest::newRow("rewritten differently: mine")
            << true << abc << QStringList{"A", "B~m", "C", "D"} << QStringList{"A", "B~t", "C", "E"}
            << false << "mia" << 0 << QStringList{"A", "B~m", "C", "D", "E"};
        QTest::newRow("rewritten differently: theirs")
            << true << abc << QStringList{"A", "B~m", "C", "D"} << QStringList{"A", "B~t", "C", "E"}
            << false << "altra" << 0 << QStringList{"A", "B~t", "C", "D", "E"};
        // Keeping both leaves B~m at position 2 and adds B~t after this computer's last card. It
        // comes before E because it stood before E in the other copy (2 against 4).
        QTest::newRow("rewritten differently: both kept")
            << true << abc << QStringList{"A", "B~m", "C"} << QStringList{"A", "B~t", "C", "E"}
            << false << "entrambe" << 0 << QStringList{"A", "B~m", "C", "B~t", "E"};
        // C and D were added on both sides in opposite order, so C is at 3 here and at 4 there.
        // Added cards are matched by content, not by position: both are folded into this
        // computer's order and E alone is new, at 5.
        QTest::newRow("appended on both with the same content")
            << true << QStringList{"A", "B"} << QStringList{"A", "B", "C", "D"}
            << QStringList{"A", "B", "D", "C", "E"} << false << "" << 0
            << QStringList{"A", "B", "C", "D", "E"};
        // A~2 resembles A without being its equal, so it is not folded like a twin. It is kept
        // unless the user leaves it out, as nearRepeatLeftOutOnTheCommandLine does.
        QTest::newRow("near repeat kept")
            << true << QStringList{"A"} << QStringList{"A"} << QStringList{"A", "A~2"} << false
            << "" << 0 << QStringList{"A", "A~2"};
        // Without a base nobody can tell which side changed B, so a difference that would pass
        // silently in "rewritten there" becomes a question. D has no counterpart here and adds
        // none: the count is 1, not 2.
        QTest::newRow("no base: every difference is asked")
            << false << QStringList{} << abc << QStringList{"A", "B~t", "C", "D"} << false << ""
            << 1 << QStringList{};
        QTest::newRow("no base: theirs")
            << false << QStringList{} << abc << QStringList{"A", "B~t", "C", "D"} << false
            << "altra" << 0 << QStringList{"A", "B~t", "C", "D"};
        QTest::newRow("no base: both kept")
            << false << QStringList{} << abc << QStringList{"A", "B~t", "C", "D"} << false
            << "entrambe" << 0 << QStringList{"A", "B", "C", "B~t", "D"};
    }
    void grownApart() {
        QFETCH(bool, hasBase);
        QFETCH(QStringList, base);
        QFETCH(QStringList, mine);
        QFETCH(QStringList, theirs);
        QFETCH(bool, swapPhotos);
        QFETCH(QString, choice);
        QFETCH(int, unresolved);
        QFETCH(QStringList, merged);

        TempProgramFolder f;
        // A null pointer stands for no base at all, which is a different case from a base that
        // holds no cards.
        layOut(f, hasBase ? &base : nullptr, mine, theirs, swapPhotos);
        const QByteArray before = f.read("Bollette.pro");
        // merge gets the folder and the choices but not this plan, so planning beforehand must
        // leave the folder fit for merging. The plan is made once without choices; they come in
        // when the unresolved cards are counted.
        const syncing::Plan plan = syncing::plan(f.path());
        QVERIFY2(plan.ok, qPrintable(plan.error));
        QCOMPARE(plan.unresolved(choicesOf(choice)), unresolved);

        const syncing::Result r = syncing::merge(f.path(), choicesOf(choice));
        // An empty expected list marks the rows where the merge must refuse. The archive is then
        // compared byte for byte, and the other computer's copy must still be in the folder so
        // that the merge can be repeated with a choice.
        if (merged.isEmpty()) {
            QVERIFY(!r.ok);
            QCOMPARE(r.error, syncing::unresolvedText(unresolved));
            QCOMPARE(f.read("Bollette.pro"), before);
            QVERIFY(conflictCopies(f).contains(kOther));
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(labelsOf(f.read("Bollette.pro")), merged);
        verifyPhotos(f, merged);
        QCOMPARE(conflictCopies(f), QStringList{});
        // The conflict copies and both sides' backups are kept, the backups whole.
        QVERIFY(QFileInfo::exists(r.movedTo + kOther) || theirs == mine);
        QVERIFY(QFileInfo(r.backupMine).size() > 0 && QFileInfo(r.backupTheirs).size() > 0);
        // The merged archive is the base now: nothing more to merge, and a change on one side
        // only next time is taken without a question.
        const auto b = syncing::loadBase(f.path());
        QVERIFY(b);
        QCOMPARE(b->count(), qint64(merged.size()));
        QVERIFY(syncing::plan(f.path()).nothingToDo());
        // The working entries of a merge start with a dot, so QDir::Hidden is needed: without it a
        // leftover would not be listed and the check would pass regardless.
        QCOMPARE(QDir(f.path()).entryList({".cartuvia-unione-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }

    // Both computers attached a different document of the same name to their new cards: both
    // documents stay, and the other computer's card names its own.
    void documentsInConflict() {
        TempProgramFolder f;
        const QStringList base{"A"};
        // The part after "@" is the document the card names. Both new cards stand at position 2
        // and name the same file, so after the merge the name alone could not tell the two
        // documents apart.
        layOut(f, &base, {"A", "D@fattura.pdf"}, {"A", "E@fattura.pdf"});
        QDir(f.path()).mkdir("Documenti_Allegati");
        f.write("Documenti_Allegati/fattura.pdf", "di questo computer");
        f.write("Documenti_Allegati/fattura.sync-conflict-20261219-101112-ABCDEF1.pdf",
                "dell'altro computer");
        const syncing::Result r = syncing::merge(f.path(), {});
        QVERIFY2(r.ok, qPrintable(r.error));
        // E moves to position 3 and its document field is rewritten to the name its file receives,
        // while D goes on naming the untouched fattura.pdf.
        QCOMPARE(labelsOf(f.read("Bollette.pro")),
                 (QStringList{"A", "D@fattura.pdf", "E@fattura (altra copia 2).pdf"}));
        QCOMPARE(f.read("Documenti_Allegati/fattura.pdf"), QByteArray("di questo computer"));
        QCOMPARE(f.read("Documenti_Allegati/fattura (altra copia 2).pdf"),
                 QByteArray("dell'altro computer"));
        QCOMPARE(conflictCopies(f), QStringList{});
    }

    // The same cards, one photo taken again on each computer: the photo is the question.
    void photoOnly() {
        for (const QString &choice :
             {QStringLiteral(""), QStringLiteral("mia"), QStringLiteral("altra")}) {
            TempProgramFolder f;
            const QStringList abc{"A", "B", "C"};
            // Base and both sides hold the same cards, so the archives raise no question, and the
            // one item of the plan comes from the photo copy written next.
            layOut(f, &abc, abc, abc);
            f.write("2.sync-conflict-20261219-101112-ABCDEF1.jpg", "foto nuova di B");
            const syncing::Plan plan = syncing::plan(f.path());
            QCOMPARE(plan.items.size(), 1);
            QCOMPARE(plan.items[0].differing, QList<int>{syncing::kPhotoField});
            const syncing::Result r = syncing::merge(f.path(), choicesOf(choice));
            // The empty choice must make the merge refuse. In that round 2.jpg keeps its old
            // picture and the conflict copy stays, so the checks below use r.ok to tell the rounds
            // apart.
            QCOMPARE(r.ok, !choice.isEmpty());
            QCOMPARE(f.read("2.jpg"),
                     choice == "altra" ? QByteArray("foto nuova di B") : photo("B"));
            QCOMPARE(conflictCopies(f).isEmpty(), r.ok);
            QCOMPARE(labelsOf(f.read("Bollette.pro")), abc);
        }
    }

    // Both computers added a card at one position and only one photo of that number reached
    // the folder: it goes with the card of the computer that wrote it, never with both,
    // whichever computer's archive kept the name. Nothing noted: it stays with both.
    void photoOfOneComputerOnly_data() {
        QTest::addColumn<QString>("noted");      // the card this computer noted at 4, "" none
        QTest::addColumn<bool>("withPhoto");     // and whether it noted the photo as written
        QTest::addColumn<QString>("photoOf");    // whose picture 4.jpg is
        QTest::addColumn<QStringList>("photos"); // the merged folder's 4.jpg and 5.jpg ("" none)
        // The archive under the name holds D at 4, the other copy E (which becomes 5).
        QTest::newRow("this computer's card and photo kept the name")
            << "D" << true << "D" << QStringList{"D", ""};
        QTest::newRow("this computer's card kept the name, the photo is the other's")
            << "D" << false << "E" << QStringList{"", "E"};
        // The noted card is E, which was not the one to keep the archive's name, and the photo was
        // noted with it. The picture therefore follows E from position 4 to 5, and D at 4 is left
        // without one.
        QTest::newRow("the other's card kept the name, this one's photo")
            << "E" << true << "E" << QStringList{"", "E"};
        // This computer wrote E but noted no photo for it, so 4.jpg must come from the computer
        // that wrote D. It stays at 4.
        QTest::newRow("the other's card and photo kept the name")
            << "E" << false << "D" << QStringList{"D", ""};
        QTest::newRow("a photo noted with other bytes is not this one")
            << "D" << true << "E" << QStringList{"", "E"};
        QTest::newRow("nothing noted") << "" << false << "E" << QStringList{"E", "E"};
    }
    void photoOfOneComputerOnly() {
        QFETCH(QString, noted);
        QFETCH(bool, withPhoto);
        QFETCH(QString, photoOf);
        QFETCH(QStringList, photos);
        TempProgramFolder f;
        const QStringList abc{"A", "B", "C"};
        layOut(f, &abc, {"A", "B", "C", "D"}, {"A", "B", "C", "E"});
        // With the other side's copy of photo 4 gone, one picture is left for two cards that both
        // stood at 4.
        QVERIFY(QFile::remove(f.file("4.sync-conflict-20261219-101112-ABCDEF1.jpg")));
        if (!noted.isEmpty()) {
            // The note is taken when the card is written, with the photo as it was then.
            f.write("4.jpg", photo(noted));
            char record[kRecordSize];
            card(noted).encode(record);
            syncing::noteWrittenHere(f.path(), 4, record, withPhoto);
        }
        // Written after the note, so the bytes on disk may differ from the noted ones. With D
        // noted and E's picture here, the noted photo is no longer the one in the folder, and the
        // picture goes to the other computer's card.
        f.write("4.jpg", photo(photoOf));

        const syncing::Result r = syncing::merge(f.path(), {});
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "B", "C", "D", "E"}));
        for (int k : {4, 5}) {
            const QString name = QString::number(k) + ".jpg";
            // The list starts at photo 4, so index 0 is 4.jpg and index 1 is 5.jpg. An empty entry
            // means that the file must not exist, not that it is empty.
            const QString whose = photos[k - 4];
            QCOMPARE(QFileInfo::exists(f.file(name)), !whose.isEmpty());
            if (!whose.isEmpty())
                QCOMPARE(f.read(name), photo(whose));
        }
        // The merged folder is the new common ground: the notes start afresh.
        QVERIFY(syncing::writtenHere(f.path()).isEmpty());
    }

    // Two passwords: this computer's stays unless the other is chosen; neither is lost.
    void storeInConflict() {
        for (const bool theirs : {false, true}) {
            TempProgramFolder f;
            const QStringList abc{"A", "B", "C"};
            layOut(f, &abc, abc, abc);
            f.write("unins000.dll", "[Accesso]\nValore=AAAA\n");
            f.write("unins000 (conflicted copy 2026-12-19 101112).dll", "[Accesso]\nValore=BBBB\n");
            syncing::Choices c;
            c.store = theirs ? syncing::Pick::Theirs : syncing::Pick::Mine;
            QVERIFY(syncing::plan(f.path()).storeConflict);
            const syncing::Result r = syncing::merge(f.path(), c);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(f.read("unins000.dll"),
                     QByteArray(theirs ? "[Accesso]\nValore=BBBB\n" : "[Accesso]\nValore=AAAA\n"));
            // The other computer's store is looked for among the moved copies in both rounds, even
            // when it was chosen and its content already stands in unins000.dll. movedTo is joined
            // directly to the file name, so it has to end with a separator.
            QFile kept(r.movedTo + "unins000 (conflicted copy 2026-12-19 101112).dll");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("[Accesso]\nValore=BBBB\n"));
            QCOMPARE(conflictCopies(f), QStringList{});
        }
    }

    // Salva waits while conflict copies are in the folder.
    void saveWaitsForMerge() {
        TempProgramFolder f;
        QVERIFY(syncing::saveBlocked(f.path()).isEmpty());
        // saveBlocked answers with the text to show, and an empty text means that saving may go
        // on. One conflict copy of the archive is enough to block it.
        f.write(kOther, records({"A"}));
        QVERIFY(syncing::saveBlocked(f.path()).startsWith("Attenzione: nella cartella"));
    }

    // The command line: the same merge, with the choice on the command line.
    void commandLine() {
        TempProgramFolder f;
        const QStringList base{"A", "B", "C"};
        layOut(f, &base, {"A", "B~m", "C", "D"}, {"A", "B~t", "C~t", "E"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // layOut wrote the base under this location from the test process. A command that looked
        // elsewhere would find no base, and C~t would become a second question instead of being
        // taken.
        env.insert("XDG_DATA_HOME", m_data.path());
        const QStringList folder{"--folder", f.path()};
        const QByteArray before = f.read("Bollette.pro");

        CliRun r = runCli(folder + QStringList{"merge"}, env);
        // Status 1 stands for a merge that waits for a choice; a wrong argument, further down,
        // gives 2. The report still lists what would be taken and added, although nothing is
        // written.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("cartuvia-cli merge: 1 scheda cambiata su entrambi i "
                                       "computer: scegliere nella finestra o con --tieni\n"));
        QVERIFY2(r.out.contains(
                     "cambiata su entrambi i computer: scheda 2, campi diversi: Note, Foto\n"),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("cambiata sull'altro computer: scheda 3 (presa)\n"));
        QVERIFY(r.out.contains("aggiunta sull'altro computer: scheda 4 dell'altra copia, diventa "
                               "la scheda 5\n"));
        QCOMPARE(f.read("Bollette.pro"), before);

        // "2=altra" answers for card 2 alone, which is the one open question here, so none is left
        // unresolved. "unita" stays false because a dry run writes nothing.
        r = runCli(folder + QStringList{"merge", "--dry-run", "--json", "--tieni", "2=altra"}, env);
        QCOMPARE(r.status, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("irrisolte").toInt(), 0);
        QCOMPARE(o.value("unita").toBool(), false);
        QCOMPARE(o.value("voci").toArray().size(), 4);
        QCOMPARE(f.read("Bollette.pro"), before);

        r = runCli(folder + QStringList{"merge", "--tieni", "sua"}, env);
        QCOMPARE(r.status, 2);

        r = runCli(folder + QStringList{"merge", "--tieni", "mia"}, env);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("unite: 5 schede nell'archivio\n"), qPrintable(r.out + r.err));
        // "mia" decides just the cards changed on both sides. C was rewritten by the other
        // computer alone, so C~t is taken in spite of it.
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "B~m", "C~t", "D", "E"}));
        r = runCli(folder + QStringList{"merge"}, env);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("nessuna copia in conflitto da unire\n"));
    }

    // A possible repeat is left out on the command line as in the window, and the cards after
    // it are numbered as they will stand; a number that names no possible repeat is refused.
    void nearRepeatLeftOutOnTheCommandLine() {
        TempProgramFolder f;
        const QStringList base{"A"};
        layOut(f, &base, {"A"}, {"A", "A~2", "E"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_data.path());
        const QStringList folder{"--folder", f.path()};
        const QByteArray before = f.read("Bollette.pro");

        CliRun r = runCli(folder + QStringList{"merge", "--dry-run"}, env);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("la scheda 2 dell'altra copia (diventa la 2) ha conto, importo, "
                                "intestatario e scadenza della scheda 1; tenuta "
                                "(--non-aggiungere 2 per lasciarla fuori)\n"),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("scheda 3 dell'altra copia, diventa la scheda 3\n"));

        // Card 3 of the other copy is E, an ordinary addition, card 1 is the A both sides share,
        // and "due" is not a number. Each must be refused before anything is written.
        for (const char *wrong : {"3", "1", "due"}) {
            r = runCli(folder + QStringList{"merge", "--non-aggiungere", wrong}, env);
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.contains("non è una scheda dell'altra copia segnalata come possibile "
                                    "doppione"),
                     qPrintable(r.err));
            QCOMPARE(f.read("Bollette.pro"), before);
        }

        r = runCli(folder + QStringList{"merge", "--dry-run", "--json", "--non-aggiungere", "2"},
                   env);
        QCOMPARE(r.status, 0);
        const QJsonArray items =
            QJsonDocument::fromJson(r.out.toUtf8()).object().value("voci").toArray();
        QCOMPARE(items.size(), 2);
        // The card left out has no position in the merged archive, so its entry must lack "dopo"
        // altogether. The other entry is E, which stood at 3 and now becomes 2 because the place
        // before it is not filled.
        for (const QJsonValue &v : items) {
            const QJsonObject i = v.toObject();
            if (i.value("azione") == "possibile-doppione") {
                QCOMPARE(i.value("non_aggiunta").toBool(), true);
                QVERIFY(!i.contains("dopo"));
            } else {
                QCOMPARE(i.value("dopo").toInt(), 2);
            }
        }

        r = runCli(folder + QStringList{"merge", "--non-aggiungere", "2"}, env);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("scheda 3 dell'altra copia, diventa la scheda 2\n"),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("della scheda 1; non aggiunta\n"));
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "E"}));
        // E's picture has to move from number 3 to number 2 along with its card.
        verifyPhotos(f, {"A", "E"});
    }

    // The written journal is the dividing line. A merge killed before it is undone at the next
    // start; one killed after it is carried through to the end, even if the archive has not been
    // replaced yet.
    void killed_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("merged");
        QTest::newRow("after the backups") << "copie-scritte" << false;
        QTest::newRow("prepared") << "preparato" << false;
        QTest::newRow("journal written") << "piano-scritto" << true;
        QTest::newRow("archive in place") << "archivio-al-suo-posto" << true;
        QTest::newRow("conflict copies moved") << "copie-spostate" << true;
    }
    void killed() {
        QFETCH(QString, step);
        QFETCH(bool, merged);
        TempProgramFolder f;
        // No card is rewritten on both sides, so the merge runs without choices: B~m comes from
        // here, C~t from there, D stays at 4, and E and F move to 5 and 6.
        const QStringList base{"A", "B", "C"}, mine{"A", "B~m", "C", "D"},
            theirs{"A", "B", "C~t", "E", "F"}, result{"A", "B~m", "C~t", "D", "E", "F"};
        layOut(f, &base, mine, theirs);
        const QByteArray before = f.read("Bollette.pro");
        const QStringList copiesBefore = conflictCopies(f);

        // The merge runs in a child process so that it can be killed for real, without destructors
        // or any other cleanup, while the test survives to examine the same folder.
        const pid_t child = ::fork();
        if (child == 0) {
            // The hook is set in the child alone. The parent calls finishInterrupted and merge
            // later on and must not be killed at the same step.
            syncing::setStepHook([&](const char *at) {
                if (step == QLatin1String(at))
                    ::kill(::getpid(), SIGKILL);
            });
            syncing::merge(f.path(), {});
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // What the next start finds.
        syncing::finishInterrupted(f.path());
        if (merged) {
            QCOMPARE(labelsOf(f.read("Bollette.pro")), result);
            verifyPhotos(f, result);
            QCOMPARE(conflictCopies(f), QStringList{});
        } else {
            QCOMPARE(f.read("Bollette.pro"), before);
            QCOMPARE(conflictCopies(f), copiesBefore);
            // Photos are numbered from 1 and the list from 0, hence k - 1. This computer's four
            // pictures must be back under their own numbers, not half renumbered.
            for (qsizetype k = 1; k <= mine.size(); ++k)
                QCOMPARE(f.read(QString::number(k) + QStringLiteral(".jpg")), photo(mine[k - 1]));
            // ... and the merge done again gives the merged folder.
            const syncing::Result r = syncing::merge(f.path(), {});
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(labelsOf(f.read("Bollette.pro")), result);
            verifyPhotos(f, result);
        }
        QCOMPARE(QDir(f.path()).entryList({".cartuvia-unione-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }
};

// This main creates a QCoreApplication, so the test needs no display. The class is declared in a
// .cpp file, which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
