// The conflict window as a person uses it, and the desktop program's watch of its folder:
// conflict copies appearing are noticed, Salva waits for the merge, and a card changed behind
// the program's back is never written over.
#include "Click.h"
#include "EditorFixture.h"
#include "SyncFixtures.h"
#include "TestSupport.h"

#include "app/TfrmPassword.h"
#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "sync/FolderWatch.h"
#include "sync/Merge.h"
#include "sync/TfrmConflitti.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace syncfixture;

class TestConflitti : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

    // A folder of three cards, in step on both computers, and the editor of a program that
    // watches it.
    static void openWatched(const TempProgramFolder &f, TfrmBolletta *&editor) {
        const QStringList abc{"A", "B", "C"};
        layOut(f, &abc, abc, abc);
        editor = showEditorForClicks();
        watchFolder(f.path());
    }

private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    // A card changed on both computers: the two versions side by side; "Unisci" waits until
    // every differing field has its side, then merges what was picked.
    void fieldByField() {
        TempProgramFolder f;
        SeamDoubles seams;
        const QStringList base{"A", "B", "C"};
        layOut(f, &base, {"A", "B~m", "C"}, {"A", "B~t", "C", "E"});
        TfrmConflitti w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.lstVoci->topLevelItemCount(), 2);
        QVERIFY(!w.btnUnisci->isEnabled());
        QCOMPARE(w.lblStato->text(),
                 QStringLiteral("Resta da decidere 1 scheda cambiata su entrambi i computer."));
        // Notes and photo differ: both versions are shown, nothing picked yet.
        QCOMPARE(w.grdCampi->rowCount(), 2);
        auto *theirsNote = w.findChild<QRadioButton *>(QStringLiteral("optAltra13"));
        auto *minePhoto = w.findChild<QRadioButton *>(QStringLiteral("optMia25"));
        QVERIFY(theirsNote && minePhoto);
        QCOMPARE(theirsNote->text(), QStringLiteral("B~t"));
        QVERIFY(!theirsNote->isChecked() && !minePhoto->isChecked());
        QVERIFY(clickOn(theirsNote, QPoint(8, theirsNote->height() / 2))); // on its circle
        QVERIFY(!w.btnUnisci->isEnabled());
        QVERIFY(clickOn(minePhoto, QPoint(8, minePhoto->height() / 2)));
        QVERIFY(theirsNote->isChecked());
        QVERIFY(minePhoto->isChecked());
        QVERIFY(w.btnUnisci->isEnabled());
        QVERIFY(clickOn(w.btnUnisci));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY2(seams.lastMessage().startsWith(QStringLiteral(
                     "Le copie in conflitto sono state unite: l'archivio ha ora 4 schede.")),
                 qPrintable(seams.lastMessage()));
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "B~t", "C", "E"}));
        QCOMPARE(f.read("2.jpg"), photo("B~m"));
        QCOMPARE(f.read("4.jpg"), photo("E"));
    }

    // "Tieni entrambe" from the keyboard: the other computer's card becomes a new one.
    void keepBothFromKeyboard() {
        TempProgramFolder f;
        SeamDoubles seams;
        const QStringList base{"A", "B"};
        layOut(f, &base, {"A", "B~m"}, {"A", "B~t"});
        TfrmConflitti w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.chkEntrambe->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(w.chkEntrambe->isChecked());
        QVERIFY(w.btnUnisci->isEnabled());
        while (QApplication::focusWidget() != w.btnUnisci)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "B~m", "B~t"}));
    }

    // A near repeat (the same bill by the duplicate rule) is kept unless the user says it is
    // the same bill; then only it is left out.
    void nearRepeatLeftOut() {
        TempProgramFolder f;
        SeamDoubles seams;
        const QStringList base{"A"};
        layOut(f, &base, {"A"}, {"A", "A~2", "C"});
        TfrmConflitti w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.btnUnisci->isEnabled());
        QTreeWidgetItem *row = w.lstVoci->topLevelItem(0);
        QVERIFY(row->text(1).startsWith(QStringLiteral("Possibile doppione della scheda 1")));
        QVERIFY(clickOn(w.lstVoci->viewport(), w.lstVoci->visualItemRect(row).center()));
        QVERIFY(w.chkDoppione->isVisible());
        QVERIFY(!w.chkDoppione->isChecked());
        QVERIFY(clickOn(w.chkDoppione, QPoint(8, w.chkDoppione->height() / 2)));
        QVERIFY(w.chkDoppione->isChecked());
        QVERIFY(clickOn(w.btnUnisci));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "C"}));
        QCOMPARE(f.read("2.jpg"), photo("C"));
    }

    // Conflict copies appearing while the program runs are noticed; until they are merged the
    // editor's Salva refuses with a clear message and writes nothing.
    void saveWaitsForMerge() {
        TempProgramFolder f;
        SeamDoubles seams;
        TfrmBolletta *editor = nullptr;
        openWatched(f, editor);
        QVERIFY(editor);
        QSignalSpy spy(syncing::FolderWatch::current(), &syncing::FolderWatch::conflictsChanged);
        f.write(kOther, records({"A", "B", "C", "D"}));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 5000);
        QCOMPARE(spy[0][0].toBool(), true);
        // The conflict window opens by itself over the editor.
        QTRY_VERIFY(seams.modalClasses.contains(QStringLiteral("TfrmConflitti")));

        fillEditor(editor, sampleCard(7));
        const QByteArray before = f.read("Bollette.pro");
        QVERIFY(clickOn(editor->btnSalva));
        QCOMPARE(seams.lastMessage(), syncing::saveBlocked(f.path()));
        QVERIFY(seams.lastMessage().startsWith(
            QStringLiteral("Attenzione: nella cartella del programma ci sono copie in conflitto")));
        QCOMPARE(f.read("Bollette.pro"), before);
        destroyWindowSet();
    }

    // The program's own saves are not another program's: a card saved twice in a row, before
    // the watch has looked at the folder again, is stored both times without a warning.
    void ownSavesInARow() {
        TempProgramFolder f;
        SeamDoubles seams;
        TfrmBolletta *editor = nullptr;
        openWatched(f, editor);
        QVERIFY(editor);
        editor->showCard(card("B"), 2);
        // The watch's first look at the folder is over: nothing reads the archive between the
        // two saves.
        QTRY_VERIFY(!syncing::FolderWatch::current()->isReading());
        for (const QString &note : {QStringLiteral("prima"), QStringLiteral("seconda")}) {
            editor->txtNote->setText(note);
            QVERIFY(clickOn(editor->btnSalva));
            QVERIFY2(!seams.lastMessage().startsWith(QStringLiteral("Attenzione")),
                     qPrintable(seams.lastMessage()));
            QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", note, "C"}));
        }
        destroyWindowSet();
    }

    // At the program's start the watch waits for the login window to be painted: it starts then
    // and notices conflict copies already there, with no editor ever opened.
    void startsOnceTheLoginIsShown() {
        TempProgramFolder f;
        SeamDoubles seams;
        const QStringList abc{"A", "B", "C"};
        layOut(f, &abc, abc, {"A", "B", "C", "D"});
        createWindowSet();
        watchFolderOnceShown(f.path());
        QVERIFY(!syncing::FolderWatch::current());
        windowSet().frmPassword->show();
        QTRY_VERIFY(syncing::FolderWatch::current());
        QTRY_VERIFY(syncing::FolderWatch::current()->hasConflicts());
        QVERIFY(!windowSet().frmBolletta.made());
        destroyWindowSet();
    }

    // The archive replaced behind the program's back (another file under the name) with card 2
    // changed: the editor that shows card 2 from the old file does not write it over the new
    // one, says so, and shows the card as it is now. Also for an editor made before the login
    // was painted, at the program's start: it starts the watch itself, whose first look is
    // over before the editor shows a card.
    void replacedArchive_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("watch running") << false;
        QTest::newRow("editor before the login's paint") << true;
    }
    void replacedArchive() {
        QFETCH(bool, atStart);
        TempProgramFolder f;
        SeamDoubles seams;
        TfrmBolletta *editor = nullptr;
        if (atStart) {
            const QStringList abc{"A", "B", "C"};
            layOut(f, &abc, abc, abc);
            createWindowSet();
            watchFolderOnceShown(f.path());
            editor = windowSet().frmBolletta;
            QVERIFY(syncing::FolderWatch::current());
            editor->setGeometry(0, 0, 1280, 1024);
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
        } else {
            openWatched(f, editor);
        }
        QVERIFY(editor);
        QSignalSpy spy(syncing::FolderWatch::current(), &syncing::FolderWatch::archiveChanged);
        editor->showCard(card("B"), 2);
        editor->txtNote->setText(QStringLiteral("B scritta qui"));

        f.write("nuovo.pro", records({"A", "B~altrove", "C"}));
        QVERIFY(::rename(QFile::encodeName(f.file("nuovo.pro")).constData(),
                         QFile::encodeName(f.file("Bollette.pro")).constData()) == 0);
        QVERIFY(clickOn(editor->btnSalva));
        QVERIFY2(seams.lastMessage().startsWith(
                     QStringLiteral("Attenzione: la scheda 2 è stata cambiata nell'archivio")),
                 qPrintable(seams.lastMessage()));
        QCOMPARE(labelsOf(f.read("Bollette.pro")), (QStringList{"A", "B~altrove", "C"}));
        // The archive is read again off the window's thread.
        QTRY_VERIFY(!spy.isEmpty());
        QCOMPARE(spy.last()[1].toBool(), true); // another file under the name
        QTRY_COMPARE(editor->txtNote->text(), QStringLiteral("B~altrove"));
        QCOMPARE(editor->lblPosizione->text(), QStringLiteral("2"));
        destroyWindowSet();
    }
};

QTEST_MAIN(TestConflitti)
#include "tst_conflitti.moc"
