// Salva, Nuovo and Duplica of the bill editor: the checks and their messages, the bytes that
// reach the archive, the photo file written by position, and what happens when writing fails.
#include "TestSupport.h"

#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "sync/Base.h"

#include <QCryptographicHash>

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {
// Fills the editor's controls, calls the Salva, Nuovo and Duplica slots directly, and then
// compares the recorded messages with the bytes and photos on disk. Whether a save appends or
// rewrites follows from the position label: blank appends a card, a number rewrites that one.
// Cards are records of 2662 bytes one after another, and the photo of card N is N.jpg. The window
// is shown before a test creates its folder, and the save still writes to that folder.
const QString kAccess = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");
const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");
const QString kChanged =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");

QImage solid(QColor c, QSize size) {
    QImage i(size, QImage::Format_RGB32);
    i.fill(c);
    return i;
}
} // namespace

// The editor pointer belongs to the window set and is replaced by init for each test and data row.
class TestEditorSave : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

    // Copies the 18 text fields and the paid tick, and nothing else. The position, the attachment
    // labels and the photo stay as they are, so after paging to a stored card a save still
    // rewrites that card.
    void fill(const TScheda &c) {
        for (int i = 0; i < 18; ++i)
            ed->fieldBox(Field(i))->setText(c.fields[i]);
        ed->chkPagato->setChecked(c[Field::Pagato] == kPaidYes);
    }
    // Returns the raw file rather than parsed cards, so comparisons also catch changes in padding
    // or in neighbouring records.
    QByteArray archiveBytes(const TempProgramFolder &f) const {
        return f.read(QStringLiteral("Bollette.pro"));
    }

private slots:
    void init() {
        createWindowSet();
        ed = windowSet().frmBolletta;
        ed->show();
    }
    void cleanup() {
        // The hook is static and outlives the window set. A test that ended early with a hook
        // installed would otherwise make the writes of later tests fail.
        Archive::setWriteHook({});
        destroyWindowSet();
    }

    // Each row spoils one thing in a card that would otherwise pass, then names the expected
    // message, its kind and the box that must receive the focus.
    void checks_data() {
        QTest::addColumn<QString>("box");   // box emptied (or changed) before saving
        QTest::addColumn<QString>("value"); // its new text
        QTest::addColumn<bool>("paid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Message kinds travel as int, so the enum need not be registered as a meta type to serve
        // as a data column.
        const int warn = int(seams::MessageKind::Warning);
        const QString need = QStringLiteral("Attenzione: per salvare la scheda è necessario "
                                            "indicare ");
        // Three spaces count as empty here, and the causale row does the same with a tab: the
        // check looks at the trimmed text.
        QTest::newRow("1 conto") << "txtConto"
                                 << "   " << false << warn << need + "il numero di conto corrente."
                                 << "txtConto";
        QTest::newRow("2 importo") << "txtImporto"
                                   << "" << false << warn << need + "l'importo della bolletta."
                                   << "txtImporto";
        QTest::newRow("3 intestatario") << "txtIntestatario"
                                        << "" << false << warn << need + "l'Intestatario."
                                        << "txtIntestatario";
        QTest::newRow("4 causale") << "txtCausale"
                                   << "\t" << false << warn << need + "la causale della bolletta."
                                   << "txtCausale";
        QTest::newRow("5 esecutore") << "txtEsecutore"
                                     << "" << false << warn << need + "l'Esecutore."
                                     << "txtEsecutore";
        QTest::newRow("6 tipo") << "txtTipoBolletta"
                                << "" << false << warn << need + "il tipo di bolletta."
                                << "txtTipoBolletta";
        QTest::newRow("7 scadenza")
            << "txtDataSca"
            << "" << false << warn << need + "la data di scadenza della bolletta."
            << "txtDataSca";
        // April has 30 days, so the text has the right format but names no real date. This message
        // is of the Plain kind, unlike the warnings in the other rows.
        QTest::newRow("8 data inesistente")
            << "txtDataSca"
            << "31/04/2026" << false << int(seams::MessageKind::Plain)
            << QStringLiteral("Attenzione: la data di scadenza 31/04/2026 non esiste.\n\r\n\r"
                              "Per poter salvare la scheda è necessario indicare una data "
                              "valida nel formato gg/mm/aaaa.")
            << "txtDataSca";
        QTest::newRow("9 preavviso") << "txtPreavviso"
                                     << "" << false << warn << need + "i giorni di preavviso."
                                     << "txtPreavviso";
        // The paid tick and the payment date must come together. This row has the tick without the
        // date; the next one has the date without the tick, and there the focus goes to the check
        // box.
        QTest::newRow("10 pagato senza data")
            << "txtDataPag"
            << "" << true << warn
            << QStringLiteral("Attenzione: è necessario indicare la data dell'avvenuto pagamento "
                              "poiché è stata spuntata la casella Pagato.")
            << "txtDataPag";
        QTest::newRow("11 data senza pagato")
            << "txtDataPag"
            << "03/03/2026" << false << warn
            << QStringLiteral("Attenzione: è necessario spuntare la casella Pagato poiché è "
                              "stata indicata la data dell'avvenuto pagamento.")
            << "chkPagato";
    }
    void checks() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(bool, paid);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1)});
        const QByteArray before = archiveBytes(folder);
        const QStringList filesBefore =
            QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        // Starts from a complete card, so the box changed next is the only reason the save can be
        // refused.
        fill(sampleCard(5));
        ed->findChild<QLineEdit *>(box)->setText(value);
        ed->chkPagato->setChecked(paid);
        // Puts the focus on a box that no row expects, so finding it on the named control proves
        // that the save moved it.
        ed->txtNote->setFocus();
        ed->btnSalvaClick();
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(int(seams.lastKind()), kind);
        QCOMPARE(seams.lastMessage(), message);
        QCOMPARE(ed->focusWidget()->objectName(), focus);
        QCOMPARE(archiveBytes(folder), before);
        // A refused save must leave the card new. A number here would make the next save rewrite a
        // stored card instead of appending.
        QCOMPARE(ed->lblPosizione->text(), QString());
        // Nothing else was written either: no photo, no journal, no temporary file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 filesBefore);
    }

    void firstFailingCheckWins() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // A blank card shows 0,00 in the amount, so it has to be cleared to fail too. With several
        // boxes empty, only the account message may appear, since the checks stop at the first
        // failure.
        ed->txtImporto->clear(); // conto is empty as well
        ed->btnSalvaClick();
        QCOMPARE(seams.messages.size(), 1);
        QVERIFY(seams.lastMessage().contains(QStringLiteral("numero di conto corrente")));
    }

    // The passing counterpart of the two paid rows above: tick and date are both present.
    void paidCardWithDatePasses() {
        TempProgramFolder folder;
        SeamDoubles seams;
        TScheda c = sampleCard(1);
        c[Field::Pagato] = kPaidYes;
        c[Field::DataPag] = QStringLiteral("20/01/2026");
        fill(c);
        ed->btnSalvaClick();
        QCOMPARE(seams.lastMessage(), kInserted);
    }

    // The record a save writes, against bytes laid out by hand from the record table.
    void savedBytesMatchHandBuiltRecord() {
        TempProgramFolder folder;
        SeamDoubles seams;
        ed->txtConto->setText(QStringLiteral("  001234567890  "));
        // The text is 15 characters long and the field holds 12, so the decimal comma and the two
        // zeros are dropped.
        ed->txtImporto->setText(QStringLiteral("999999999999,00")); // kept: first 12 bytes
        // The accented letter and the euro sign show the encoding: Windows-1252 stores them as the
        // single bytes E0 and 80, where UTF-8 would need two and three.
        ed->txtIntestatario->setText(QStringLiteral("Società Gas €"));
        ed->txtCausale->setText(QStringLiteral("Bolletta gennaio"));
        ed->txtCodPod->setText(QStringLiteral("IT001E"));
        ed->txtEsecutore->setText(QStringLiteral("Mario Rossi"));
        ed->txtTipoBolletta->setText(QStringLiteral("Gas"));
        // Trimmed to nothing, so the note field is expected to stay all zeros and has no entry in
        // the list below.
        ed->txtNote->setText(QStringLiteral("   "));
        ed->txtDataSca->setText(QStringLiteral("05/03/2026"));
        ed->txtPreavviso->setText(QStringLiteral("15"));
        ed->txtDataPag->setText(QStringLiteral("01/03/2026"));
        ed->txtTimbro->setText(QStringLiteral("Poste"));
        ed->chkPagato->setChecked(true);
        ed->lblFile03->setText(QStringLiteral("ricevuta.pdf"));
        ed->lblDesc03->setText(QStringLiteral("Ricevuta"));
        ed->btnSalvaClick();
        QCOMPARE(seams.lastMessage(), kInserted);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));

        // A record starts as zeros, so unused fields and the space after short texts must be zero
        // in the file too.
        QByteArray expected(2662, '\0');
        // Writes one field as a length byte followed by the characters. The account number puts 12
        // at offset 0 and its digits at 1 to 12.
        auto put = [&](int offset, const QByteArray &bytes) {
            expected[offset] = char(bytes.size());
            expected.replace(offset + 1, bytes.size(), bytes);
        };
        // Offsets are running sums of each box's limit plus one length byte: 30 + 1 puts the
        // amount at 31, and 31 + 12 + 1 puts the holder at 44.
        put(0, "001234567890");
        put(31, "999999999999");
        put(44, "Societ\xe0 Gas \x80");
        put(165, "Bolletta gennaio");
        put(467, "IT001E");
        put(498, "Mario Rossi");
        put(681, "Gas");
        put(1076, "05/03/2026");
        put(1087, "15");
        put(1091, "01/03/2026");
        put(1102, "Poste");
        put(1153, "S\xec");
        // Attachment names and descriptions take 251 bytes each. The third name is at 1658, and
        // the third description at 2411 ends the record: 2411 + 251 = 2662.
        put(1658, "ricevuta.pdf");
        put(2411, "Ricevuta");
        // Hex text makes a mismatch readable, since the records are mostly zero bytes.
        QCOMPARE(archiveBytes(folder).toHex(), expected.toHex());
    }

    void newCardAppendsOnceAndWritesPlaceholderPhoto() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        fill(sampleCard(3));
        ed->btnSalvaClick();
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QCOMPARE(seams.lastMessage(), kInserted);
        // The save gives the new card its number, 3 after two stored cards. That number is what
        // turns the next save into a rewrite.
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("3"));
        ed->btnSalvaClick(); // the second save rewrites the same card
        QCOMPARE(seams.lastMessage(), kChanged);
        // Two saves but a single added record: 3 * 2662 = 7986 bytes.
        QCOMPARE(archiveBytes(folder).size(), 3 * 2662);
        // No photo was chosen, yet a file is written: the 366x274 placeholder shown on screen is
        // saved as the card's photo.
        QCOMPARE(identify(folder.file(QStringLiteral("3.jpg"))), QStringLiteral("JPEG 366x274"));
        QCOMPARE(seams.messages.size(), 2);
        // The card and its photo are noted as this computer's, for a merge with another
        // computer's cards.
        QFile written(folder.file(QStringLiteral("3.jpg")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Notes are looked up by card position, here 3.
        const syncing::WrittenHere note = syncing::writtenHere(folder.path()).value(3);
        // The photo hash covers the bytes of the file on disk, not the image in memory, so it has
        // to be compared with the file read back.
        QCOMPARE(note.photo,
                 QCryptographicHash::hash(written.readAll(), QCryptographicHash::Sha256));
        // Card 3 starts at byte 2 * 2662 = 5324. The temporary array lives until the end of the
        // full expression, so the pointer stays valid for the call.
        QCOMPARE(note.card, syncing::cardHash(archiveBytes(folder).mid(2 * 2662).constData()));
    }

    void rewriteKeepsOtherCardsAndRewritesPhoto() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2), sampleCard(3)});
        QVERIFY(solid(Qt::red, QSize(640, 480)).save(folder.file(QStringLiteral("2.jpg"))));
        const QByteArray before = archiveBytes(folder);
        ed->cmdPrimoClick();
        // The first arrow lands on card 1 and this one on card 2, which has neighbours on both
        // sides whose bytes can be checked.
        ed->cmdAvantiClick();
        QCOMPARE(ed->imgFoto->image().size(), QSize(640, 480));
        ed->txtNote->setText(QStringLiteral("pagata in ritardo"));
        // Removes the photo on screen; the placeholder then reaches 2.jpg through the save that
        // follows.
        ed->btnCancFotoClick();
        ed->btnSalvaClick();
        QCOMPARE(seams.lastMessage(), kChanged);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("2"));
        const QByteArray after = archiveBytes(folder);
        QCOMPARE(after.size(), before.size());
        // Card 1 fills the first 2662 bytes and card 3 begins at 5324. Both must be identical to
        // the copy taken earlier, so the rewrite touched only the record between them.
        QCOMPARE(after.left(2662), before.left(2662));
        QCOMPARE(after.mid(2 * 2662), before.mid(2 * 2662));
        Archive a(folder.path());
        QVERIFY(a.open());
        // Read through a separate Archive object, so the text comes from the file and not from
        // anything the editor still holds.
        QCOMPARE(a.readCard(2)->operator[](Field::Note), QStringLiteral("pagata in ritardo"));
        // The photo file now holds the placeholder that the screen showed.
        QCOMPARE(identify(folder.file(QStringLiteral("2.jpg"))), QStringLiteral("JPEG 366x274"));
    }

    void largePhotoIsStoredAtItsOwnSize() {
        TempProgramFolder folder;
        SeamDoubles seams;
        fill(sampleCard(1));
        // At 1200x900 the picture is far larger than the 366x274 photo area, so a save that took
        // the displayed size would be noticed.
        ed->imgFoto->setImage(solid(Qt::blue, QSize(1200, 900)));
        ed->btnSalvaClick();
        QCOMPARE(identify(folder.file(QStringLiteral("1.jpg"))), QStringLiteral("JPEG 1200x900"));
    }

    void photoWriteFailureKeepsPhotoAndWarns() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // A folder with the photo's name makes writing that file fail while the archive itself
        // stays writable.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("1.jpg"))); // cannot be replaced
        fill(sampleCard(1));
        const QImage photo = solid(Qt::green, QSize(300, 200));
        ed->imgFoto->setImage(photo);
        ed->btnSalvaClick();
        QCOMPARE(seams.messages.size(), 2);
        // The order shows that the card is stored and confirmed first and the photo comes second.
        // A failed photo does not undo the card: the record and position 1 remain, and the picture
        // stays on screen.
        QCOMPARE(seams.messages[0].text, kInserted);
        QCOMPARE(seams.messages[1].kind, seams::MessageKind::Warning);
        QCOMPARE(seams.messages[1].text,
                 QStringLiteral("Attenzione: la scheda è stata salvata in archivio, ma non è "
                                "stato possibile scrivere il file della sua foto (1.jpg).\n\r\n\r"
                                "Accertarsi di possedere i privilegi di scrittura nella cartella "
                                "di installazione del programma."));
        QCOMPARE(ed->imgFoto->image(), photo);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        QCOMPARE(archiveBytes(folder).size(), 2662);
    }

    // The three rows cover an archive that cannot be opened, an append cut short and a rewrite cut
    // short. The checks are the same for all of them.
    void archiveFailures_data() {
        QTest::addColumn<bool>("stored"); // a stored card (rewrite) or a new one (append)
        QTest::addColumn<bool>("folderInPlace");
        QTest::newRow("append, cannot open") << false << true;
        QTest::newRow("append, write fails") << false << false;
        QTest::newRow("rewrite, write fails") << true << false;
    }
    void archiveFailures() {
        QFETCH(bool, stored);
        QFETCH(bool, folderInPlace);
        TempProgramFolder folder;
        SeamDoubles seams;
        if (folderInPlace)
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Bollette.pro")));
        else
            writeCards(folder.path(), {sampleCard(1)});
        const QByteArray before = archiveBytes(folder);
        if (stored)
            ed->cmdPrimoClick();
        // Must come after the paging step, which loads the stored card over whatever was typed.
        fill(sampleCard(7));
        const QString label = ed->lblPosizione->text();
        // Makes a write come up short by reporting half of the requested size: a request for 2662
        // bytes would count as 1331.
        Archive::setWriteHook([](int, const char *, qint64 size, qint64) { return size / 2; });
        ed->btnSalvaClick();
        // Removed before the first check, because a failing check leaves the function at once.
        Archive::setWriteHook({});
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QCOMPARE(seams.lastMessage(), kAccess);
        // The label keeps its earlier value, blank for a new card and 1 for the stored one, so
        // pressing Salva again repeats the same kind of save.
        QCOMPARE(ed->lblPosizione->text(), label);
        QCOMPARE(ed->txtConto->text(), sampleCard(7)[Field::Conto]);
        // A write that stopped halfway must leave no trace: neither a partial record at the end
        // nor a half-changed card.
        QCOMPARE(archiveBytes(folder), before);
        // An appended card would have been number 2, so this file would mean that the photo was
        // written although the card was not.
        QVERIFY(!QFileInfo(folder.file(QStringLiteral("2.jpg"))).exists());
    }

    // Duplication turns the stored card on screen into a new one: texts stay, while position,
    // attachments and photo are cleared. Nothing reaches the archive until Salva is pressed.
    void duplicate() {
        TempProgramFolder folder;
        SeamDoubles seams;
        ed->btnDuplicaClick(); // a blank new card cannot be duplicated
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("Attenzione: la duplicazione di una scheda può avvenire soltanto "
                                "dopo che questa è stata inserita in archivio."));
        QCOMPARE(ed->lblPosizione->text(), QString());

        TScheda third = sampleCard(3);
        third[Field::File01] = QStringLiteral("contratto.pdf");
        third[Field::Desc01] = QStringLiteral("Contratto");
        writeCards(folder.path(), {sampleCard(1), sampleCard(2), third});
        QVERIFY(solid(Qt::red, QSize(64, 48)).save(folder.file(QStringLiteral("3.jpg"))));
        ed->cmdUltimoClick();
        QCOMPARE(ed->lblFile01->text(), QStringLiteral("contratto.pdf"));
        ed->btnDuplicaClick();
        QCOMPARE(seams.lastKind(), seams::MessageKind::Information);
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("E' ora possibile apportare le proprie modifiche alla scheda "
                                "corrente.\n\r\n\rAl termine premere Salva per inserire la "
                                "scheda in archivio."));
        // The blank position is what protects the original: the save below appends card 4 instead
        // of rewriting card 3.
        QCOMPARE(ed->lblPosizione->text(), QString());
        QCOMPARE(ed->lblFile01->text(), QString());
        QCOMPARE(ed->lblDesc01->text(), QString());
        QCOMPARE(ed->imgFoto->image(), ed->imgBianco->image());
        QCOMPARE(ed->txtCausale->text(), third[Field::Causale]);
        QCOMPARE(ed->focusWidget(), ed->txtConto);

        ed->btnSalvaClick();
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("4"));
        Archive a(folder.path());
        QVERIFY(a.open());
        // The source card must be unchanged, including the attachment that was cleared on screen.
        QCOMPARE(*a.readCard(3), third);
        TScheda copy = third;
        copy[Field::File01].clear();
        copy[Field::Desc01].clear();
        // The stored copy equals the original except for the first attachment's name and
        // description.
        QCOMPARE(*a.readCard(4), copy);
        // The sizes tell the photos apart: card 3 keeps its 64x48 picture, and the copy gets the
        // placeholder.
        QCOMPARE(identify(folder.file(QStringLiteral("3.jpg"))), QStringLiteral("JPEG 64x48"));
        QCOMPARE(identify(folder.file(QStringLiteral("4.jpg"))), QStringLiteral("JPEG 366x274"));
    }

    // Starts from a stored card so that there is something to clear, then compares the archive
    // bytes to show that Nuovo works on the screen alone.
    void nuovoClearsWithoutWriting() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(1)});
        const QByteArray before = archiveBytes(folder);
        ed->cmdPrimoClick();
        ed->panInfo->setText(QStringLiteral("suggerimento"));
        ed->btnNuovoClick();
        for (int i = 0; i < 18; ++i) {
            const Field f = Field(i);
            // Two boxes have a default instead of being empty: the amount returns to 0,00 and the
            // notice days to 0.
            const QString want = f == Field::Importo     ? QStringLiteral("0,00")
                                 : f == Field::Preavviso ? QStringLiteral("0")
                                                         : QString();
            QCOMPARE(ed->fieldBox(f)->text(), want);
        }
        QCOMPARE(ed->lblPosizione->text(), QString());
        // The hint bar starts afresh with the card, as on opening.
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Pronto per archiviare una nuova scheda..."));
        QCOMPARE(ed->focusWidget(), ed->txtConto);
        QCOMPARE(archiveBytes(folder), before);
        QVERIFY(seams.messages.isEmpty());
    }
};

// Generates main, which creates the application and runs the private slots of this class as tests.
QTEST_MAIN(TestEditorSave)
#include "tst_editor_save.moc"
