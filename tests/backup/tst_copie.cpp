// The backups window as a person uses it: buttons clicked where they are on the window, the
// list read as shown, restores confirmed and cancelled; and the automatic copy at closing.
#include "Click.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "backup/Backup.h"
#include "backup/Changes.h"
#include "backup/TfrmCopie.h"
#include "ui/CardEditor.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// Writes the cards, a photo for each and one attachment. Photo i is 2000 + i bytes of the letter
// 'a' + i, so 1.jpg is 2001 times 'b' and 2.jpg is 2002 times 'c'; verifyMarksTheList looks for
// the first run inside a ZIP and restoreIntoANewFolder compares the second, so a change here must
// be carried there. Names are joined to folder as they are, so it has to end with a slash.
void fill(const QString &folder, int cards) {
    QList<TScheda> list;
    for (int i = 1; i <= cards; ++i) {
        list << sampleCard(i);
        writeFile(folder + QStringLiteral("%1.jpg").arg(i), QByteArray(2000 + i, char('a' + i)));
    }
    writeCards(folder, list);
    writeFile(folder + QStringLiteral("Documenti_Allegati/ricevuta.pdf"), "%PDF-1.4 ricevuta");
}

// Column 5 holds the file name without its folder, which is why callers pass
// QFileInfo::fileName(). The pointer lasts until the list is filled again, as it is after each
// job, so the tests look a row up anew instead of keeping it.
QTreeWidgetItem *rowNamed(QTreeWidget *list, const QString &name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(5) == name)
            return list->topLevelItem(i);
    return nullptr;
}

bool pick(QTreeWidget *list, const QString &name) {
    QTreeWidgetItem *item = rowNamed(list, name);
    if (!item)
        return false;
    // visualItemRect answers in viewport coordinates, and for a row scrolled out of sight they
    // fall outside the visible part, where a click would miss. Hence the scroll first and the
    // viewport, not the list, as the thing clicked.
    list->scrollToItem(item);
    return clickOn(list->viewport(), list->visualItemRect(item).center());
}

} // namespace

class TestCopie : public QObject {
    Q_OBJECT

    // The editor as the backups window sees it: it counts the times it was asked to leave.
    struct Editor : CardEditor {
        // Raised by leave(); restore() expects 1 after a confirmed restore and 0 after a cancelled
        // one.
        int left = 0;
        void showCard(const TScheda &, qint64) override {}
        void startNewCard(const TScheda &) override {}
        void startCardToComplete(const TScheda &, Field) override {}
        void leave() override { ++left; }
    };

    // Clicks a button of the window and waits for the work it starts to end.
    static bool clickAndWait(TfrmCopie &w, QPushButton *button) {
        // The spy has to exist before the click: a short job may end while the click is still
        // being handled, and its signal would then be missed.
        QSignalSpy done(&w, &TfrmCopie::workDone);
        if (!clickOn(button))
            return false;
        if (!w.busy() && done.isEmpty())
            return false; // nothing started (a cancelled dialog or question)
        // wait() returns for a signal that arrives from now on, so one already received is looked
        // for first; otherwise a finished job would cost the whole 60 seconds and count as a
        // failure.
        return !done.isEmpty() || done.wait(60000);
    }

private slots:
    // The note of changes belongs to the process, not to a window or folder, and
    // automaticFailureIsTold ends with it set. Without this it would reach the next test.
    void cleanup() { backup::forgetChanges(); }

    void listsHandMadeAndAutomatic() {
        TempProgramFolder folder;
        fill(folder.path(), 3);
        const backup::Created byHand = backup::create(folder.path());
        QVERIFY(byHand.ok);
        // writeCards adds to the cards already stored: three from fill and this one make the 4
        // that the automatic copy's row must show, while the copy made by hand stays at 3.
        writeCards(folder.path(), {sampleCard(4)});
        const backup::Created automatic =
            backup::createAutomatic(folder.path(), QDateTime::currentDateTime().addDays(-1));
        QVERIFY(automatic.ok);

        TfrmCopie w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.lstCopie->topLevelItemCount(), 2);
        // Rows are found by name, not by position, so the order in which the window sorts the
        // copies does not matter here.
        const QTreeWidgetItem *hand = rowNamed(w.lstCopie, QFileInfo(byHand.file).fileName());
        const QTreeWidgetItem *autoRow = rowNamed(w.lstCopie, QFileInfo(automatic.file).fileName());
        QVERIFY(hand && autoRow);
        QCOMPARE(hand->text(1), QStringLiteral("A mano"));
        QCOMPARE(hand->text(2), QStringLiteral("3"));
        QCOMPARE(hand->text(4), QStringLiteral("Non ancora"));
        QCOMPARE(autoRow->text(1), QStringLiteral("Automatica"));
        QCOMPARE(autoRow->text(2), QStringLiteral("4"));
        // The size depends on how the ZIP comes out, so the unit alone is checked.
        QVERIFY(autoRow->text(3).endsWith(QLatin1String(" KB")));
        // Every control is named for a screen reader and reached from the keyboard.
        for (QPushButton *b : {w.btnCrea, w.btnSalvaSu, w.btnVerifica, w.btnRipristina,
                               w.btnRipristinaIn, w.btnChiudi}) {
            QVERIFY(!b->accessibleName().isEmpty());
            // The policy is a set of flags; testing the one bit accepts StrongFocus too, which
            // joins Tab and click.
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
        }
        QVERIFY(!w.lstCopie->accessibleName().isEmpty());
    }

    void createNowAndSaveElsewhere() {
        TempProgramFolder folder;
        fill(folder.path(), 2);
        // While this object lives it answers the message boxes and file dialogs and keeps what
        // they were asked. A real one would stop the test until somebody closed it.
        SeamDoubles seams;
        TfrmCopie w;
        w.show();
        // No copy exists yet, so the window shows its empty-list label and has nothing chosen for
        // Verifica to work on.
        QVERIFY(w.lblVuoto->isVisible());
        QVERIFY(!w.btnVerifica->isEnabled());

        QVERIFY(clickAndWait(w, w.btnCrea));
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QCOMPARE(w.lstCopie->topLevelItemCount(), 1);
        // The name carries the time of the copy, so it is taken from the window's own list instead
        // of being worked out here.
        const QString first = w.shown().first().name;
        // The message goes on after the number of cards, so its beginning is compared.
        QVERIFY2(seams.lastMessage().startsWith(
                     QStringLiteral("Copia di sicurezza creata: %1, 2 schede").arg(first)),
                 qPrintable(seams.lastMessage()));
        QVERIFY(!w.barProgresso->isVisible());
        // A new copy while an older one is chosen: the new one is chosen after, so Verifica
        // checks it and its message names it.
        const QString older =
            backup::backupFolder(folder.path()) + QStringLiteral("Cartuvia-2020-01-01-120000.zip");
        QVERIFY(QFile::rename(w.shown().first().file, older));
        // The file was renamed behind the window's back. FormShow reads the folder again; without
        // it the list would still hold the former name and pick() would find no row.
        w.FormShow();
        QVERIFY(pick(w.lstCopie, QFileInfo(older).fileName()));
        writeCards(folder.path(), {sampleCard(3)});
        QVERIFY(clickAndWait(w, w.btnCrea));
        QCOMPARE(w.lstCopie->topLevelItemCount(), 2);
        QTreeWidgetItem *chosen = w.lstCopie->currentItem();
        // Being current and being selected are two separate states of a Qt item view, and the new
        // copy needs both.
        QVERIFY(chosen && chosen->isSelected());
        QVERIFY(chosen->text(5) != QFileInfo(older).fileName());
        // Two cards from fill and the one just added. The older copy holds 2, so this also shows
        // which row is chosen.
        QCOMPARE(chosen->text(2), QStringLiteral("3"));
        const QString newest = chosen->text(5); // the list is made again after each job
        QVERIFY(clickAndWait(w, w.btnVerifica));
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("La copia %1 è integra: 3 schede, ogni file corrisponde al suo "
                                "MANIFEST.")
                     .arg(newest));

        // Onto another drive: the dialog's answer is where it goes; cancelling writes nothing.
        QTemporaryDir stick;
        seams.fileDialogAnswers << QString();
        // A cancelled dialog starts no job, so clickAndWait gives false at once instead of waiting
        // for a signal.
        QVERIFY(!clickAndWait(w, w.btnSalvaSu));
        QVERIFY(QDir(stick.path()).isEmpty());
        // The answer has no extension, and the file looked for below is chiavetta.zip: the ending
        // is added on the way.
        seams.fileDialogAnswers << stick.path() + QStringLiteral("/chiavetta");
        QVERIFY(clickAndWait(w, w.btnSalvaSu));
        QVERIFY(seams.fileDialogRequests.last().save);
        QCOMPARE(backup::verify(stick.path() + QStringLiteral("/chiavetta.zip")).status,
                 backup::Verification::Status::Whole);
        QCOMPARE(w.lstCopie->topLevelItemCount(), 2); // the list shows the Backup folder only
    }

    void verifyMarksTheList() {
        TempProgramFolder folder;
        fill(folder.path(), 2);
        const backup::Created good = backup::create(folder.path());
        QVERIFY(good.ok);
        // A second copy, damaged in a photo.
        const QString bad =
            backup::backupFolder(folder.path()) + QStringLiteral("Cartuvia-2020-01-01-120000.zip");
        QVERIFY(QFile::copy(good.file, bad));
        QByteArray bytes = readFile(bad);
        // The photo sits in the ZIP uncompressed, so its run of 2001 equal bytes can be found as
        // it is. The search must be made in a copy of good.file, before anything is altered.
        const qsizetype at = bytes.indexOf(QByteArray(2001, 'b'));
        QVERIFY(at > 0);
        // Offset 500 is well inside the 2001 bytes of the photo. The ZIP's own headers stay
        // intact, so the copy still opens and the damage shows as a checksum that does not match.
        bytes[at + 500] = 'x';
        writeFile(bad, bytes);

        SeamDoubles seams;
        TfrmCopie w;
        w.show();
        QVERIFY(pick(w.lstCopie, QFileInfo(bad).fileName()));
        QVERIFY(clickAndWait(w, w.btnVerifica));
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QVERIFY2(seams.lastMessage().contains(QStringLiteral("1.jpg: dati danneggiati")),
                 qPrintable(seams.lastMessage()));
        // In the user's words, naming the copy: libzip's own reason is English ("CRC error").
        QVERIFY2(seams.lastMessage().contains(QStringLiteral("codice di controllo (CRC)")) &&
                     !seams.lastMessage().contains(QStringLiteral("CRC error")) &&
                     seams.lastMessage().contains(QFileInfo(bad).fileName()),
                 qPrintable(seams.lastMessage()));
        // The row is looked up again because the job has filled the list anew; an item taken
        // before the click would be gone.
        QCOMPARE(rowNamed(w.lstCopie, QFileInfo(bad).fileName())->text(4),
                 QStringLiteral("No, danneggiata"));

        // The damaged copy was verified first; the good one must then get its own verdict, not
        // inherit the other's.
        QVERIFY(pick(w.lstCopie, QFileInfo(good.file).fileName()));
        QVERIFY(clickAndWait(w, w.btnVerifica));
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QCOMPARE(rowNamed(w.lstCopie, QFileInfo(good.file).fileName())->text(4),
                 QStringLiteral("Sì, integra"));
        // Remembered for the next opening.
        TfrmCopie again;
        again.show();
        QCOMPARE(rowNamed(again.lstCopie, QFileInfo(good.file).fileName())->text(4),
                 QStringLiteral("Sì, integra"));
    }

    void restore_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    // The copy holds 2 cards and their photos; the folder then gains a third card and 3.jpg. A
    // confirmed restore must bring back 2 records, take 3.jpg away and leave both former files in
    // the folder set aside. A cancelled one must change nothing.
    void restore() {
        QFETCH(bool, confirmed);
        Editor editor;
        cardeditor::setCurrent(&editor);
        // A failed check returns from the test at once, and the registered pointer would then
        // outlive the local editor. The guard is declared after editor, so it runs before editor
        // is destroyed.
        const auto forget = qScopeGuard([] { cardeditor::setCurrent(nullptr); });
        TempProgramFolder folder;
        fill(folder.path(), 2);
        const backup::Created made = backup::create(folder.path());
        QVERIFY(made.ok);
        writeCards(folder.path(), {sampleCard(3)});
        writeFile(folder.path() + QStringLiteral("3.jpg"), "terza");
        // Read after the third card was added: these bytes must still be in place after a cancel,
        // or be found in the folder set aside after a restore.
        const QByteArray archiveNow = readFile(folder.file(QStringLiteral("Bollette.pro")));

        SeamDoubles seams;
        seams.confirmAnswers << confirmed;
        TfrmCopie w;
        w.show();
        QVERIFY(pick(w.lstCopie, QFileInfo(made.file).fileName()));
        // Answering No starts no job, so the result of clickAndWait must equal the answer given.
        QCOMPARE(clickAndWait(w, w.btnRipristina), confirmed);
        const QString question = seams.messages.first().text;
        QCOMPARE(seams.messages.first().kind, seams::MessageKind::Confirmation);
        // The 2 is the number of cards in the copy, not the folder's present 3. folder.path() ends
        // with a slash, so Backup follows it directly.
        QVERIFY2(question.contains(QStringLiteral("(2 schede)")) &&
                     question.contains(QStringLiteral("saranno sostituiti")) &&
                     question.contains(QDir::toNativeSeparators(folder.path()) +
                                       QStringLiteral("Backup/prima-del-ripristino-")),
                 qPrintable(question));
        QVERIFY2(question.contains(QFileInfo(made.file).fileName()), qPrintable(question));
        // The editor lets go of its card before the archive changes, and only then.
        QCOMPARE(editor.left, confirmed ? 1 : 0);
        if (!confirmed) {
            // The question itself is the one message; a cancel is not followed by another.
            QCOMPARE(seams.messages.size(), 1);
            QCOMPARE(readFile(folder.file(QStringLiteral("Bollette.pro"))), archiveNow);
            QVERIFY(QFile::exists(folder.file(QStringLiteral("3.jpg"))));
            return;
        }
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QVERIFY2(
            seams.lastMessage().startsWith(
                QStringLiteral("Copia %1 ripristinata in %2: 2 schede.")
                    .arg(QFileInfo(made.file).fileName(), QDir::toNativeSeparators(folder.path()))),
            qPrintable(seams.lastMessage()));
        QCOMPARE(readFile(folder.file(QStringLiteral("Bollette.pro"))).size(), 2 * kRecordSize);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("3.jpg"))));
        const QStringList aside =
            QDir(backup::backupFolder(folder.path()))
                .entryList({QStringLiteral("prima-del-ripristino-*")}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        QVERIFY(seams.lastMessage().contains(aside.first()));
        const QString moved = backup::backupFolder(folder.path()) + aside.first() + u'/';
        QCOMPARE(readFile(moved + QStringLiteral("Bollette.pro")), archiveNow);
        QCOMPARE(readFile(moved + QStringLiteral("3.jpg")), QByteArray("terza"));
    }

    // "Ripristina in..." puts the copy into a new folder chosen with a folder dialog and leaves
    // the current data as they are.
    void restoreIntoANewFolder() {
        TempProgramFolder folder;
        fill(folder.path(), 2);
        const backup::Created made = backup::create(folder.path());
        QVERIFY(made.ok);
        writeCards(folder.path(), {sampleCard(3)});
        const QByteArray archiveNow = readFile(folder.file(QStringLiteral("Bollette.pro")));
        QTemporaryDir elsewhere;
        // The parent exists but this folder does not, so the restore has to create it.
        const QString into = elsewhere.path() + QStringLiteral("/ripristinata");
        Editor editor;
        cardeditor::setCurrent(&editor);
        const auto forget = qScopeGuard([] { cardeditor::setCurrent(nullptr); });

        SeamDoubles seams;
        seams.fileDialogAnswers << into;
        TfrmCopie w;
        w.show();
        QVERIFY(pick(w.lstCopie, QFileInfo(made.file).fileName()));
        QVERIFY(clickAndWait(w, w.btnRipristinaIn));
        QVERIFY(seams.fileDialogRequests.last().folders);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        // Compared whole, unlike in restore(): nothing was moved aside here, so the message has no
        // further part.
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("Copia %1 ripristinata in %2: 2 schede.")
                     .arg(QFileInfo(made.file).fileName(), QDir::toNativeSeparators(into)));
        QCOMPARE(readFile(into + QStringLiteral("/Bollette.pro")).size(), 2 * kRecordSize);
        QCOMPARE(readFile(into + QStringLiteral("/2.jpg")), QByteArray(2002, 'c'));
        QCOMPARE(readFile(folder.file(QStringLiteral("Bollette.pro"))), archiveNow);
        QCOMPARE(editor.left, 0);
        // A folder that holds an archive is refused, and the message says which copy.
        seams.fileDialogAnswers << folder.path();
        // This still gives true, because the refusal comes from the job itself: it starts, ends
        // with workDone and reports an Error. A cancelled dialog would have given false.
        QVERIFY(clickAndWait(w, w.btnRipristinaIn));
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QVERIFY2(seams.lastMessage().contains(QFileInfo(made.file).fileName()),
                 qPrintable(seams.lastMessage()));
        QCOMPARE(readFile(folder.file(QStringLiteral("Bollette.pro"))), archiveNow);
    }

    // The replace question says No when Enter alone answers it.
    void replaceQuestionDefaultsToNo() {
        // No SeamDoubles in this test: the real QMessageBox has to open, since its default button
        // is what is being checked.
        TempProgramFolder folder;
        fill(folder.path(), 2);
        const backup::Created made = backup::create(folder.path());
        QVERIFY(made.ok);
        writeCards(folder.path(), {sampleCard(3)});
        TfrmCopie w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(pick(w.lstCopie, QFileInfo(made.file).fileName()));
        QString defaultText;
        // Set before the click, because a modal question can hold clickOn until it is answered,
        // and code after the click could then not press the key.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box && box->defaultButton());
            defaultText = box->defaultButton()->text();
            // The button is identified by its role, as its text may be translated.
            QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::No);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        });
        QVERIFY(clickOn(w.btnRipristina));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!defaultText.isEmpty());
        QVERIFY(!w.busy());
        // Two cards from fill plus one added: a restore would have left 2 records.
        QCOMPARE(readFile(folder.file(QStringLiteral("Bollette.pro"))).size(), 3 * kRecordSize);
    }

    void automaticAtClose_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a card saved") << true;
    }
    void automaticAtClose() {
        QFETCH(bool, changed);
        TempProgramFolder folder;
        fill(folder.path(), 2);
        // Called after fill, so that noteChange below alone decides whether a copy is due.
        backup::forgetChanges();
        if (changed)
            backup::noteChange();
        SeamDoubles seams;
        TfrmCopie::backupAtClose();
        const QStringList made =
            QDir(backup::backupFolder(folder.path())).entryList({QStringLiteral("*.zip")});
        // Listing a Backup folder that does not exist gives an empty list, so the unchanged case
        // needs no special handling.
        QCOMPARE(made, changed ? QStringList{backup::automaticName(QDate::currentDate())}
                               : QStringList());
        // A copy that succeeds says nothing at closing, and it clears the note, so a second
        // closing would not make another.
        QVERIFY(seams.messages.isEmpty());
        QVERIFY(!backup::changedSinceStart());
    }

    void automaticFailureIsTold() {
        TempProgramFolder folder;
        fill(folder.path(), 1);
        // A plain file with the folder's name makes the copy fail even when the tests run as root,
        // whom folder permissions would not stop.
        writeFile(folder.path() + QStringLiteral("Backup"), "a file where the folder goes");
        backup::noteChange();
        SeamDoubles seams;
        TfrmCopie::backupAtClose();
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QVERIFY(seams.lastMessage().startsWith(
            QStringLiteral("Attenzione: la copia di sicurezza automatica non è riuscita.")));
        // The file in the way must be left as it was, not cleared to make room for the folder.
        QCOMPARE(readFile(folder.path() + QStringLiteral("Backup")),
                 QByteArray("a file where the folder goes"));
        QVERIFY(backup::changedSinceStart()); // tried again at the next closing
    }
};

// The widgets need a QApplication, which this main creates. The .moc is included below because the
// class with Q_OBJECT is declared in a .cpp.
QTEST_MAIN(TestCopie)
#include "tst_copie.moc"
