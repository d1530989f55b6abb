// The import window with bills, as a person uses it: PDF bills and a phone photo dropped on the
// list, each card's page shown with its values marked, "Importa" storing the complete cards and
// a double click opening the incomplete one in the editor with the bill attached.
#include "BillFixtures.h"
#include "Click.h"
#include "EditorFixture.h"
#include "TestSupport.h"
#include "Windows.h"

#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "import/BillPagePanel.h"
#include "import/TfrmImporta.h"
#include "reading/PageText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Files dropped on the window at the place of `target`, as a file manager drops them: the
// window's own hit-testing finds the widget there.
void dropOn(QWidget *target, const QStringList &files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QWindow *window = target->window()->windowHandle();
    const QPointF at = target->mapTo(target->window(), target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

QString valueOf(const QTreeWidget *values, const QString &field, int column) {
    for (int i = 0; i < values->topLevelItemCount(); ++i)
        if (values->topLevelItem(i)->text(0) == field)
            return values->topLevelItem(i)->text(column);
    return {};
}

} // namespace

class TestBillWindow : public QObject {
    Q_OBJECT

private slots:
    void fromDropToStoredCards() {
        TfrmBolletta *ed = showEditorForClicks();
        QVERIFY(ed);
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        const QString luce = billfixtures::writePdf(billfixtures::bill(QStringLiteral("luce")),
                                                    dir.filePath(QStringLiteral("luce.pdf")));
        const QString tari = billfixtures::writePdf(billfixtures::bill(QStringLiteral("tari")),
                                                    dir.filePath(QStringLiteral("tari.pdf")));
        const QString photo = dir.filePath(QStringLiteral("gas.jpg"));
        const QString made =
            billfixtures::writePhoto(billfixtures::bill(QStringLiteral("gas")), photo);
        QVERIFY2(made.isEmpty(), qPrintable(made));

        auto *w = new TfrmImporta(ed);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QStringLiteral(" Importa bollette"));
        dropOn(w->lstFatture, {luce, tari, photo});
        QVERIFY(w->isBusy());
        QVERIFY(w->barLavoro->isVisible());
        QVERIFY(QTest::qWaitFor([w] { return !w->isBusy(); }, 120000));
        QCOMPARE(column(w->lstFatture, 0),
                 (QStringList{"Nuova", "Incompleta: manca l'esecutore", "Nuova"}));
        QCOMPARE(column(w->lstFatture, 4), (QStringList{"84,50", "156,00", "1234,56"}));

        // The first card's page: the amount marked where it is printed, the values beside.
        QTreeWidget *tree = w->lstFatture;
        QVERIFY(clickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center()));
        QCOMPARE(valueOf(w->lstValori, QStringLiteral("Importo"), 1), QStringLiteral("84,50"));
        QCOMPARE(valueOf(w->lstValori, QStringLiteral("Importo"), 2),
                 QStringLiteral("testo del PDF"));
        QCOMPARE(valueOf(w->lstValori, QStringLiteral("CodPod"), 1),
                 QStringLiteral("IT001E12345678"));
        const QRectF amount = w->pnlPagina->markRect(Field::Importo);
        QVERIFY(!amount.isEmpty());
        QCOMPARE(widgetReachedAt(w->pnlPagina, amount.center().toPoint()), w->pnlPagina);
        // Drawn where the page prints it: the right of the bold line at 105 mm of 297.
        const QRectF page = QRectF(w->pnlPagina->rect());
        QVERIFY(amount.center().y() > page.height() * 0.30 &&
                amount.center().y() < page.height() * 0.40);
        QVERIFY(!w->pnlPagina->markRect(Field::DataSca).isEmpty());

        // The photo's page is the straightened picture that OCR read.
        QVERIFY(clickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(2)).center()));
        QCOMPARE(w->pnlPagina->page().size(), QSize(2480, 3508));
        QCOMPARE(valueOf(w->lstValori, QStringLiteral("Importo"), 2),
                 QStringLiteral("lettura della pagina"));
        QVERIFY(!w->pnlPagina->markRect(Field::Importo).isEmpty());

        // Importa stores the two complete cards, each with its bill attached.
        QVERIFY(clickOn(w->btnImporta));
        QVERIFY(QTest::qWaitFor([w] { return !w->isBusy(); }, 20000));
        QCOMPARE(seams.lastMessage(), QStringLiteral("Sono state inserite in archivio 2 schede."));
        QCOMPARE(column(w->lstFatture, 0),
                 (QStringList{"Importata: scheda 1", "Incompleta: manca l'esecutore",
                              "Importata: scheda 2"}));
        {
            Archive archive(folder.path(), Archive::Mode::ReadOnly);
            QVERIFY(archive.open());
            const TScheda gas = *archive.readCard(2);
            QCOMPARE(gas[Field::Intestatario], QStringLiteral("Metano Valle S.r.l."));
            QCOMPARE(gas[Field::DataSca], QStringLiteral("08/01/2027"));
            QCOMPARE(gas[Field::File01], QStringLiteral("gas.jpg"));
        }

        // The notice lacks its payer: a double click opens it in the editor, not stored.
        QVERIFY(
            doubleClickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(1)).center()));
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(ed->txtIntestatario->text(), QStringLiteral("Comune di Villafiore"));
        QCOMPARE(ed->txtImporto->text(), QStringLiteral("156,00"));
        QCOMPARE(ed->txtConto->text(), QStringLiteral("PagoPA"));
        QCOMPARE(ed->lblFile01->text(), QStringLiteral("tari.pdf"));
        QCOMPARE(ed->focusWidget(), ed->txtEsecutore);
        QVERIFY(ed->lblPosizione->text().isEmpty());
        delete w;
        destroyWindowSet();
    }

    // A scan being read is cancelled: the bill read before stays listed with its card, the scan
    // leaves the list, and the window says so.
    void cancellingKeepsTheFilesReadBefore() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        const QString luce = billfixtures::writePdf(billfixtures::bill(QStringLiteral("luce")),
                                                    dir.filePath(QStringLiteral("luce.pdf")));
        const QString scan = dir.filePath(QStringLiteral("gas.png"));
        QVERIFY(billfixtures::scanOf(billfixtures::bill(QStringLiteral("gas"))).save(scan));
        TfrmImporta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        dropOn(w.lstFatture, {luce});
        QVERIFY(QTest::qWaitFor([&w] { return !w.isBusy(); }, 60000));
        QCOMPARE(column(w.lstFatture, 4), QStringList{"84,50"});
        dropOn(w.lstFatture, {scan});
        QVERIFY(w.isBusy());
        QVERIFY(w.btnAnnulla->isVisible());
        QVERIFY(clickOn(w.btnAnnulla));
        QVERIFY(QTest::qWaitFor([&w] { return !w.isBusy(); }, 60000));
        QCOMPARE(w.lblEsito->text(), QStringLiteral("Lettura annullata."));
        QCOMPARE(column(w.lstFatture, 0), QStringList{"Nuova"});
        QCOMPARE(column(w.lstFatture, 4), QStringList{"84,50"});
    }

    // A PDF longer than the pages read says so on the line below the list: what its later
    // pages hold is not on the card.
    void pagesPastTheCapAreNamed() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QTemporaryDir dir;
        billfixtures::Bill long_ = billfixtures::bill(QStringLiteral("luce"));
        const int pages = reading::Limits().pages + 3;
        // Pages of text (enough words that no page is read as a scan).
        while (long_.pages.size() < pages)
            long_.pages.append(
                {{20, 20,
                  QStringLiteral("Dettaglio dei consumi e delle letture del contatore, pagina %1")
                      .arg(long_.pages.size() + 1)},
                 {20, 30, QStringLiteral("Lettura rilevata il giorno indicato dal distributore")}});
        const QString file =
            billfixtures::writePdf(long_, dir.filePath(QStringLiteral("lunga.pdf")));
        const QString luce = billfixtures::writePdf(billfixtures::bill(QStringLiteral("luce")),
                                                    dir.filePath(QStringLiteral("luce.pdf")));
        TfrmImporta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        dropOn(w.lstFatture, {file, luce});
        QVERIFY(QTest::qWaitFor([&w] { return !w.isBusy(); }, 60000));
        QTreeWidget *tree = w.lstFatture;
        QCOMPARE(tree->topLevelItemCount(), 2);
        const QString notice = QStringLiteral("Lette solo le prime 20 pagine");
        QVERIFY(clickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center()));
        QVERIFY2(w.lblDettaglio->text().contains(notice), qPrintable(w.lblDettaglio->text()));
        // Shown whole: the label is tall enough for its lines.
        QVERIFY(w.lblDettaglio->heightForWidth(w.lblDettaglio->width()) <=
                w.lblDettaglio->height());
        QVERIFY(clickOn(tree->viewport(), tree->visualItemRect(tree->topLevelItem(1)).center()));
        QVERIFY2(!w.lblDettaglio->text().contains(notice), qPrintable(w.lblDettaglio->text()));
    }
};

QTEST_MAIN(TestBillWindow)
#include "tst_billwindow.moc"
