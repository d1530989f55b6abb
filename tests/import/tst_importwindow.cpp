// The import window, as a person uses it: opened from the editor with Ctrl+I, files added,
// the cards listed with their states, "Importa" storing the ticked ones, and a double click
// opening an incomplete card in the editor, filled, with its documents, and not stored.
#include "CliRun.h"
#include "Click.h"
#include "EditorFixture.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"
#include "Windows.h"

#include "app/TfrmAvvio.h"
#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "import/TfrmImporta.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

bool settled(TfrmImporta *w) {
    return QTest::qWaitFor([w] { return !w->isBusy(); }, 20000);
}

// The import window run modally, shown, with the file dialog's next file added and read;
// nothing when the dialog is another one or the window failed on the way.
TfrmImporta *withFileAdded(QDialog *d) {
    auto *w = qobject_cast<TfrmImporta *>(d);
    if (!w)
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowExposed(w) || !clickOn(w->btnAggiungi) || !settled(w))
        return nullptr;
    return w;
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

private slots:
    void init() {
        ed = showEditorForClicks();
        QVERIFY(ed);
    }
    void cleanup() { destroyWindowSet(); }

    void fromDropToStoredCards() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        fixtures::Invoice gas, water, other;
        gas.supplier = QStringLiteral("Gas Città Srl");
        gas.bodies[0].lines[0].description = QStringLiteral("Gas naturale");
        gas.bodies[0].pdf = QByteArray("%PDF-1.4 copia\n%%EOF\n");
        gas.bodies[0].pdfName = QStringLiteral("FT-1.pdf");
        water.bodies[0].number = QStringLiteral("FT-2");
        water.bodies[0].lines[0].description = QStringLiteral("Servizio idrico");
        other.supplier = QStringLiteral("Servizi Vari Srl");
        other.bodies[0].number = QStringLiteral("FT-3");
        other.bodies[0].lines[0].description = QStringLiteral("Canone");
        other.bodies[0].pdf = QByteArray("%PDF-1.4 altro\n%%EOF\n");
        const QByteArray zip = fixtures::zipOf({{"IT01_gas.xml", fixtures::invoiceXml(gas)},
                                                {"IT01_gas_MT_001.xml", "<FileMetadati/>"},
                                                {"IT01_acqua.xml", fixtures::invoiceXml(water)},
                                                {"IT01_altro.xml", fixtures::invoiceXml(other)}});
        const QString path = dir.filePath(QStringLiteral("fatture.zip"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size());
        f.close();
        seams.fileDialogAnswers = {path};

        QStringList states, states2;
        bool reached = false;
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmImporta *>(d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            if (!QTest::qWaitForWindowExposed(w))
                return int(QDialog::Rejected);
            if (!clickOn(w->btnAggiungi) || !settled(w))
                return int(QDialog::Rejected);
            states = column(w->lstFatture, 0);
            // Only the incomplete card is left unticked and out of "Importa".
            if (!clickOn(w->btnImporta) || !settled(w))
                return int(QDialog::Rejected);
            states2 = column(w->lstFatture, 0);
            QTreeWidget *tree = w->lstFatture;
            const QRect third = tree->visualItemRect(tree->topLevelItem(2));
            reached = doubleClickOn(tree->viewport(), third.center());
            if (!reached)
                w->reject();
            return w->result();
        };
        QTest::keyClick(ed->windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(reached);
        QCOMPARE(states, (QStringList{"Nuova", "Nuova", "Incompleta: manca il tipo di bolletta"}));
        QCOMPARE(states2, (QStringList{"Importata: scheda 1", "Importata: scheda 2",
                                       "Incompleta: manca il tipo di bolletta"}));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages[0].text,
                 QStringLiteral("Sono state inserite in archivio 2 schede."));

        Archive archive(folder.path(), Archive::Mode::ReadOnly);
        QVERIFY(archive.open());
        QCOMPARE(*archive.count(), 2);
        const TScheda first = *archive.readCard(1);
        QCOMPARE(first[Field::Intestatario], QStringLiteral("Gas Città Srl"));
        QCOMPARE(first[Field::TipoBolletta], QStringLiteral("Gas"));
        QCOMPARE(first[Field::File02], QStringLiteral("FT-1.pdf"));
        QCOMPARE(folder.read(QStringLiteral("Documenti_Allegati/FT-1.pdf")), gas.bodies[0].pdf);
        archive.close();

        // The incomplete card is in the editor, not stored, the missing box in focus.
        QVERIFY(ed->lblPosizione->text().isEmpty());
        QCOMPARE(ed->txtIntestatario->text(), QStringLiteral("Servizi Vari Srl"));
        QCOMPARE(ed->txtFattura->text(), QStringLiteral("FT-3"));
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("87,40"));
        QVERIFY(ed->txtTipoBolletta->text().isEmpty());
        QCOMPARE(ed->lblFile01->text(), QStringLiteral("IT01_altro.xml"));
        QCOMPARE(ed->lblFile02->text(), QStringLiteral("copia.pdf"));
        QCOMPARE(ed->lblDesc02->text(), QStringLiteral("Copia di cortesia"));
        QCOMPARE(folder.read(QStringLiteral("Documenti_Allegati/copia.pdf")), other.bodies[0].pdf);
        QCOMPARE(ed->focusWidget(), ed->txtTipoBolletta);
        QCOMPARE(QFileInfo(folder.file(QStringLiteral("Bollette.pro"))).size(),
                 qint64(2 * kRecordSize));

        // Completed and saved with Salva, it is the third card.
        QTest::keyClicks(ed->txtTipoBolletta, QStringLiteral("Canone"));
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("3"));
        QCOMPARE(seams.lastMessage(),
                 QStringLiteral("La scheda corrente è stata inserita in archivio."));
    }

    // From the main menu's row of tools, with the editor hidden: the incomplete card brings
    // the editor up in the menu's place.
    void fromMainMenu() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        fixtures::Invoice other;
        other.bodies[0].lines[0].description = QStringLiteral("Canone");
        const QString path = dir.filePath(QStringLiteral("IT01_x.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixtures::invoiceXml(other));
        f.close();
        seams.fileDialogAnswers = {path};
        ed->hide();
        TfrmAvvio *menu = windowSet().frmAvvio;
        menu->setWindowState(Qt::WindowNoState);
        menu->setGeometry(0, 0, 1280, 1024);
        menu->show();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        auto *tool = menu->findChild<QToolButton *>(QStringLiteral("btnImporta"));
        QVERIFY(tool);
        seams.onModal = [&](QDialog *d) {
            TfrmImporta *w = withFileAdded(d);
            if (!w)
                return int(QDialog::Rejected);
            QTreeWidget *tree = w->lstFatture;
            if (tree->topLevelItemCount() != 1 ||
                !doubleClickOn(tree->viewport(),
                               tree->visualItemRect(tree->topLevelItem(0)).center()))
                w->reject();
            return w->result();
        };
        QVERIFY(clickOn(tool));
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmImporta")});
        QVERIFY(ed->isVisible());
        QVERIFY(!menu->isVisible());
        QCOMPARE(ed->txtFattura->text(), QStringLiteral("FT-1"));
        QCOMPARE(ed->lblFile01->text(), QStringLiteral("IT01_x.xml"));
        QCOMPARE(ed->focusWidget(), ed->txtTipoBolletta);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("Bollette.pro"))));
    }

    // An invoice without a due date, completed in the editor and saved, is known on the next
    // import of the same file, at the window and on the command line; an unreadable file's
    // reason and a long file name are read whole on the line below the list.
    void completedInvoiceIsKnownAgain() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        fixtures::Invoice gas;
        gas.supplier = QStringLiteral("Gas Città Srl");
        gas.bodies[0].lines[0].description = QStringLiteral("Gas naturale");
        gas.bodies[0].payments[0][0].due.clear();
        const QString longName =
            QStringLiteral("IT01234567890_fattura_elettronica_del_fornitore_del_gas_di_casa_"
                           "per_il_bimestre_gennaio_febbraio_2024.xml");
        const QByteArray zip = fixtures::zipOf(
            {{longName, fixtures::invoiceXml(gas)}, {"IT01_rotto.xml", "<FatturaElettronica><a>"}});
        const QString path = dir.filePath(QStringLiteral("fatture.zip"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size());
        f.close();
        seams.fileDialogAnswers = {path, path};

        QStringList states, details, again;
        bool opened = false;
        const auto importWindow = [&](QDialog *d) {
            TfrmImporta *w = withFileAdded(d);
            if (!w)
                return int(QDialog::Rejected);
            QTreeWidget *tree = w->lstFatture;
            if (!states.isEmpty()) {
                again = column(tree, 0);
                return int(QDialog::Rejected);
            }
            states = column(tree, 0);
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                if (!clickOn(tree->viewport(),
                             tree->visualItemRect(tree->topLevelItem(i)).center()))
                    return int(QDialog::Rejected);
                details << w->lblDettaglio->text();
            }
            opened = doubleClickOn(tree->viewport(),
                                   tree->visualItemRect(tree->topLevelItem(0)).center());
            if (!opened)
                w->reject();
            return w->result();
        };
        seams.onModal = importWindow;
        QTest::keyClick(ed->windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(opened);
        QCOMPARE(states.size(), 2);
        QCOMPARE(states[0], QStringLiteral("Incompleta: manca la data di scadenza"));
        QVERIFY2(states[1].startsWith(QStringLiteral("Illeggibile: XML non valido")),
                 qPrintable(states[1]));
        QVERIFY2(!states[1].contains(QStringLiteral("Premature")), qPrintable(states[1]));
        QCOMPARE(details[0], states[0] + u'\n' + path + u'!' + longName);
        QCOMPARE(details[1], states[1] + u'\n' + path + QStringLiteral("!IT01_rotto.xml"));

        // Completed in the editor (a key on the due-date box asks the date picker for the day)
        // and saved: the first card.
        QCOMPARE(ed->focusWidget(), ed->txtDataSca);
        seams.onModal = [](QDialog *d) {
            auto *picker = qobject_cast<TfrmCalendario *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            picker->show();
            picker->calAppuntamenti->setSelectedDate(QDate(2024, 3, 31));
            clickOn(picker->btnImportaData);
            return picker->result();
        };
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QTest::keyClick(ed->windowHandle(), Qt::Key_Space);
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("31/03/2024"));
        QVERIFY(clickOn(ed->btnSalva));
        QVERIFY2(ed->lblPosizione->text() == QStringLiteral("1"), qPrintable(seams.lastMessage()));

        // The same ZIP again: the invoice is the stored card, not a second one to complete.
        seams.onModal = importWindow;
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QTest::keyClick(ed->windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY2(again.size() == 2, qPrintable(seams.modalClasses.join(u',')));
        QCOMPARE(again[0], QStringLiteral("Già in archivio: scheda 1"));
        const CliRun cli = runCli({"--folder", folder.path(), "import", "--dry-run", path});
        QCOMPARE(cli.status, 2); // the broken file
        QVERIFY2(
            cli.out.contains(path + u'!' + longName + QStringLiteral(": presente, scheda 1: ")),
            qPrintable(cli.out));
        QVERIFY2(!cli.out.contains(QStringLiteral("Premature")), qPrintable(cli.out));
    }

    // Each file is read once: adding one after others reads only the new one, taking a file off
    // the list reads none, and a file changed on disk is read again. The files listed before
    // keep their readings through all of it, while their cards are looked up again in the
    // archive as it is now. A file spoilt on disk with its size and time kept shows whether it
    // was read again: its old card stays only if it was not.
    void eachFileIsReadOnce() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        QStringList paths;
        for (const auto &[number, due] :
             {std::pair{"FT-1", "2024-03-10"}, std::pair{"FT-2", "2024-04-10"},
              std::pair{"FT-3", "2024-05-10"}}) {
            fixtures::Invoice inv;
            inv.bodies[0].number = QString::fromLatin1(number);
            inv.bodies[0].payments[0][0].due = QString::fromLatin1(due);
            inv.bodies[0].lines[0].description = QStringLiteral("Gas naturale");
            paths << dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(number)));
            QFile f(paths.last());
            const QByteArray xml = fixtures::invoiceXml(inv);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size());
        }
        const auto spoilKeepingStamp = [](const QString &path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite))
                return false;
            const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
            const QByteArray junk(f.size(), 'x');
            return f.write(junk) == junk.size() && f.flush() &&
                   f.setFileTime(modified, QFileDevice::FileModificationTime);
        };
        seams.fileDialogAnswers = {paths[0], paths[1], paths[2]};

        TfrmImporta w(ed);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(clickOn(w.btnAggiungi) && settled(&w));
        QCOMPARE(column(w.lstFatture, 0), QStringList{"Nuova"});

        // Another program stores the first card meanwhile; the first file is spoilt.
        {
            Archive archive(folder.path());
            QVERIFY(archive.open() && archive.append(w.plan().lines[0].card));
        }
        QVERIFY(spoilKeepingStamp(paths[0]));
        QVERIFY(clickOn(w.btnAggiungi) && settled(&w));
        QCOMPARE(column(w.lstFatture, 0), (QStringList{"Già in archivio: scheda 1", "Nuova"}));
        QCOMPARE(column(w.lstFatture, 2), (QStringList{"FT-1", "FT-2"}));

        // Changed on disk (another size, another time): read again, now unreadable.
        {
            QFile f(paths[0]);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("<a/>") == 4);
        }
        QVERIFY(clickOn(w.btnAggiungi) && settled(&w));
        const QStringList states = column(w.lstFatture, 0);
        QCOMPARE(states.size(), 3);
        QVERIFY2(states[0].startsWith(QStringLiteral("Illeggibile: ")), qPrintable(states[0]));
        QCOMPARE(states.mid(1), (QStringList{"Nuova", "Nuova"}));

        // The first file taken off the list with the Delete key: the others are not read again
        // (the second is spoilt too, and keeps its card).
        QVERIFY(spoilKeepingStamp(paths[1]));
        QTreeWidget *tree = w.lstFatture;
        QVERIFY(clickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center()));
        QVERIFY(w.btnTogli->isEnabled());
        QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
        QVERIFY(settled(&w));
        QCOMPARE(column(w.lstFatture, 0), (QStringList{"Nuova", "Nuova"}));
        QCOMPARE(column(w.lstFatture, 2), (QStringList{"FT-2", "FT-3"}));
        // And with the button, which names what it takes off.
        QVERIFY(clickOn(w.btnTogli) && settled(&w));
        QCOMPARE(column(w.lstFatture, 2), QStringList{"FT-3"});
        QCOMPARE(w.plan().lines.size(), size_t(1));

        // Another program stores the last card while the person is in another window: back at
        // the import, the card is known as stored, and its file was not read again.
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
        {
            Archive archive(folder.path());
            QVERIFY(archive.open() && archive.append(w.plan().lines[0].card));
        }
        QVERIFY(spoilKeepingStamp(paths[2]));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(column(w.lstFatture, 0), QStringList{"Già in archivio: scheda 2"});
        QVERIFY(settled(&w));
    }

    // With no file read yet the list has no line to mark: its frame shows that the keyboard is
    // on it, and goes plain when Tab moves on. The frame's gradient starts from the dialogs'
    // steel blue.
    void emptyListShowsTheFocus() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QString focusedFirst;
        QColor focused, plain, frameTop;
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmImporta *>(d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                return int(QDialog::Rejected);
            const auto frame = [w] {
                return w->lstFatture->grab().toImage().pixelColor(0, w->lstFatture->height() / 2);
            };
            if (!clickOn(w->lstFatture->viewport(), QPoint(40, 40)))
                return int(QDialog::Rejected);
            focusedFirst =
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            focused = frame();
            QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
            plain = QApplication::focusWidget() != w->lstFatture ? frame() : QColor();
            frameTop = w->grab().toImage().pixelColor(w->width() / 2, 1);
            return int(QDialog::Rejected);
        };
        QTest::keyClick(ed->windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmImporta")});
        QCOMPARE(focusedFirst, QStringLiteral("lstFatture"));
        QVERIFY(plain.isValid());
        QVERIFY2(focused.lightness() + 60 < plain.lightness(),
                 qPrintable(focused.name() + u' ' + plain.name()));
        const QColor steelBlue(0x46, 0x82, 0xB4);
        QVERIFY2(std::abs(frameTop.red() - steelBlue.red()) <= 8 &&
                     std::abs(frameTop.green() - steelBlue.green()) <= 8 &&
                     std::abs(frameTop.blue() - steelBlue.blue()) <= 8,
                 qPrintable(frameTop.name()));
    }

    // What a drag carries: only local invoice and bill files are taken.
    void droppedFiles() {
        QTemporaryDir dir;
        QStringList paths;
        for (const char *name :
             {"a.xml", "b.XML.P7M", "c.zip", "d.pdf", "e.JPG", "f.tiff", "g.txt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            paths << f.fileName();
        }
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        urls << QUrl(QStringLiteral("https://example.org/e.xml"))
             << QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.xml")));
        data.setUrls(urls);
        QCOMPARE(TfrmImporta::invoiceFiles(&data), paths.mid(0, 6));
    }

    // Invoice files dropped on the editor go to the import, which the editor knows by name
    // only: the drop reaches the editor through its window, and the import opens with the
    // invoices among the files, and the PDF as a bill (this one unreadable, named by its file).
    void aDropOnTheEditorOpensTheImportWithItsInvoices() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        fixtures::Invoice gas;
        gas.supplier = QStringLiteral("Gas Città Srl");
        const QString xml = dir.filePath(QStringLiteral("IT01_gas.xml"));
        const QString pdf = dir.filePath(QStringLiteral("bolletta.pdf"));
        for (const auto &[path, bytes] :
             {std::pair{xml, fixtures::invoiceXml(gas)}, std::pair{pdf, QByteArray("%PDF-1.4")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        QStringList listed;
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmImporta *>(d);
            if (!w || !settled(w))
                return int(QDialog::Rejected);
            listed = column(w->lstFatture, 1);
            return int(QDialog::Rejected);
        };
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(xml), QUrl::fromLocalFile(pdf)});
        const QPoint at = ed->txtCausale->mapTo(ed, ed->txtCausale->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ed->windowHandle(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ed->windowHandle(), &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmImporta")});
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("Gas Città Srl"), QStringLiteral("bolletta.pdf")}));
        QVERIFY(ed->txtCausale->text().isEmpty()); // not dropped into the box as text
    }

    // The entry on the editor's background context menu, beside the shortcut.
    void editorEntry() {
        QVERIFY(ed->actions().contains(ed->actImporta));
        QCOMPARE(ed->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(ed->actImporta->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        // Named as the tool it opens is named in the main menu's row.
        QCOMPARE(ed->actImporta->text(), QStringLiteral("Importa bollette..."));
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
