// The search window's words in the documents: typed into "Testo nei documenti", found in an
// attached document, shown under the card's line with the match marked, the card opened by a
// double click and the document by Ctrl+Invio; the state of an index still being built.
#include "Click.h"
#include "TestSupport.h"

#include "app/WindowSet.h"
#include "editor/TfrmBolletta.h"
#include "lists/CardListPanel.h"
#include "lists/TfrmTrovaBollette.h"
#include "media/Attachments.h"
#include "search/BackgroundIndex.h"
#include "search/TextIndex.h"

#include <QDir>
#include <QtTest>

namespace {

void typeInto(QWidget *box, const QString &text) {
    QVERIFY(clickOn(box));
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

QRect rowRect(CardListPanel *p, int row) {
    p->lstRecords->doItemsLayout();
    return p->lstRecords->visualRect(p->model->index(row));
}

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { createWindowSet(); }
    void cleanup() { destroyWindowSet(); }

    void wordInADocumentFindsItsCard() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati")));
        folder.write(QStringLiteral("Documenti_Allegati/avviso.txt"),
                     "Assemblea straordinaria: rifacimento del tetto del condominio in primavera.");
        TScheda plain = sampleCard(1);
        TScheda named = sampleCard(2);
        named[Field::File01] = QStringLiteral("avviso.txt");
        TScheda other = sampleCard(3);
        other[Field::Note] = QStringLiteral("tetto");
        writeCards(folder.path(), {plain, named, other});
        QVERIFY(search::TextIndex(folder.path()).update().ok);

        TfrmTrovaBollette w;
        w.lblMemory->setText(QStringLiteral("bolletta"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The new filter is in the free strip below the ten: it covers none of them.
        for (QLineEdit *f : w.filters)
            QVERIFY(!f->geometry().intersects(w.txtTesto->geometry()));
        QCOMPARE(w.txtTesto->accessibleName(), QStringLiteral("Testo nei documenti"));

        typeInto(w.txtTesto, QStringLiteral("CONDOMINIO tetto"));
        QVERIFY(clickOn(w.btnCerca));
        QTRY_VERIFY(w.panContainer->isVisible());
        CardListPanel *p = w.panContainer;
        QCOMPARE(p->model->rowCount(), 1);
        QCOMPARE(p->model->position(0), 2);
        QCOMPARE(w.lblTrovate->text(), QStringLiteral("Il presente riepilogo contiene 1 schede."));
        const search::Match m = w.textMatches().value(2).first();
        QCOMPARE(m.file, QStringLiteral("Documenti_Allegati/avviso.txt"));
        QCOMPARE(m.snippet.marked(), QStringLiteral("\u2026straordinaria: rifacimento del "
                                                    "\u00abtetto\u00bb del condominio in "
                                                    "primavera."));

        // The line of the card, and under it the marked words on their yellow ground.
        const QRect r = rowRect(p, 0);
        QVERIFY(r.height() >= 2 * QFontMetrics(CardListModel::itemFont()).height());
        const QImage shot = p->lstRecords->viewport()->grab().toImage();
        int marked = 0;
        for (int y = r.center().y(); y < r.bottom(); ++y)
            for (int x = 0; x < std::min(shot.width(), 800); ++x)
                marked += shot.pixelColor(x, y) == QColor(0xFF, 0xEB, 0x3B);
        QVERIFY2(marked > 100, qPrintable(QString::number(marked)));

        // Ctrl+Invio on the line opens the document; the double click opens the card.
        QVERIFY(clickOn(p->lstRecords->viewport(), QPoint(40, r.top() + 4)));
        QCOMPARE(QApplication::focusWidget(), p->lstRecords);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(seams.shellOpened,
                 QStringList{attachments::openText(QStringLiteral("avviso.txt"))});
        QVERIFY(w.isVisible());
        QVERIFY(doubleClickOn(p->lstRecords->viewport(), QPoint(40, r.top() + 4)));
        QCOMPARE(windowSet().frmBolletta->lblPosizione->text(), QStringLiteral("2"));
        QCOMPARE(windowSet().frmBolletta->txtNote->text(), named[Field::Note]);
        QVERIFY(!w.isVisible());
    }

    // The text combines with the ten filters as they combine with each other.
    void textAndFilters() {
        TempProgramFolder folder;
        SeamDoubles seams;
        TScheda a = cardWith({{Field::Intestatario, QStringLiteral("Rossi")},
                              {Field::Note, QStringLiteral("conguaglio gas")}});
        TScheda b = cardWith({{Field::Intestatario, QStringLiteral("Bianchi")},
                              {Field::Note, QStringLiteral("conguaglio luce")}});
        writeCards(folder.path(), {a, b});
        QVERIFY(search::TextIndex(folder.path()).update().ok);
        TfrmTrovaBollette w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeInto(w.txtIntestatario, QStringLiteral("bianchi"));
        typeInto(w.txtTesto, QStringLiteral("conguagli"));
        // Enter in the words' box searches.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(w.panContainer->isVisible());
        QCOMPARE(w.panContainer->model->rowCount(), 1);
        QCOMPARE(w.panContainer->model->position(0), 2);
        QCOMPARE(w.textMatches().value(2).first().field, QStringLiteral("Note"));
    }

    // While the index is built its progress shows, and a search then says it is incomplete.
    void indexBeingBuilt() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {cardWith({{Field::Note, QStringLiteral("rimborso")}})});
        QVERIFY(search::TextIndex(folder.path()).update().ok);
        TfrmTrovaBollette w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(!search::BackgroundIndex::instance().isRunning());
        w.indexProgress(120, 900);
        QVERIFY(w.lblIndice->isVisible());
        QCOMPARE(w.lblIndice->text(), QStringLiteral("Indicizzazione: 120 di 900 documenti"));
        typeInto(w.txtTesto, QStringLiteral("rimborso"));
        QVERIFY(clickOn(w.btnCerca));
        QTRY_VERIFY(w.panContainer->isVisible());
        QCOMPARE(w.panContainer->model->rowCount(), 1);
        QVERIFY(w.lblIncompleto->isVisible());
        QCOMPARE(w.lblIncompleto->text(),
                 QStringLiteral("L'indice dei documenti non è completo (Indicizzazione: 120 di "
                                "900 documenti): alcune schede potrebbero mancare."));
    }
};

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
