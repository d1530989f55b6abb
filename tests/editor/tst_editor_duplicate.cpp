// Salva on a new card that repeats a stored bill (same account, amount, due date and holder)
// asks first; No stores nothing and leaves the screen as it was; a stored card being rewritten
// is never compared.
#include "Click.h"
#include "EditorFixture.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "archive/Duplicates.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QFileInfo>
#include <QTest>

namespace {
const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");
// Differs from kInserted so that a test can tell a rewritten card from an added one by the message
// alone.
const QString kChanged =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");

// n is the position of the stored card counted from 1, as the editor shows it in lblPosizione.
QString question(int n) {
    return QStringLiteral("Attenzione: in archivio esiste già la scheda %1 con lo stesso conto "
                          "corrente, importo, intestatario e data di scadenza.\r\n\r\n"
                          "Salvare comunque la scheda corrente?")
        .arg(n);
}

// Sets the four fields that decide whether two cards are the same bill. The leading zeros, the
// mixed case, the à and the closing dot give the rows of newCard_data something to vary.
TScheda stored() {
    return cardWith({{Field::Conto, QStringLiteral("001234567890")},
                     {Field::Importo, QStringLiteral("84,50")},
                     {Field::Intestatario, QStringLiteral("Società Enel S.p.A.")},
                     {Field::DataSca, QStringLiteral("15/02/2026")}});
}
} // namespace

class TestEditorDuplicate : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

    void fill(const TScheda &c) { fillEditor(ed, c); }
    // Takes a snapshot of what the person sees, for comparison before and after a refused save.
    // The fields numbered 0 to 17 have a text box; the position and the paid box are added
    // separately.
    QStringList screen() const {
        QStringList s;
        for (int i = 0; i < 18; ++i)
            s << ed->fieldBox(Field(i))->text();
        s << ed->lblPosizione->text() << QString::number(ed->chkPagato->isChecked());
        return s;
    }

private slots:
    void init() {
        // The editor is shown before the test creates its folder; the tests rely on it using the
        // folder that exists when a button is clicked.
        ed = showEditorForClicks();
        QVERIFY(ed);
    }
    void cleanup() { destroyWindowSet(); }

    // Each row changes one box of an exact copy of stored(), and asks tells whether the result
    // still counts as the same bill.
    void newCard_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("asks");
        QTest::newRow("the same card") << "txtCausale"
                                       << "Bolletta luce n. 1" << true;
        // Spaces at the ends and the case of plain letters are ignored. The à is kept as stored,
        // because changing it would make another holder, as a later row shows.
        QTest::newRow("holder trimmed and a-z folded") << "txtIntestatario"
                                                       << "  SOCIETà enel s.P.A. " << true;
        QTest::newRow("account trimmed") << "txtConto"
                                         << " 001234567890  " << true;
        // Amounts are compared by value: 84,5 and 84,50 are equal though their texts differ.
        QTest::newRow("the same amount written otherwise") << "txtImporto"
                                                           << "84,5" << true;
        QTest::newRow("the same due date written otherwise") << "txtDataSca"
                                                             << "15/2/2026" << true;
        QTest::newRow("other fields do not count") << "txtTipoBolletta"
                                                   << "Gas" << true;
        QTest::newRow("another account") << "txtConto"
                                         << "001234567891" << false;
        QTest::newRow("another amount") << "txtImporto"
                                        << "84,51" << false;
        // Only the closing dot is missing, and that is enough for a different holder: punctuation
        // counts.
        QTest::newRow("another holder") << "txtIntestatario"
                                        << "Società Enel S.p.A" << false;
        QTest::newRow("accented letters are not folded") << "txtIntestatario"
                                                         << "SOCIETÀ ENEL S.P.A." << false;
        QTest::newRow("another due date") << "txtDataSca"
                                          << "16/02/2026" << false;
    }
    // Yes (or any answer but No) stores the card as usual.
    void newCard() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(bool, asks);
        TempProgramFolder folder;
        SeamDoubles seams;
        // The equal card sits between two others, so the question must name position 2 and the new
        // card must become the fourth.
        writeCards(folder.path(), {sampleCard(7), stored(), sampleCard(8)});
        fill(stored());
        ed->findChild<QLineEdit *>(box)->setText(value);
        QVERIFY(clickOn(ed->btnSalva));
        // All messages are compared in order, so an unexpected question fails the test as surely
        // as a missing one. With asks set the list is question(2) and then kInserted, otherwise
        // kInserted alone.
        QStringList texts;
        for (const auto &m : seams.messages)
            texts << m.text;
        QStringList expected;
        if (asks)
            expected << question(2);
        expected << kInserted;
        QCOMPARE(texts, expected);
        if (asks)
            QCOMPARE(int(seams.messages.first().kind), int(seams::MessageKind::Confirmation));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("4"));
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")).size(), 4 * kRecordSize);
    }

    void noSavesNothing() {
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {false};
        writeCards(folder.path(), {stored()});
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));
        fill(stored());
        // A note is not compared, so the question still comes; it gives the screen a typed text
        // that the refused save must not lose.
        ed->txtNote->setText(QStringLiteral("dalla e-mail"));
        ed->txtNote->setFocus();
        // Taken after the last edit and just before the click, so any difference later comes from
        // Salva.
        const QStringList shown = screen();
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastMessage(), question(1));
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);
        QCOMPARE(screen(), shown);
        // The refused card would have become card 2, so no image with that number may be left
        // behind.
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("2.jpg"))));
    }

    // The same bill stored by another program while the question was on the screen (an
    // import) is looked up again under the folder's lock and asked about before the write.
    void storedMeanwhileAsksAgain() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {stored()});
        QStringList texts;
        // The answers depend on how many messages have come, and the first one must also change
        // the archive, so this test sets its own hook and collects the texts itself.
        seams::setMessageHook([&](seams::MessageKind, const QString &text) {
            texts << text;
            // Runs while the first question is still open, after the editor's first search; the
            // card added here becomes card 2.
            if (texts.size() == 1)
                writeCards(folder.path(), {stored()}); // another program, meanwhile
            return texts.size() == 1;                  // yes to the first, no to the second
        });
        fill(stored());
        QVERIFY(clickOn(ed->btnSalva));
        // The second question names card 2, not card 1 again: the yes already given for card 1
        // holds, and only the newly stored copy is asked about.
        QCOMPARE(texts, (QStringList{question(1), question(2)}));
        // The two records are the first card and the one added meanwhile. The empty position below
        // shows that the editor still holds an unsaved new card.
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")).size(), 2 * kRecordSize);
        QCOMPARE(ed->lblPosizione->text(), QString());
    }

    // The copy made with Duplica is a new card like any other.
    void duplicaCopyAsks() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {sampleCard(3), stored()});
        QVERIFY(clickOn(ed->cmdUltimo));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("2"));
        QVERIFY(clickOn(ed->btnDuplica));
        // Drops whatever was recorded so far, so that the count and the indexes below start from
        // the first Salva.
        seams.messages.clear();
        // Holds one answer, used up by the first question; the second Salva then gets the default
        // yes.
        seams.confirmAnswers = {false};
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastMessage(), question(2));
        // After No the copy still has no position, so the next Salva treats it as new and asks
        // again.
        QCOMPARE(ed->lblPosizione->text(), QString());
        QVERIFY(clickOn(ed->btnSalva)); // asked again, and yes this time
        QCOMPARE(seams.messages.at(1).text, question(2));
        QCOMPARE(seams.lastMessage(), kInserted);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("3"));
    }

    // A stored card saved again is rewritten without a question, even though an equal card is
    // stored elsewhere too.
    void rewriteNeverAsks() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // With two equal cards, saving card 1 would find a match in card 2 if rewrites were
        // compared, so the single message proves that they are not.
        writeCards(folder.path(), {stored(), stored()});
        QVERIFY(clickOn(ed->cmdPrimo));
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastMessage(), kChanged);
    }

    // Of several stored copies, the question names the first.
    void namesTheFirstStoredCopy() {
        TempProgramFolder folder;
        constexpr int kCards = 9000; // enough to be read by several threads
        QByteArray bytes(qsizetype(kCards) * kRecordSize, '\0');
        for (int i = 0; i < kCards; ++i) {
            // The equal cards are at indexes 5000 and 8000. The others are sampleCard(10) to
            // sampleCard(59), repeated every 50 cards.
            const TScheda c = (i == 5000 || i == 8000) ? stored() : sampleCard(i % 50 + 10);
            c.encode(bytes.data() + qsizetype(i) * kRecordSize);
        }
        folder.write(QStringLiteral("Bollette.pro"), bytes);
        // Calls the search directly, without the editor, since only the position it returns
        // matters here.
        const auto found = duplicates::findStored(folder.path(), stored(), 2026);
        QVERIFY(found.ok);
        // Index 5000 is position 5001. The copy at 8001 must not win, even if the thread reading
        // that part finishes first.
        QCOMPARE(found.position, std::optional<qint64>(5001));
    }
};

QTEST_MAIN(TestEditorDuplicate)
#include "tst_editor_duplicate.moc"
