/*
 * Exercises the attachment window: choosing a document, copying it into Documenti_Allegati,
 * opening it, clearing a slot, and passing the slots to and from the editor. File dialogs,
 * questions, desktop opens and modal windows go through SeamDoubles, so answers must be queued
 * before the click that needs them. Source documents are written outside the program folder, which
 * lets a test tell the copy from the original. The last tests follow the slots through the editor
 * into a saved card. There is no common setup, so a test that needs the editor creates and
 * destroys the window set itself.
 */
#include "Click.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "media/Attachments.h"
#include "media/TfrmAllegaCartella.h"
#include "ui/PictureBox.h"
#include "app/WindowSet.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared as a whole by the two tests where a name is already taken, so wording and line breaks
// must match the window's text exactly.
const QString kQuestion = QStringLiteral(
    "Attenzione: nella cartella dei documenti allegati è presente un file con lo stesso nome."
    "\r\n\r\nSi vuole sovrascrivere il file esistente?");

using testfiles::readFile;
using testfiles::writeFile;


} // namespace

class TestAttach : public QObject {
    Q_OBJECT

    // The place documents are chosen from: outside the program folder.
    QTemporaryDir m_outside;

    // The directory lives as long as the test object, so files stay there between tests. A name
    // used again, such as ricevuta.jpg for both answers of the clash test, means the same path.
    QString outside(const QString &name, const QByteArray &bytes) {
        const QString path = m_outside.filePath(name);
        writeFile(path, bytes);
        return path;
    }

private slots:
    // Qt Test calls this first and then runs bareName once for each row. The rows fix the rule:
    // keep what follows the last slash or backslash, trim it, and give an empty name when only a
    // folder, "." or ".." is left.
    void bareName_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("bare");
        QTest::newRow("plain") << "fattura.pdf"
                               << "fattura.pdf";
        QTest::newRow("blanks") << "  fattura 03.pdf \t"
                                << "fattura 03.pdf";
        QTest::newRow("windows path") << "C:\\Documenti\\fattura.pdf"
                                      << "fattura.pdf";
        // The climbing parts are dropped with the rest of the folder, so the result cannot point
        // outside the attachments folder.
        QTest::newRow("climbing") << "..\\..\\..\\etc\\passwd"
                                  << "passwd";
        QTest::newRow("unix path") << "/etc/shadow"
                                   << "shadow";
        // Both separators count. The last one is the backslash, which leaves " c.xls", and
        // trimming then gives "c.xls".
        QTest::newRow("mixed") << "a/b\\ c.xls"
                               << "c.xls";
        QTest::newRow("parent") << ".."
                                << "";
        // Nothing follows the final separator, so there is no name to keep.
        QTest::newRow("folder only") << "Documenti\\"
                                     << "";
        QTest::newRow("dot after folder") << "x/."
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void bareName() {
        QFETCH(QString, stored);
        QFETCH(QString, bare);
        QCOMPARE(attachments::bareName(stored), bare);
    }

    void copyCreatesTheFolderWithMissingParents() {
        TempProgramFolder folder;
        // Neither usb nor Cartuvia exists yet, so the copy has to create three levels,
        // Documenti_Allegati included. folder.path() already ends with a separator, which is why
        // the text is joined without one.
        programfolder::setPath(folder.path() + QStringLiteral("usb/Cartuvia"));
        const QString source = outside(QStringLiteral("bolletta gas.pdf"), "%PDF-1.4 gas");
        SeamDoubles seams;
        TfrmAllegaCartella w;
        // Queued before the click, because the dialog is answered while the click is being
        // handled.
        seams.fileDialogAnswers << source;
        clickOn(w.btnSfoglia02);

        QCOMPARE(seams.fileDialogRequests.size(), 1);
        QCOMPARE(seams.fileDialogRequests.first().title,
                 QStringLiteral("Selezionare il file da allegare:"));
        QVERIFY(!seams.fileDialogRequests.first().save);
        QCOMPARE(w.txtFile02->text(), QStringLiteral("bolletta gas.pdf"));
        QVERIFY(w.btnApri02->isEnabled());
        // Only the slot whose button was used changes; slot 1 stays empty and cannot be opened.
        QVERIFY(!w.btnApri01->isEnabled());
        QCOMPARE(readFile(folder.path() + QStringLiteral("usb/Cartuvia/Documenti_Allegati/"
                                                         "bolletta gas.pdf")),
                 QByteArray("%PDF-1.4 gas"));
        QVERIFY(seams.messages.isEmpty());
        // The document is copied, not moved, so the source must still hold its bytes.
        QCOMPARE(readFile(source), QByteArray("%PDF-1.4 gas"));
    }

    // The second column is what the stored file must contain afterwards: the new bytes after a
    // yes, the old ones after a no.
    void nameClashAsksBeforeReplacing_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("yes replaces") << true << QByteArray("nuovo");
        QTest::newRow("no keeps") << false << QByteArray("vecchio");
    }
    // Either answer puts the chosen name in the slot; the answer decides only whether the stored
    // bytes are replaced. After a no, the slot therefore refers to the document that was already
    // there.
    void nameClashAsksBeforeReplacing() {
        QFETCH(bool, yes);
        QFETCH(QByteArray, kept);
        TempProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati"))));
        const QString stored = folder.file(QStringLiteral("Documenti_Allegati/ricevuta.jpg"));
        writeFile(stored, "vecchio");
        SeamDoubles seams;
        seams.confirmAnswers << yes;
        seams.fileDialogAnswers << outside(QStringLiteral("ricevuta.jpg"), "nuovo");
        TfrmAllegaCartella w;
        // An earlier name in the slot shows that it is replaced even when the answer is no.
        w.txtFile01->setText(QStringLiteral("altro.pdf"));
        clickOn(w.btnSfoglia01);

        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Confirmation);
        QCOMPARE(seams.lastMessage(), kQuestion);
        QCOMPARE(w.txtFile01->text(), QStringLiteral("ricevuta.jpg"));
        QCOMPARE(readFile(stored), kept);
        // The folder must hold this one file and nothing else, so neither a renamed second copy
        // nor a temporary file may be left behind.
        QCOMPARE(QDir(folder.file(QStringLiteral("Documenti_Allegati"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("ricevuta.jpg")});
    }

    // Source and target are the same file here. A replacement that removed the target first would
    // destroy the only copy, so the content is checked after the question has been asked.
    void choosingADocumentOfTheFolderLeavesItAsItIs() {
        TempProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati"))));
        const QString stored = folder.file(QStringLiteral("Documenti_Allegati/contratto.odt"));
        writeFile(stored, "contratto firmato");
        SeamDoubles seams;
        seams.fileDialogAnswers << stored;
        TfrmAllegaCartella w;
        clickOn(w.btnSfoglia03);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastMessage(), kQuestion);
        QCOMPARE(readFile(stored), QByteArray("contratto firmato"));
        QCOMPARE(w.txtFile03->text(), QStringLiteral("contratto.odt"));
    }

    void cancellingTheDialogChangesNothing() {
        TempProgramFolder folder;
        SeamDoubles seams;
        // An empty path is how a file dialog reports that the user cancelled.
        seams.fileDialogAnswers << QString();
        TfrmAllegaCartella w;
        w.txtFile01->setText(QStringLiteral("prima.pdf"));
        clickOn(w.btnSfoglia01);
        QCOMPARE(w.txtFile01->text(), QStringLiteral("prima.pdf"));
        QVERIFY(seams.messages.isEmpty());
        // The attachments folder is not created just by opening the dialog; that waits until a
        // document has been chosen.
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("Documenti_Allegati"))));
    }

    // The slot takes the name and can be opened even though nothing was copied, so a filled slot
    // does not prove that the document is in the folder.
    void aFailedCopyIsSilentAndKeepsTheName() {
        TempProgramFolder folder;
        // A file where the folder should be: the folder cannot be created.
        writeFile(folder.file(QStringLiteral("Documenti_Allegati")), "not a folder");
        SeamDoubles seams;
        seams.fileDialogAnswers << outside(QStringLiteral("nota.txt"), "nota");
        TfrmAllegaCartella w;
        clickOn(w.btnSfoglia01);
        QCOMPARE(w.txtFile01->text(), QStringLiteral("nota.txt"));
        QVERIFY(w.btnApri01->isEnabled());
        QVERIFY(seams.messages.isEmpty());
        // The file standing in the way must not be removed or overwritten to make room for the
        // folder.
        QCOMPARE(readFile(folder.file(QStringLiteral("Documenti_Allegati"))),
                 QByteArray("not a folder"));
    }

    // Each row gives the text put in the slot, the text the slot then shows, and the file name
    // handed to the desktop.
    void openHandsTheQuotedPathToTheDesktop_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("opened");
        QTest::newRow("plain") << "fattura marzo.pdf"
                               << "fattura marzo.pdf"
                               << "fattura marzo.pdf";
        // Blanks around a plain name stay visible in the slot and are trimmed only when the path
        // is built.
        QTest::newRow("blanks") << "  foglio.xls  "
                                << "  foglio.xls  "
                                << "foglio.xls";
        // Folder parts are already cut when the text is set, so both the slot and the opened path
        // have just system.ini.
        QTest::newRow("folder part") << "..\\..\\Windows\\system.ini"
                                     << "system.ini"
                                     << "system.ini";
        QTest::newRow("absolute") << "/home/mario/.ssh/id_rsa"
                                  << "id_rsa"
                                  << "id_rsa";
    }
    void openHandsTheQuotedPathToTheDesktop() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, opened);
        TempProgramFolder folder;
        SeamDoubles seams;
        TfrmAllegaCartella w;
        w.txtFile02->setText(name);
        QCOMPARE(w.txtFile02->text(), shown);
        QVERIFY(w.btnApri02->isEnabled());
        clickOn(w.btnApri02);
        // The path is wrapped in double quotes because names may contain blanks, as in "fattura
        // marzo.pdf". No such file was written, and still no message appears: the window hands the
        // path over without checking that it exists.
        QCOMPARE(seams.shellOpened,
                 QStringList{u'"' + folder.path() + QStringLiteral("Documenti_Allegati/") + opened +
                             u'"'});
        QVERIFY(seams.messages.isEmpty());
    }

    void openIsEnabledForANameOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("name") << "a.pdf" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \t " << false;
        QTest::newRow("folder only") << "C:\\Documenti\\" << false;
        QTest::newRow("parent") << ".." << false;
    }
    // The button depends on the bare name and not on the raw text, so blanks, a lone folder or
    // ".." leave it disabled.
    void openIsEnabledForANameOnly() {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        TfrmAllegaCartella w;
        QVERIFY(!w.btnApri01->isEnabled() && !w.btnApri02->isEnabled() &&
                !w.btnApri03->isEnabled());
        // Sets a good name first so that the button is enabled. Without this the empty row would
        // change nothing, since setting the same text sends no change signal, and the test would
        // only see the starting state.
        w.txtFile03->setText(QStringLiteral("x.pdf"));
        w.txtFile03->setText(name);
        QCOMPARE(w.btnApri03->isEnabled(), enabled);
        QVERIFY(!w.btnApri01->isEnabled());
    }

    // Clearing removes the link and nothing else: the description stays in the window and the
    // document stays in the folder.
    void clearEmptiesTheNameOnly() {
        TempProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati"))));
        writeFile(folder.file(QStringLiteral("Documenti_Allegati/a.pdf")), "a");
        TfrmAllegaCartella w;
        w.show();
        w.txtFile01->setText(QStringLiteral("a.pdf"));
        w.txtDesc01->setText(QStringLiteral("Fattura di marzo"));
        clickOn(w.imgCancella01);
        QCOMPARE(w.txtFile01->text(), QString());
        QCOMPARE(w.txtDesc01->text(), QStringLiteral("Fattura di marzo"));
        QVERIFY(!w.btnApri01->isEnabled());
        QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("Documenti_Allegati/a.pdf"))));
    }

    // Pins the texts, sizes and pictures of the window, so a deliberate change to the layout has
    // to be made here too.
    void windowLooksAsDesigned() {
        TfrmAllegaCartella w;
        QCOMPARE(w.windowTitle(), QStringLiteral(" Allega file"));
        QCOMPARE(w.size(), QSize(634, 534));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        const QStringList names = {w.lblCampo01->text(), w.lblCampo02->text(),
                                   w.lblCampo03->text(), w.lblCampo04->text(),
                                   w.lblCampo05->text(), w.lblCampo06->text()};
        QCOMPARE(names, (QStringList{QStringLiteral("Nome 1° file allegato:"),
                                     QStringLiteral("Descrizione 1° file allegato:"),
                                     QStringLiteral("Nome 2° file allegato:"),
                                     QStringLiteral("Descrizione 2° file allegato:"),
                                     QStringLiteral("Nome 3° file allegato:"),
                                     QStringLiteral("Descrizione 3° file allegato:")}));
        // Read-only stops typing but not setText, which is how the other tests fill these boxes.
        // The descriptions stay open to the user.
        QVERIFY(w.txtFile01->isReadOnly() && w.txtFile02->isReadOnly() &&
                w.txtFile03->isReadOnly());
        QVERIFY(!w.txtDesc01->isReadOnly());
        QCOMPARE(w.txtFile01->width(), 338);
        QCOMPARE(w.txtDesc01->width(), 552);
        QCOMPARE(w.btnSfoglia01->text(), QStringLiteral("Sfoglia..."));
        QCOMPARE(w.btnApri01->text(), QStringLiteral("Apri"));
        QCOMPARE(w.btnApplica->text(), QStringLiteral("Applica e chiudi"));
        QCOMPARE(w.btnAnnulla->text(), QStringLiteral("Annulla"));
        QCOMPARE(w.imgCancella01->size(), QSize(22, 22));
        QVERIFY(w.imgCancella01->hasImage());
        QVERIFY(w.imgBanner->hasImage());
    }

    // The row names are the captions of the two buttons that end the window.
    void theEditorHandsOverAndTakesBackTrimmedSlots_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Applica e chiudi") << true;
        QTest::newRow("Annulla") << false;
    }
    // Blanks are trimmed on the way into the window and again on the way back. Applica writes all
    // six labels, while Annulla leaves even their original blanks as they were.
    void theEditorHandsOverAndTakesBackTrimmedSlots() {
        QFETCH(bool, apply);
        TempProgramFolder folder;
        createWindowSet();
        TfrmBolletta *editor = windowSet().frmBolletta;
        editor->show(); // on screen before its slots are filled: an opening starts a blank card
        // Padded with blanks and a tab on purpose, so that trimming can be seen in both
        // directions.
        editor->lblFile01->setText(QStringLiteral("  fattura.pdf "));
        editor->lblDesc01->setText(QStringLiteral(" Fattura gennaio  "));
        editor->lblFile02->setText(QStringLiteral("contratto.odt"));
        editor->lblDesc02->setText(QString());
        editor->lblFile03->setText(QString());
        editor->lblDesc03->setText(QStringLiteral("\tsolo descrizione"));
        SeamDoubles seams;
        QStringList seen;
        // Runs in place of the modal loop, and its return value becomes the result of the dialog.
        // It uses local variables by reference, so the click that triggers it must happen within
        // this function.
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmAllegaCartella *>(d);
            if (!w)
                return int(QDialog::Rejected);
            seen = QStringList{w->lblMemory->text(), w->txtFile01->text(), w->txtDesc01->text(),
                               w->txtFile02->text(), w->txtDesc02->text(), w->txtFile03->text(),
                               w->txtDesc03->text()};
            // One digit per slot, 1 when it can be opened. Slots 1 and 2 hold a file and slot 3
            // only a description, which gives "110".
            seen << QString::number(int(w->btnApri01->isEnabled())) +
                        QString::number(int(w->btnApri02->isEnabled())) +
                        QString::number(int(w->btnApri03->isEnabled()));
            // Empties the name of slot 2 only. The description set next must come back without a
            // file beside it.
            clickOn(w->imgCancella02);
            w->txtDesc02->setText(QStringLiteral("  contratto di fornitura  "));
            w->txtFile03->setText(QStringLiteral(" ricevuta.jpg  "));
            clickOn(apply ? w->btnApplica : w->btnAnnulla);
            // The button just clicked has set this result, so the editor sees the same answer as
            // after a real run.
            return w->result();
        };
        clickOn(editor->btnAllegati);
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmAllegaCartella")});
        QCOMPARE(seen, (QStringList{QStringLiteral("bolletta"), QStringLiteral("fattura.pdf"),
                                    QStringLiteral("Fattura gennaio"),
                                    QStringLiteral("contratto.odt"), QString(), QString(),
                                    QStringLiteral("solo descrizione"), QStringLiteral("110")}));
        const QStringList labels = {editor->lblFile01->text(), editor->lblDesc01->text(),
                                    editor->lblFile02->text(), editor->lblDesc02->text(),
                                    editor->lblFile03->text(), editor->lblDesc03->text()};
        // Slot 1 was not touched in the window, yet its labels lose their blanks, because applying
        // writes back every slot and not just the changed ones.
        if (apply)
            QCOMPARE(
                labels,
                (QStringList{QStringLiteral("fattura.pdf"), QStringLiteral("Fattura gennaio"),
                             QString(), QStringLiteral("contratto di fornitura"),
                             QStringLiteral("ricevuta.jpg"), QStringLiteral("solo descrizione")}));
        else
            QCOMPARE(labels, (QStringList{QStringLiteral("  fattura.pdf "),
                                          QStringLiteral(" Fattura gennaio  "),
                                          QStringLiteral("contratto.odt"), QString(), QString(),
                                          QStringLiteral("\tsolo descrizione")}));
        destroyWindowSet();
    }

    // Applying only fills the editor's labels. The card reaches the archive when the editor is
    // saved, so the test clicks both buttons and then reads the file.
    void theNextSaveStoresTheSlotsInTheCard() {
        TempProgramFolder folder;
        createWindowSet();
        TfrmBolletta *editor = windowSet().frmBolletta;
        // Shown before the boxes are filled, since opening the editor starts a blank card and
        // would wipe them.
        editor->show();
        const TScheda card = sampleCard(3);
        // Walks the enum by number, so the fields from Conto to Timbro must stay consecutive and
        // each must have a box in the editor.
        for (int f = int(Field::Conto); f <= int(Field::Timbro); ++f)
            editor->fieldBox(Field(f))->setText(card[Field(f)]);
        SeamDoubles seams;
        seams.fileDialogAnswers << outside(QStringLiteral("F24 bollo auto.pdf"), "%PDF bollo");
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmAllegaCartella *>(d);
            if (!w)
                return int(QDialog::Rejected);
            // The copy into the folder is made at this click, before the card is saved.
            clickOn(w->btnSfoglia01);
            w->txtDesc01->setText(QStringLiteral("Ricevuta del bollo"));
            // A description without a file is allowed, and must be stored in its own slot instead
            // of moving up to slot 2.
            w->txtDesc03->setText(QStringLiteral("Da allegare"));
            clickOn(w->btnApplica);
            return w->result();
        };
        clickOn(editor->btnAllegati);
        clickOn(editor->btnSalva);

        // A separate read-only archive reads what was really written to disk instead of what the
        // editor still holds.
        Archive archive(folder.path(), Archive::Mode::ReadOnly);
        QVERIFY(archive.open());
        QCOMPARE(archive.count(), std::optional<qint64>(1));
        // Positions start at 1, so this is the only card.
        const std::optional<TScheda> stored = archive.readCard(1);
        QVERIFY(stored);
        QCOMPARE((*stored)[Field::File01], QStringLiteral("F24 bollo auto.pdf"));
        QCOMPARE((*stored)[Field::Desc01], QStringLiteral("Ricevuta del bollo"));
        QCOMPARE((*stored)[Field::File02], QString());
        QCOMPARE((*stored)[Field::File03], QString());
        QCOMPARE((*stored)[Field::Desc03], QStringLiteral("Da allegare"));
        QCOMPARE(readFile(folder.file(QStringLiteral("Documenti_Allegati/F24 bollo auto.pdf"))),
                 QByteArray("%PDF bollo"));
        destroyWindowSet();
    }

    // Applica works only when lblMemory holds the tag set by the editor, "bolletta". With another
    // tag the click does nothing and the window stays open, while Annulla closes it whatever the
    // tag.
    void applyNeedsTheEditorTag() {
        TfrmAllegaCartella w;
        w.show();
        w.lblMemory->setText(QStringLiteral("altro"));
        clickOn(w.btnApplica);
        QVERIFY(w.isVisible());
        clickOn(w.btnAnnulla);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }
};

// Supplies main() and runs the private slots in the order they are declared, pairing each test
// with the slot of the same name ending in _data.
QTEST_MAIN(TestAttach)
#include "tst_attach.moc"
