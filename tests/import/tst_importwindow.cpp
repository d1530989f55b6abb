// The import window, as a person uses it: opened from the editor with Ctrl+I, files added,
// the cards listed with their states, "Importa" storing the ticked ones, and a double click
// opening an incomplete card in the editor, filled, with its documents, and not stored.
#include "Click.h"
#include "EditorFixture.h"
#include "InvoiceFixtures.h"
#include "TestSupport.h"

#include "app/TfrmAvvio.h"
#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "import/TfrmImporta.h"

#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

QStringList column(const QTreeWidget *tree, int c) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(c);
    return out;
}

bool settled(TfrmImporta *w) {
    return QTest::qWaitFor([w] { return !w->isBusy(); }, 20000);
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
            auto *w = qobject_cast<TfrmImporta *>(d);
            if (!w)
                return int(QDialog::Rejected);
            w->show();
            if (!QTest::qWaitForWindowExposed(w) || !clickOn(w->btnAggiungi) || !settled(w))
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

    // The entry on the editor's background context menu, beside the shortcut.
    void editorEntry() {
        QVERIFY(ed->actions().contains(ed->actImporta));
        QCOMPARE(ed->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(ed->actImporta->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
