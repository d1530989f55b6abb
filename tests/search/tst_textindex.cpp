// The full-text index: each kind of source found by a word on it, the folding of case and
// accents, word starts and code runs, what changes in the folder reaching the index, and an
// index that is deleted, damaged or interrupted.
#include "BillFixtures.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "search/TextIndex.h"
#include "search/Words.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using search::TextIndex;

namespace {

// Root of the cache for the whole run, made in initTestCase() and deleted in cleanupTestCase().
// Being a pointer, it has its directory removed at that moment and not during the destruction of
// globals.
QTemporaryDir *g_cache = nullptr;

// The positions of the cards the text finds.
QList<qint64> found(TextIndex &index, const QString &text) {
    // An error is printed and not failed on here; the caller judges the list of positions it gets
    // back.
    const search::SearchResult r = index.search(text);
    if (!r.ok)
        qWarning() << r.error;
    return r.cards.keys();
}

void writeDocument(const TempProgramFolder &folder, const QString &name, const QByteArray &bytes) {
    // mkpath() succeeds when the directory is already there, so a test may write several
    // documents, or the same one twice, through this helper.
    QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati")));
    folder.write(QStringLiteral("Documenti_Allegati/") + name, bytes);
}

// A receipt of our own with the words the tests look for, large enough for OCR to read.
billfixtures::Bill receipt() {
    billfixtures::Bill b;
    b.name = QStringLiteral("ricevuta");
    // Each line carries one of the three words that readSources() types, so a line that is lost in
    // reading fails the search for its own word.
    b.pages = {{{20, 30, QStringLiteral("RICEVUTA DI VERSAMENTO"), 20, true},
                {20, 50, QStringLiteral("Ufficio postale di Chiaravalle"), 16, false},
                {20, 65, QStringLiteral("Operazione numero 4711"), 16, false}}};
    return b;
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    // A file that cannot be opened gives empty bytes; the size check at the start of readSources()
    // then stops the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pdfOfReceipt() {
    // The directory and the PDF in it vanish when this function returns, so the bytes have to be
    // read before that.
    QTemporaryDir dir;
    return fileBytes(billfixtures::writePdf(receipt(), dir.filePath(QStringLiteral("r.pdf"))));
}

QByteArray pictureOfReceipt(const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The same page is encoded in the format asked for, with 92 as the quality passed to
    // QImage::save().
    billfixtures::scanOf(receipt(), 0, 0).save(&buffer, format, 92);
    return bytes;
}

// A scanner's PDF: the page is a picture, with no text of its own.
QByteArray scannedPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 300 dots per inch an A4 sheet is about 2480 by 3508 pixels before margins, which leaves
    // the scan enough detail for its letters to be recognised.
    writer.setResolution(300);
    QPainter painter(&writer);
    const QImage scan = billfixtures::scanOf(receipt(), 0, 0);
    // The picture grows or shrinks to the printable area without changing its proportions, placed
    // at the top left corner; stretched letters would be harder to read.
    painter.drawImage(
        QRect(QPoint(0, 0), scan.size().scaled(painter.viewport().size(), Qt::KeepAspectRatio)),
        scan);
    // Ending the painter writes the closing part of the PDF into the buffer. Bytes taken before
    // this would be an unfinished file.
    painter.end();
    return bytes;
}

// The description is a word that no test searches for, so a hit on such a card has to come from
// the document it names.
TScheda cardNaming(const QString &document) {
    return cardWith({{Field::File01, document}, {Field::Desc01, QStringLiteral("allegato")}});
}

} // namespace

// Most tests write cards and documents into a folder of their own, update a TextIndex on it and
// compare the positions a search returns. Positions start at 1 and follow the order of the list
// given to writeCards(), so the expected numbers change if a card is inserted or moved.
class TestTextIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        g_cache = new QTemporaryDir;
        // Must run before the first index path is worked out: Qt takes the user's cache directory
        // from this variable on Linux. Without it the tests would leave their indexes in the real
        // cache of whoever runs them.
        qputenv("XDG_CACHE_HOME", g_cache->path().toUtf8());
    }
    void cleanupTestCase() { delete g_cache; }

    void foldingStartsAndCodes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("finds");
        QTest::newRow("accent left out") << "societa" << true;
        QTest::newRow("upper case with accent") << "SOCIETÀ" << true;
        // A typed word matches as the start of a stored one: "bollett" reaches "bollette". The
        // next two rows give the limits: "bollettino" goes on past the stored word, and "ollette"
        // begins inside it.
        QTest::newRow("word start") << "bollett" << true;
        QTest::newRow("longer than the word") << "bollettino" << false;
        QTest::newRow("inside a word") << "ollette" << false;
        // Codes are looser than words. "12345" begins in the middle of IT001E12345678 and is still
        // found.
        QTest::newRow("code run") << "12345" << true;
        QTest::newRow("code run at its end") << "5678" << true;
        // These three characters do occur in the code, but they are too few to be looked for
        // inside it; the four of "5678" and "1312" are enough.
        QTest::newRow("code run too short") << "234" << false;
        QTest::newRow("code between marks") << "1312" << true;
        QTest::newRow("code as written") << "a-1312/B" << true;
        // The order typed does not matter, since the note has "bollette" before "gas", but each
        // word must be there: "acqua" in the next row is not, and the card drops out.
        QTest::newRow("two words, both there") << "gas bollette" << true;
        QTest::newRow("two words, one missing") << "gas acqua" << false;
        // 5678 ends the CodPod value, and A1 begins A-1312/B once its marks are dropped. If the
        // two fields were run together as one code this would match; they have to stay apart.
        QTest::newRow("a run across two codes") << "5678A1" << false;
    }
    void foldingStartsAndCodes() {
        QFETCH(QString, typed);
        QFETCH(bool, finds);
        TempProgramFolder folder;
        writeCards(folder.path(),
                   {cardWith({{Field::Intestatario, QStringLiteral("Società Elettrica")},
                              {Field::Note, QStringLiteral("Le bollette del gas")},
                              {Field::CodPod, QStringLiteral("IT001E12345678")},
                              {Field::Timbro, QStringLiteral("A-1312/B")}})});
        TextIndex index(folder.path());
        QVERIFY(index.update().ok);
        // There is a single card, so the outcome is either position 1 or an empty list.
        QCOMPARE(found(index, typed), finds ? QList<qint64>{1} : QList<qint64>{});
    }

    // Each kind of source, found by a word only it holds, with its place and a marked snippet.
    void eachSource_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("snippet");
        fixtures::Invoice invoice;
        // The searched word is put into the description of an invoice line, so the XML has to be
        // read down to its lines for the match to appear.
        invoice.bodies[0].lines[0].description = QStringLiteral("Conguaglio consumi idrici");
        QTest::newRow("invoice XML")
            << "fattura.xml" << fixtures::invoiceXml(invoice) << "Documenti_Allegati/fattura.xml"
            << "\u00abConguaglio\u00bb consumi idrici";
        // The file has a line break after "condominio:", and the snippet shows a space there:
        // white space is evened out before the text is cut.
        QTest::newRow("plain text")
            << "avviso.txt"
            << QByteArray("Avviso del condominio:\nlavori al tetto "
                          "conguaglio a marzo.\n")
            << "Documenti_Allegati/avviso.txt"
            << "Avviso del condominio: lavori al tetto \u00abconguaglio\u00bb a marzo.";
    }
    void eachSource() {
        QFETCH(QString, document);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, file);
        QFETCH(QString, snippet);
        TempProgramFolder folder;
        writeDocument(folder, document, bytes);
        // The naming card is placed second, so that an index which simply credited the first card
        // would fail.
        writeCards(folder.path(), {sampleCard(1), cardNaming(document)});
        TextIndex index(folder.path());
        const search::UpdateResult u = index.update();
        QVERIFY2(u.ok, qPrintable(u.error));
        const search::SearchResult r = index.search(QStringLiteral("conguaglio"));
        QVERIFY(r.ok);
        QCOMPARE(r.cards.keys(), QList<qint64>{2});
        const search::Match m = r.cards.value(2).first();
        QCOMPARE(m.file, file);
        // Only a part is compared, because a snippet may carry more of the surrounding text than
        // the row lists.
        QVERIFY2(m.snippet.marked().contains(snippet), qPrintable(m.snippet.marked()));
    }

    // The documents and pictures read by the reading core: a PDF's own text, OCR of pictures and
    // of scanned pages.
    void readSources_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("page");
        QTest::newRow("PDF text") << "Documenti_Allegati/ricevuta.pdf" << pdfOfReceipt() << 1;
        fixtures::Invoice invoice;
        // The receipt travels inside the invoice as its PDF copy. The match is reported under the
        // name of the XML file, with the page counted in the PDF.
        invoice.bodies[0].pdf = pdfOfReceipt();
        QTest::newRow("PDF copy of an invoice")
            << "Documenti_Allegati/fattura.xml" << fixtures::invoiceXml(invoice) << 1;
        // This picture lies in the program folder itself and no field names it. It belongs to card
        // 2 through the number in its file name.
        QTest::newRow("receipt photo") << "2.jpg" << pictureOfReceipt("JPG") << 1;
        QTest::newRow("attached picture")
            << "Documenti_Allegati/ricevuta.png" << pictureOfReceipt("PNG") << 1;
        QTest::newRow("scanned PDF") << "Documenti_Allegati/scansione.pdf" << scannedPdf() << 1;
    }
    void readSources() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, page);
        // Catches a fixture that failed to draw or encode, which would otherwise look like a fault
        // in the reading.
        QVERIFY(bytes.size() > 1000);
        TempProgramFolder folder;
        QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati")));
        folder.write(name, bytes);
        const bool attached = name.startsWith(QLatin1String("Documenti_Allegati/"));
        // File01 holds the bare name, so the 19 characters of "Documenti_Allegati/" are cut off:
        // "Documenti_Allegati/ricevuta.png" becomes "ricevuta.png". The numbered photo needs no
        // such field, and a plain sample card stands at position 2.
        writeCards(folder.path(),
                   {sampleCard(1), attached ? cardNaming(name.mid(19)) : sampleCard(2)});
        TextIndex index(folder.path());
        // Pictures only OCR reads wait for the second pass.
        const search::UpdateResult first = index.update(TextIndex::Scope::TextOnly);
        QVERIFY2(first.ok, qPrintable(first.error));
        // The picture files are what leaves the first pass incomplete. The scanned PDF does not,
        // although its page has no text of its own.
        QCOMPARE(first.complete,
                 !name.endsWith(QLatin1String(".jpg")) && !name.endsWith(QLatin1String(".png")));
        // Without a scope the update takes in the pictures as well, so nothing may be left waiting
        // after it.
        QVERIFY(index.update().complete);
        // The three searches cover a word printed in capitals, the beginning of a name and a
        // number.
        for (const QString &typed :
             {QStringLiteral("versamento"), QStringLiteral("chiaraval"), QStringLiteral("4711")}) {
            const search::SearchResult r = index.search(typed);
            QCOMPARE(r.cards.keys(), QList<qint64>{2});
            const search::Match m = r.cards.value(2).first();
            QCOMPARE(m.file, name);
            QCOMPARE(m.page, page);
            // The exact snippet is not compared, since the text around the match depends on how
            // the page was read; a marked word is enough.
            QVERIFY2(m.snippet.marked().contains(u'\u00ab'), qPrintable(m.snippet.marked()));
        }
    }

    void fieldMatchNamesTheField() {
        TempProgramFolder folder;
        writeCards(folder.path(), {cardWith({{Field::Causale, QStringLiteral("Rata del mutuo")}})});
        TextIndex index(folder.path());
        QVERIFY(index.update().ok);
        const search::SearchResult r = index.search(QStringLiteral("mutuo"));
        QCOMPARE(r.cards.keys(), QList<qint64>{1});
        // The match names the field by its identifier, and a value this short is shown whole, with
        // no ellipsis.
        QCOMPARE(r.cards[1].first().field, QStringLiteral("Causale"));
        QCOMPARE(r.cards[1].first().snippet.marked(), QStringLiteral("Rata del \u00abmutuo\u00bb"));
    }

    // Only what changed is read again, and what it says now is what is found.
    void changesReachTheIndex() {
        TempProgramFolder folder;
        writeDocument(folder, QStringLiteral("a.txt"), "primo avviso");
        writeDocument(folder, QStringLiteral("b.txt"), "bolletta ordinaria");
        writeCards(folder.path(),
                   {cardNaming(QStringLiteral("a.txt")), cardNaming(QStringLiteral("b.txt")),
                    cardWith({{Field::Note, QStringLiteral("ordinaria")}})});
        TextIndex index(folder.path());
        // The count takes in cards as well as documents, which the later figures in this test
        // depend on.
        QCOMPARE(index.update().read, 5); // three cards, two documents
        // A second update over an unchanged folder must recognise that and read nothing.
        QCOMPARE(index.update().read, 0);
        QCOMPARE(found(index, QStringLiteral("avviso")), QList<qint64>{1});

        // Changed.
        writeDocument(folder, QStringLiteral("a.txt"), "secondo sollecito di pagamento");
        // The document alone is read again; the card that names it has not changed.
        QCOMPARE(index.update().read, 1);
        QCOMPARE(found(index, QStringLiteral("avviso")), QList<qint64>{});
        QCOMPARE(found(index, QStringLiteral("sollecito")), QList<qint64>{1});
        // Removed.
        QVERIFY(QFile::remove(folder.file(QStringLiteral("Documenti_Allegati/b.txt"))));
        // Nothing is left to read when a file goes away, yet its words must still leave the index.
        // Card 2 was found through b.txt and disappears; card 3 has the word in its own note and
        // stays.
        QCOMPARE(index.update().read, 0);
        QCOMPARE(found(index, QStringLiteral("ordinaria")), QList<qint64>{3});
        // Added: a name the card already held, whose document arrives later.
        writeDocument(folder, QStringLiteral("b.txt"), "bolletta ordinaria di nuovo");
        // Card 2 kept the name b.txt all along, so the document's return is enough to find it
        // again and the card itself is not read.
        QCOMPARE(index.update().read, 1);
        QCOMPARE(found(index, QStringLiteral("ordinaria")), (QList<qint64>{2, 3}));

        // A card rewritten: its old words go, its new ones come, the others are not read.
        {
            // The block ends the life of this Archive before the index looks at the folder again.
            Archive archive(folder.path());
            QVERIFY(archive.open());
            QVERIFY(archive.rewrite(3, cardWith({{Field::Note, QStringLiteral("straordinaria")}})));
        }
        QCOMPARE(index.update().read, 1);
        // "straordinaria" contains "ordinaria" but does not begin with it, so card 3 leaves this
        // result.
        QCOMPARE(found(index, QStringLiteral("ordinaria")), QList<qint64>{2});
        QCOMPARE(found(index, QStringLiteral("straordinaria")), QList<qint64>{3});
        // A card that stops naming a document no longer finds it.
        {
            Archive archive(folder.path());
            QVERIFY(archive.open());
            QVERIFY(archive.rewrite(1, sampleCard(1)));
        }
        // The document a.txt is still in the folder, but no card names it any more, so its words
        // have no card to lead to.
        QVERIFY(index.update().ok);
        QCOMPARE(found(index, QStringLiteral("sollecito")), QList<qint64>{});
    }

    // Each value selects a branch of the test below; "scribbled" is the one that reaches the final
    // else.
    void damagedIndexIsBuiltAgain_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("another database") << "foreign";
        QTest::newRow("pages overwritten") << "scribbled";
    }
    void damagedIndexIsBuiltAgain() {
        QFETCH(QString, damage);
        TempProgramFolder folder;
        QList<TScheda> cards;
        // Three hundred cards make the index file large enough for cutting and overwriting to
        // reach real content. The card added after them, at position 301, has a word of its own.
        for (int i = 0; i < 300; ++i)
            cards << cardWith({{Field::Note, QStringLiteral("nota numero %1 conguaglio").arg(i)}});
        cards << cardWith({{Field::Note, QStringLiteral("rimborso")}});
        writeCards(folder.path(), cards);
        const QString path = TextIndex::pathFor(folder.path());
        {
            // The index object is gone at the end of this block, so the file is closed before it
            // is damaged.
            TextIndex index(folder.path());
            QVERIFY(index.update().ok);
            QCOMPARE(found(index, QStringLiteral("rimborso")), QList<qint64>{301});
        }
        QFile file(path);
        const qint64 size = file.size();
        // More than two blocks of 4096 bytes, so that the damage done below has something to hit.
        QVERIFY(size > 8192);
        if (damage == "deleted") {
            QVERIFY(file.remove());
        } else if (damage == "truncated") {
            QVERIFY(file.resize(size / 2));
        } else if (damage == "garbage") {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(5000, 'x'));
            file.close();
        } else if (damage == "foreign") {
            // The index is removed first, otherwise sqlite3 would run its statements on it. What
            // takes its place is a sound SQLite database that opens without error; it is its
            // content, a meta table with an unknown format, that gives it away.
            QVERIFY(file.remove());
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"),
                         {path, QStringLiteral("CREATE TABLE meta(key, value); INSERT INTO meta "
                                               "VALUES('format', 'altro');")});
            QVERIFY2(sqlite.waitForFinished() && sqlite.exitCode() == 0,
                     "sqlite3 is needed (Debian package sqlite3)");
        } else {
            // Every page after the first few overwritten, the header still whole.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The first three blocks, up to offset 12288, stay as they were. In a file of 40960
            // bytes the loop overwrites the seven blocks from 12288 to 36864.
            for (qint64 at = 4096 * 3; at < size; at += 4096) {
                file.seek(at);
                file.write(QByteArray(4096, '\x55'));
            }
            file.close();
        }
        // A new object meets the damaged file and must report success from an ordinary update().
        // The cards in the folder are untouched, so all the index held can be read from them
        // again.
        TextIndex index(folder.path());
        const search::UpdateResult u = index.update();
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(found(index, QStringLiteral("rimborso")), QList<qint64>{301});
        // The numbered notes have this word and the last card does not: 300 of 301.
        QCOMPARE(found(index, QStringLiteral("conguaglio")).size(), 300);
    }

    // An interrupted first build keeps what it did and goes on from there.
    void interruptedBuildResumes() {
        TempProgramFolder folder;
        QList<TScheda> cards;
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("doc%1.txt").arg(i);
            // Every document shares "documento", which counts how many were indexed, and has one
            // word with its own number, which tells it from the others.
            writeDocument(folder, name,
                          QStringLiteral("documento %1 parolaunica%1").arg(i).toUtf8());
            cards << cardNaming(name);
        }
        writeCards(folder.path(), cards);
        std::atomic_bool cancel = false;
        qint64 lastTotal = 0;
        {
            TextIndex index(folder.path());
            const search::UpdateResult u = index.update(
                TextIndex::Scope::Everything,
                [&](qint64 done, qint64 total) {
                    lastTotal = total;
                    // The flag is raised from inside the progress call, so the update stops at a
                    // known point, with eight documents done.
                    if (done == 8)
                        cancel = true;
                },
                &cancel);
            // Stopping on request is no error: ok stays true, and complete is what says that
            // something is missing.
            QVERIFY(u.ok);
            QVERIFY(!u.complete);
            // The progress total counts the 20 documents and leaves out the 20 cards, unlike the
            // read figure of an update.
            QCOMPARE(lastTotal, 20);
            const search::SearchResult r = index.search(QStringLiteral("documento"));
            // The search passes the incompleteness on, so that a caller can say that cards may be
            // missing, while the eight already done are found.
            QVERIFY(!r.complete);
            QCOMPARE(r.cards.size(), 8);
        }
        // A new object has nothing in memory from the first run, so whatever it continues from was
        // stored in the index file.
        TextIndex index(folder.path());
        const search::UpdateResult u = index.update();
        QVERIFY(u.complete);
        // 20 documents less the 8 already done. The cards would count here too, so they were all
        // read before the interruption and are not read twice.
        QCOMPARE(u.read, 12);
        const search::SearchResult r = index.search(QStringLiteral("documento"));
        QVERIFY(r.complete);
        QCOMPARE(r.cards.size(), 20);
        // The number 19 is chosen because words match by their start: "parolaunica1" would also
        // find 10 to 19. The loop counts from 0, so this is card 20.
        QCOMPARE(found(index, QStringLiteral("parolaunica19")), QList<qint64>{20});
    }

    // The index lives in the user's cache, one per program folder, never inside the folder.
    void placeOfTheIndex() {
        TempProgramFolder one, two;
        const QString a = TextIndex::pathFor(one.path()), b = TextIndex::pathFor(two.path());
        QVERIFY(a != b);
        // The path must lie below the directory that initTestCase() put into XDG_CACHE_HOME.
        QVERIFY(a.startsWith(g_cache->path() + QStringLiteral("/Cartuvia/")));
        writeCards(one.path(), {sampleCard(1)});
        TextIndex index(one.path());
        QVERIFY(index.update().ok);
        QVERIFY(QFile::exists(a));
        // Listed after the update, so an index or a temporary file left beside the cards would
        // show up here.
        QCOMPARE(QDir(one.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("Bollette.pro")});
    }

    void snippetOfALongPage() {
        const QString text = QStringLiteral(
            "Gentile cliente, con la presente la informiamo che nella prossima fattura troverà il "
            "conguaglio dei consumi dell'anno precedente, calcolato sulle letture effettive del "
            "contatore rilevate dal nostro tecnico.");
        // The snippet function is called directly, without an index or a folder, on terms parsed
        // just as they were typed.
        const search::Snippet s =
            search::snippet(text, search::parseTerms(QStringLiteral("CONGUAGLIO")));
        // Text is cut on both sides of the match, so there is an ellipsis at each end, and the
        // cuts fall between words.
        QCOMPARE(s.marked(), QStringLiteral("\u2026che nella prossima fattura troverà il "
                                            "\u00abconguaglio\u00bb dei consumi dell'anno "
                                            "precedente,\u2026"));
    }
};

QTEST_MAIN(TestTextIndex)
#include "tst_textindex.moc"
