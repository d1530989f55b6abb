// The bill editor on screen: its layout, showing a card, paging with the four arrows, and
// opening/closing the screen.
#include "Click.h"
#include "TestSupport.h"

#include "app/TfrmAvvio.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QDir>
#include <QImage>
#include <QTest>

namespace {
// Drives the bill editor through its own slots and widgets and compares what the controls show
// afterwards. A test that needs files first makes a temporary program folder, then the doubles
// that record messages, then writes cards there and pages through them. The position label links
// these steps: it is blank for a new card and holds the card number for a stored one. The window
// set is built anew for each test, so no card, text or focus carries over from the one before.
const QString kEmpty = QStringLiteral("L'archivio non contiene nessuna scheda.");
// The message is compared character by character, so the line breaks must stay as line feed
// followed by carriage return, the reverse of the usual Windows order.
const QString kAccess = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");

// RGB32 has no alpha channel, so saving as JPEG loses no transparency. The size given here is what
// later tells the photo apart from the 366x274 placeholder.
QImage solid(QColor c, QSize size = QSize(40, 30)) {
    QImage i(size, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// Mean colour is enough to tell the solid test photos apart after a JPEG round trip.
QColor centreColour(const QImage &i) {
    // Reads a single pixel at half the width and half the height: (400, 300) for an 800x600 photo.
    return i.pixelColor(i.width() / 2, i.height() / 2);
}
} // namespace

// Qt Test calls the private slots by name, and a slot ending in _data supplies the rows for its
// namesake. The editor pointer is borrowed from the window set and is valid only between init and
// cleanup.
class TestEditorNavigation : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

private slots:
    // Runs before each test and before each data row, so the pointer must be fetched again from
    // the set just created.
    void init() {
        createWindowSet();
        ed = windowSet().frmBolletta;
    }
    // Also runs when a failed check has returned early from a test. By then the test's local
    // folder and doubles are already gone, while the windows still exist.
    void cleanup() { destroyWindowSet(); }

    // Each row gives an object name, its rectangle relative to its parent, and the typing limit. A
    // limit of -1 means the limit is not checked.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("conto") << "txtConto" << QRect(420, 114, 266, 22) << 30;
        // The amount box limits typing itself (see the typing tests): its normalised text is longer.
        QTest::newRow("importo") << "txtImporto" << QRect(700, 114, 122, 22) << -1;
        // The full-width boxes end at 420 + 402 = 822, the same right edge as the amount box
        // above, 700 + 122. Paired boxes meet it too: 628 + 194 = 822.
        QTest::newRow("intestatario") << "txtIntestatario" << QRect(420, 170, 402, 22) << 120;
        QTest::newRow("causale") << "txtCausale" << QRect(420, 226, 402, 22) << 250;
        QTest::newRow("contratto") << "txtCodContratto" << QRect(420, 282, 194, 22) << 50;
        QTest::newRow("pod") << "txtCodPod" << QRect(628, 282, 194, 22) << 30;
        QTest::newRow("esecutore") << "txtEsecutore" << QRect(420, 338, 402, 22) << 120;
        QTest::newRow("cliente") << "txtCodCliente" << QRect(420, 394, 194, 22) << 30;
        QTest::newRow("migrazione") << "txtCodMigrazione" << QRect(628, 394, 194, 22) << 30;
        QTest::newRow("tipo") << "txtTipoBolletta" << QRect(32, 458, 374, 22) << 50;
        QTest::newRow("fattura") << "txtFattura" << QRect(420, 458, 194, 22) << 30;
        // Ten characters hold a date written as gg/mm/aaaa, separators included.
        QTest::newRow("datafat") << "txtDataFat" << QRect(628, 458, 194, 22) << 10;
        QTest::newRow("ufficio") << "txtUfficio" << QRect(32, 514, 374, 22) << 50;
        QTest::newRow("note") << "txtNote" << QRect(420, 514, 242, 22) << 250;
        QTest::newRow("datasca") << "txtDataSca" << QRect(44, 580, 150, 22) << 10;
        QTest::newRow("preavviso") << "txtPreavviso" << QRect(236, 580, 116, 22) << 3;
        QTest::newRow("datapag") << "txtDataPag" << QRect(384, 580, 150, 22) << 10;
        QTest::newRow("timbro") << "txtTimbro" << QRect(594, 580, 216, 22) << 50;
        QTest::newRow("foto") << "imgFoto" << QRect(28, 92, 366, 274) << -1;
        QTest::newRow("posizione") << "lblPosizione" << QRect(810, 34, 78, 24) << -1;
        QTest::newRow("primo") << "cmdPrimo" << QRect(730, 26, 37, 39) << -1;
        QTest::newRow("ultimo") << "cmdUltimo" << QRect(933, 26, 37, 39) << -1;
        QTest::newRow("salva") << "btnSalva" << QRect(851, 172, 110, 28) << -1;
        QTest::newRow("esci") << "btnEsci" << QRect(851, 514, 110, 28) << -1;
        QTest::newRow("carica") << "btnCaricaFoto" << QRect(22, 380, 157, 40) << -1;
        QTest::newRow("pagato") << "chkPagato" << QRect(736, 504, 77, 25) << -1;
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, maxLength);
        auto *w = ed->findChild<QWidget *>(name);
        // Stops the test with the missing name before the pointer is used below.
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->geometry(), geometry);
        // Skipping -1 also keeps the cast away from the photo, label and button rows, which are
        // not line edits and would give a null pointer.
        if (maxLength >= 0)
            QCOMPARE(qobject_cast<QLineEdit *>(w)->maxLength(), maxLength);
    }

    // The editor opens with the account box ready for typing, and shows it before the window
    // is even activated (a desktop without a window manager activates nothing by itself).
    void opensWithVisibleFocus() {
        TempProgramFolder folder;
        SeamDoubles seams;
        ed->show();
        // focusWidget names the child that would receive keys and needs no active window, whereas
        // hasFocus is true only once the window is active. That is why hasFocus is checked after
        // the wait.
        QCOMPARE(ed->focusWidget(), static_cast<QWidget *>(ed->txtConto));
        QVERIFY(ed->highlightOf(ed->txtConto)->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QVERIFY(ed->txtConto->hasFocus());
        // Another window in front leaves the box highlighted; coming back, it still takes keys.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(ed->highlightOf(ed->txtConto)->isVisible());
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QTest::keyClicks(ed->txtConto, QStringLiteral("42"));
        QCOMPARE(ed->txtConto->text(), QStringLiteral("42"));
        // Moving to another box moves the highlight.
        ed->txtImporto->setFocus(Qt::TabFocusReason);
        // Both sides are checked, because a highlight shown on the new box but left on the old one
        // would mark two boxes at once.
        QVERIFY(!ed->highlightOf(ed->txtConto)->isVisible());
        QVERIFY(ed->highlightOf(ed->txtImporto)->isVisible());
    }

    // Leaves an edited card behind, reopens the editor and expects the same blank state as the
    // first time. The typed note is dropped without a question: the message list is still empty at
    // the end.
    void startsOnBlankCardEveryOpening() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QCOMPARE(ed->windowTitle(), QStringLiteral(" Cartuvia - Registrazione Ricevute Bollette"));
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Pronto per archiviare una nuova scheda..."));
        QCOMPARE(ed->imgBianco->image().size(), QSize(366, 274));
        // isHidden is used because the window is not shown yet: isVisible would be false for any
        // child at this point and would prove nothing.
        QVERIFY(ed->imgBianco->isHidden());

        writeCards(folder.path(), {sampleCard(1)});
        ed->show();
        ed->cmdPrimoClick();
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        ed->txtNote->setText(QStringLiteral("non salvato"));
        ed->btnEsciClick();
        QVERIFY(ed->isHidden());
        QVERIFY(windowSet().frmAvvio->isVisible());

        ed->show();
        QCOMPARE(ed->lblPosizione->text(), QString());
        QCOMPARE(ed->txtConto->text(), QString());
        QCOMPARE(ed->txtNote->text(), QString());
        // Blank is not empty for two boxes: the amount starts at 0,00 and the notice days at 0.
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("0,00"));
        QCOMPARE(ed->txtPreavviso->text(), QStringLiteral("0"));
        QVERIFY(!ed->chkPagato->isChecked());
        QCOMPARE(ed->lblFile01->text(), QString());
        QCOMPARE(ed->imgFoto->image(), ed->imgBianco->image());

        // The close box leaves for the menu as well.
        windowSet().frmAvvio->hide();
        // The menu window was hidden just before, so finding it visible afterwards can only come
        // from this close.
        ed->close();
        QVERIFY(ed->isHidden());
        QVERIFY(windowSet().frmAvvio->isVisible());
        QVERIFY(seams.messages.isEmpty());
    }

    // The card is passed in memory with position 7 although no archive was written, so showCard
    // takes the number from its caller and does not look it up.
    void showCardFillsEveryControl() {
        TempProgramFolder folder;
        TScheda c = sampleCard(2);
        c[Field::Pagato] = kPaidYes;
        c[Field::DataPag] = QStringLiteral("01/02/2026");
        c[Field::File02] = QStringLiteral("ricevuta.pdf");
        c[Field::Desc02] = QStringLiteral("Ricevuta");
        c[Field::Note] = QStringLiteral("caffè");
        ed->showCard(c, 7);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("7"));
        // The first 18 values of Field are the ones with a text box, and they index the card's
        // fields in the same order. Reordering the enum would break this loop.
        for (int i = 0; i < 18; ++i)
            QCOMPARE(ed->fieldBox(Field(i))->text(), c.fields[i]);
        QVERIFY(ed->chkPagato->isChecked());
        QCOMPARE(ed->lblFile02->text(), QStringLiteral("ricevuta.pdf"));
        QCOMPARE(ed->lblDesc02->text(), QStringLiteral("Ricevuta"));
        // Reads the controls back into a card. Equality covers the paid flag and the attachment
        // labels as well as the boxes, so showing and then saving a card loses nothing.
        QCOMPARE(ed->cardFromControls(), c);
    }

    void emptyArchive_data() {
        QTest::addColumn<QString>("arrow");
        QTest::newRow("primo") << "cmdPrimo";
        QTest::newRow("indietro") << "cmdIndietro";
        QTest::newRow("avanti") << "cmdAvanti";
        QTest::newRow("ultimo") << "cmdUltimo";
    }
    // Runs once per arrow. With nothing to show, the arrow gives one information message and
    // leaves both the typed text and the blank position alone.
    void emptyArchive() {
        QFETCH(QString, arrow);
        TempProgramFolder folder;
        SeamDoubles seams;
        ed->show();
        ed->txtConto->setText(QStringLiteral("123"));
        QVERIFY(clickOn(ed->findChild<QWidget *>(arrow)));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QCOMPARE(seams.lastMessage(), kEmpty);
        QCOMPARE(ed->txtConto->text(), QStringLiteral("123"));
        QCOMPARE(ed->lblPosizione->text(), QString());
        // The missing archive was created empty.
        QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("Bollette.pro"))));
        // Zero bytes means the archive has no header: its size is the number of cards times the
        // record size.
        QCOMPARE(QFileInfo(folder.file(QStringLiteral("Bollette.pro"))).size(), 0);
    }

    // Walks three cards in both directions. From a new card both Avanti and Indietro go to card 1;
    // at either end a further step changes nothing and raises no message.
    void pagingThroughCards() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2), sampleCard(3)});
        ed->show();
        auto pos = [&] { return ed->lblPosizione->text(); };

        ed->cmdAvantiClick(); // from a new card to the first
        QCOMPARE(pos(), QStringLiteral("1"));
        QCOMPARE(ed->txtCausale->text(), sampleCard(1)[Field::Causale]);
        ed->cmdAvantiClick();
        QCOMPARE(pos(), QStringLiteral("2"));
        ed->cmdAvantiClick();
        QCOMPARE(pos(), QStringLiteral("3"));
        ed->cmdAvantiClick(); // last card: nothing
        QCOMPARE(pos(), QStringLiteral("3"));
        ed->cmdIndietroClick();
        QCOMPARE(pos(), QStringLiteral("2"));
        ed->cmdIndietroClick();
        QCOMPARE(pos(), QStringLiteral("1"));
        ed->cmdIndietroClick(); // first card: nothing
        QCOMPARE(pos(), QStringLiteral("1"));
        ed->cmdUltimoClick();
        QCOMPARE(pos(), QStringLiteral("3"));
        QCOMPARE(ed->txtConto->text(), sampleCard(3)[Field::Conto]);
        ed->cmdPrimoClick();
        QCOMPARE(pos(), QStringLiteral("1"));
        // Returns to a blank card first, otherwise the position would already be 1 and the next
        // step would prove nothing.
        ed->btnNuovoClick();
        ed->cmdIndietroClick(); // from a new card to the first
        QCOMPARE(pos(), QStringLiteral("1"));
        QVERIFY(seams.messages.isEmpty());
    }

    void oneCard() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1)});
        ed->show();
        // The four slots share one signature, so they can sit in a single list of member pointers
        // and be called through the editor.
        for (auto click : {&TfrmBolletta::cmdPrimoClick, &TfrmBolletta::cmdUltimoClick,
                           &TfrmBolletta::cmdAvantiClick, &TfrmBolletta::cmdIndietroClick}) {
            // Clears the position before each arrow, so the 1 read afterwards was set by that
            // arrow and not left by the previous one.
            ed->btnNuovoClick();
            (ed->*click)();
            QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        }
        ed->cmdAvantiClick();
        ed->cmdIndietroClick();
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        QVERIFY(seams.messages.isEmpty());
    }

    void paidFlagOfUnknownTextKeepsState() {
        TempProgramFolder folder;
        SeamDoubles seams;
        TScheda paid = sampleCard(1);
        paid[Field::Pagato] = kPaidYes;
        paid[Field::DataPag] = QStringLiteral("02/02/2026");
        TScheda odd = sampleCard(2);
        odd[Field::Pagato] = QStringLiteral("Forse");
        TScheda unpaid = sampleCard(3);
        // The card with the unknown text comes once after a paid card and once after an unpaid
        // one. The box should read ticked, ticked, clear, clear, which shows that such text
        // neither sets nor clears it.
        writeCards(folder.path(), {paid, odd, unpaid, odd});
        ed->show();
        ed->cmdPrimoClick();
        QVERIFY(ed->chkPagato->isChecked());
        ed->cmdAvantiClick();
        QVERIFY(ed->chkPagato->isChecked());
        ed->cmdAvantiClick();
        QVERIFY(!ed->chkPagato->isChecked());
        ed->cmdAvantiClick();
        QVERIFY(!ed->chkPagato->isChecked());
    }

    void photoFollowsTheCard() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2), sampleCard(3)});
        // A photo belongs to a card by position: 2.jpg is the picture of card 2.
        QVERIFY(solid(Qt::red, QSize(800, 600)).save(folder.file(QStringLiteral("2.jpg"))));
        folder.write(QStringLiteral("3.jpg"), QByteArray("not a picture"));
        ed->show();
        ed->cmdPrimoClick(); // no photo file
        QCOMPARE(ed->imgFoto->image(), ed->imgBianco->image());
        ed->cmdAvantiClick();
        QCOMPARE(ed->imgFoto->image().size(), QSize(800, 600)); // kept at its own size
        // JPEG is lossy, so the red channel is tested against a threshold rather than against 255.
        QVERIFY(centreColour(ed->imgFoto->image()).red() > 200);
        ed->cmdAvantiClick(); // damaged photo file
        // Card 2 had a real photo, so this also shows that a file which cannot be decoded does not
        // leave the previous card's picture on screen.
        QCOMPARE(ed->imgFoto->image(), ed->imgBianco->image());
        QVERIFY(seams.messages.isEmpty());
    }

    void positionBeyondTheEnd() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        ed->show();
        TScheda c = sampleCard(9);
        // Position 5 in an archive of two cards. Going forward is treated like standing on the
        // last card and stays silent.
        ed->showCard(c, 5); // the archive was replaced from outside
        ed->cmdAvantiClick();
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("5"));
        QVERIFY(seams.messages.isEmpty());
        // One step back from 5 is 4, still past the two stored cards, so the access error appears
        // and the card on screen stays as it was.
        ed->cmdIndietroClick();
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QCOMPARE(seams.lastMessage(), kAccess);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("5"));
        QCOMPARE(ed->txtConto->text(), c[Field::Conto]);
    }

    // Differs from a missing archive, which is created and reported as empty: here the message is
    // an error, and the typed text must survive it.
    void unreachableArchive() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // A folder in the archive's place can be neither opened nor created as a file.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Bollette.pro")));
        ed->show();
        ed->txtConto->setText(QStringLiteral("42"));
        ed->cmdAvantiClick();
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QCOMPARE(seams.lastMessage(), kAccess);
        QCOMPARE(ed->txtConto->text(), QStringLiteral("42"));
        QCOMPARE(ed->lblPosizione->text(), QString());
    }
};

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEditorNavigation)
#include "tst_editor_navigation.moc"
