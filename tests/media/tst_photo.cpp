// The receipt photo of the editor: photo files named by position, loading a JPEG or BMP from
// disk, saving it to a file of the user's choice, removing it; files checked with ImageMagick.
#include "TestSupport.h"

#include "editor/TfrmBolletta.h"
#include "media/Photo.h"
#include "app/WindowSet.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// Red grows with x and green with y while blue stays at 90, so the picture has no uniform area and
// differs with each size used here. For a width of 900, column 0 has red 0, column 450 has 127
// (450 * 255 / 900, rounded down) and column 899 has 254. The divisions sit inside the loops, so
// an empty size never divides by zero.
QImage gradientPicture(QSize size) {
    QImage i(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            i.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 90));
    return i;
}
} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so every
// run gets its own editor and no photo or card carries over. Tests that touch files make a
// TempProgramFolder first, and those that expect a dialog or message hold a SeamDoubles, which
// supplies the file dialog's answers and records requests and messages.
class TestPhoto : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

private slots:
    void init() {
        createWindowSet();
        ed = windowSet().frmBolletta;
        ed->show();
    }
    // Runs even when a check has failed and left the test function early; ed must not be used
    // after it, and init() fetches it again.
    void cleanup() { destroyWindowSet(); }

    void pathForPosition_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("name"); // empty: no photo file for this text
        QTest::newRow("one") << "1"
                             << "1.jpg";
        // Surrounding blanks are dropped before the name is built, so " 12 " gives 12.jpg.
        QTest::newRow("trimmed") << " 12 "
                                 << "12.jpg";
        QTest::newRow("hundred") << "100"
                                 << "100.jpg";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("zero") << "0"
                              << "";
        // Refused rather than normalised: "012" does not become 12.jpg.
        QTest::newRow("leading zero") << "012"
                                      << "";
        QTest::newRow("sign") << "-3"
                              << "";
        // A position must not lead out of the program folder, so text with a path in it gives no
        // file name at all.
        QTest::newRow("folder part") << "../7"
                                     << "";
        QTest::newRow("letters") << "7a"
                                 << "";
    }
    void pathForPosition() {
        QFETCH(QString, position);
        QFETCH(QString, name);
        TempProgramFolder folder;
        // The folder has to exist before this call, as the expected path lies inside it. Rows with
        // an empty name expect an empty string, not the path of the folder.
        QCOMPARE(photo::pathForPosition(position), name.isEmpty() ? QString() : folder.file(name));
    }

    void loadFromDisk_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << "ricevuta.jpg" << QByteArray("JPG");
        QTest::newRow("jpeg long extension") << "ricevuta.jpeg" << QByteArray("JPG");
        QTest::newRow("bitmap") << "ricevuta.bmp" << QByteArray("BMP");
    }
    // Follows a photo from the file dialog into the editor and from there to the card's file. The
    // source lies outside the program folder, so a 1.jpg found there can only come from saving the
    // card.
    void loadFromDisk() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, format);
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir outside;
        const QString path = outside.filePath(fileName);
        QVERIFY(gradientPicture(QSize(900, 700)).save(path, format.constData()));
        writeCards(folder.path(), {sampleCard(1)});
        // Makes card 1 the current one, which is why the photo is later expected in 1.jpg.
        ed->cmdPrimoClick();
        // The answer must be queued before the click, because the dialog is answered while the
        // click is being handled.
        seams.fileDialogAnswers << path;
        QTest::mouseClick(ed->btnCaricaFoto, Qt::LeftButton);
        QCOMPARE(seams.fileDialogRequests.size(), 1);
        const auto &r = seams.fileDialogRequests.first();
        QVERIFY(!r.save);
        QCOMPARE(r.title,
                 QStringLiteral("Selezionare un file di immagine in formato Jpeg o Bitmap."));
        QCOMPARE(r.filter, QStringLiteral("Immagine JPEG (*.jpg *.jpeg);;Immagine Bitmap (*.bmp)"));
        QCOMPARE(ed->imgFoto->image().size(), QSize(900, 700));
        QVERIFY(seams.messages.isEmpty());
        // Nothing is written until the card is saved; then the photo is stored as JPEG.
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("1.jpg"))));
        ed->btnSalvaClick();
        // The bitmap row ends here as a JPEG too, with its 900x700 pixels kept.
        QCOMPARE(identify(folder.file(QStringLiteral("1.jpg"))), QStringLiteral("JPEG 900x700"));
    }

    void loadCancelledOrUnreadable() {
        TempProgramFolder folder;
        SeamDoubles seams;
        const QImage current = gradientPicture(QSize(50, 40));
        ed->imgFoto->setImage(current);
        seams.fileDialogAnswers << QString(); // cancel
        ed->btnCaricaFotoClick();
        QCOMPARE(ed->imgFoto->image(), current);
        QVERIFY(seams.messages.isEmpty());

        // A file that is no picture leaves the card's photo and says so.
        folder.write(QStringLiteral("falsa.jpg"), QByteArray("\xff\xd8 not really a jpeg", 20));
        // The content begins with the two bytes that start a JPEG, so neither the extension nor
        // the file's start gives it away; it has to fail in decoding.
        seams.fileDialogAnswers << folder.file(QStringLiteral("falsa.jpg"));
        ed->btnCaricaFotoClick();
        QCOMPARE(ed->imgFoto->image(), current);
        // Exactly one message: the cancelled dialog before it stayed silent, and only the
        // unreadable file warns.
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("Attenzione: il file falsa.jpg non è un'immagine JPEG o Bitmap "
                                "leggibile.\n\r\n\rLa foto della scheda corrente non è stata "
                                "modificata."));
    }

    void saveToChosenFile_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("identified");
        QTest::newRow("jpg") << "copia.jpg"
                             << "copia.jpg"
                             << "JPEG 800x600";
        // The only row where the written name differs from the chosen one: "copia" becomes
        // copia.jpg.
        QTest::newRow("no extension") << "copia"
                                      << "copia.jpg"
                                      << "JPEG 800x600";
        // The extension decides the format even though the dialog's filter offers only JPEG. BMP3
        // is ImageMagick's name for a version 3 bitmap.
        QTest::newRow("bitmap by its extension") << "copia.bmp"
                                                 << "copia.bmp"
                                                 << "BMP3 800x600";
    }
    void saveToChosenFile() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, identified);
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir outside;
        const QImage picture = gradientPicture(QSize(800, 600));
        ed->imgFoto->setImage(picture);
        seams.fileDialogAnswers << outside.filePath(chosen);
        QTest::mouseClick(ed->btnSalvaFoto, Qt::LeftButton);
        const auto &r = seams.fileDialogRequests.first();
        QVERIFY(r.save);
        QCOMPARE(r.title, QStringLiteral(
                              "Selezionare la cartella in cui si desidera salvare il file Jpeg."));
        QCOMPARE(r.fileName, QStringLiteral("Foto.jpg"));
        QCOMPARE(r.filter, QStringLiteral("File Jpeg (*.jpg)"));
        QCOMPARE(r.defaultSuffix, QStringLiteral("jpg"));
        QCOMPARE(identify(outside.filePath(written)), identified);
        QCOMPARE(ed->imgFoto->image(), picture);
        QVERIFY(seams.messages.isEmpty());
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty()); // card photo untouched
    }

    void saveToChosenFileFails_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("unknown extension") << "copia.xyz";
        // The folder "manca" is never created, so the save has to fail instead of making it.
        QTest::newRow("missing folder") << "manca/copia.jpg";
    }
    void saveToChosenFileFails() {
        QFETCH(QString, chosen);
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir outside;
        const QImage picture = gradientPicture(QSize(80, 60));
        ed->imgFoto->setImage(picture);
        const QString path = outside.filePath(chosen);
        seams.fileDialogAnswers << path;
        ed->btnSalvaFotoClick();
        QCOMPARE(ed->imgFoto->image(), picture); // a later save must not store the placeholder
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        // The warning shows the whole path with the platform's separators, whereas the one for a
        // failed load shows the file name alone.
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("Attenzione: non è stato possibile salvare la foto nel file "
                                "%1.\n\r\n\rAccertarsi di possedere i privilegi di scrittura "
                                "nella cartella scelta e di indicare un nome di file con "
                                "estensione .jpg.")
                     .arg(QDir::toNativeSeparators(path)));
        QVERIFY(!QFileInfo::exists(path));
    }

    void removeThenLeaveKeepsFile() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // The second card gives cmdAvantiClick() somewhere to go.
        writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        QVERIFY(gradientPicture(QSize(640, 480)).save(folder.file(QStringLiteral("1.jpg"))));
        // Comparing bytes instead of pixels also reveals a file that was merely encoded again.
        const QByteArray before = folder.read(QStringLiteral("1.jpg"));
        ed->cmdPrimoClick();
        QCOMPARE(ed->imgFoto->image().size(), QSize(640, 480));
        QTest::mouseClick(ed->btnCancFoto, Qt::LeftButton);
        // Removal only swaps the shown picture for the one in imgBianco; the file is not touched
        // yet.
        QCOMPARE(ed->imgFoto->image(), ed->imgBianco->image());
        ed->cmdAvantiClick(); // leave without saving
        QCOMPARE(folder.read(QStringLiteral("1.jpg")), before);
        // Coming back reads the photo from disk again, which undoes the unsaved removal.
        ed->cmdPrimoClick();
        QCOMPARE(ed->imgFoto->image().size(), QSize(640, 480));
        QVERIFY(seams.messages.isEmpty());
    }

    void placeholderIsCopiedByValue() {
        ed->btnCancFotoClick();
        const QImage original = ed->imgBianco->image();
        QImage shown = ed->imgFoto->image();
        // QImage shares its pixels until one copy is written to; fill() detaches this copy, so the
        // picture held by imgBianco must stay as it was.
        shown.fill(Qt::black);
        ed->imgFoto->setImage(shown);
        QCOMPARE(ed->imgBianco->image(), original);
        // Proves that the black picture really arrived, without which the check above would mean
        // nothing.
        QVERIFY(ed->imgFoto->image() != original);
    }

    void atomicReplace() {
        TempProgramFolder folder;
        QVERIFY(photo::saveForPosition(QStringLiteral("3"), gradientPicture(QSize(30, 20))));
        QCOMPARE(identify(folder.file(QStringLiteral("3.jpg"))), QStringLiteral("JPEG 30x20"));
        // The second save meets an existing 3.jpg and must replace it whole: the size goes from
        // 30x20 to 60x40.
        QVERIFY(photo::saveForPosition(QStringLiteral("3"), gradientPicture(QSize(60, 40))));
        QCOMPARE(identify(folder.file(QStringLiteral("3.jpg"))), QStringLiteral("JPEG 60x40"));
        // No temporary files are left beside the photo.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("3.jpg")});
        // An empty position has no file name, so saving reports failure; loading position 4, which
        // was never saved, does the same.
        QVERIFY(!photo::saveForPosition(QString(), gradientPicture(QSize(30, 20))));
        QVERIFY(!photo::loadForPosition(QStringLiteral("4")));
    }
};

QTEST_MAIN(TestPhoto)
#include "tst_photo.moc"
