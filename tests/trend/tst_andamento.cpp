// The trend window as a person uses it: it opens on the last months with the sums made off its
// thread, a click on the legend hides a type, "Salva immagine..." writes the chart as shown,
// "Stampa" prints chart and table on one A4 landscape page.
#include "../report/PdfCheck.h"
#include "Click.h"
#include "TestSupport.h"

#include "trend/TfrmAndamento.h"

#include <QRegularExpression>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

TScheda bill(const QString &holder, const QString &type, int amountCents, const QDate &due) {
    return cardWith({{Field::Intestatario, holder},
                     {Field::TipoBolletta, type},
                     {Field::Importo, QStringLiteral("%1,%2")
                                          .arg(amountCents / 100)
                                          .arg(amountCents % 100, 2, 10, QChar('0'))},
                     {Field::DataSca, due.toString(QStringLiteral("dd/MM/yyyy"))}});
}

// Two years of a household's bills up to this month, and one slip of the comma.
QList<TScheda> household(const QDate &today) {
    QList<TScheda> cards;
    const QDate start = QDate(today.year(), today.month(), 10).addMonths(-23);
    for (int i = 0; i < 24; ++i) {
        const QDate d = start.addMonths(i);
        const bool winter = d.month() <= 3 || d.month() >= 11;
        cards << bill("Enel", "Luce", 5200 + 300 * (i % 3), d)
              << bill("Eni", "Gas", winter ? 14000 : 4500, d.addDays(5));
        if (i % 2 == 0)
            cards << bill("Acea", "Acqua", 3800, d.addDays(12));
    }
    cards[cards.size() - 2][Field::Importo] = QStringLiteral("5400"); // the last Luce: 54,00
    return cards;
}

// The centre of the legend entry of a type, in the chart view's viewport.
QPoint legendEntry(QGraphicsView *view, const QString &type) {
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText() == type &&
            text->sceneBoundingRect().top() > view->scene()->sceneRect().height() * 0.8)
            return view->mapFromScene(text->sceneBoundingRect().center());
    }
    return QPoint(-1, -1);
}

QString svgTexts(const QString &svg) {
    return pdfcheck::runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                        "print('|'.join(''.join(e.itertext()).strip() for e in "
                        "E.parse(sys.argv[1]).iter() if e.tag.endswith('}text')))\n"),
         svg});
}

} // namespace

class TestAndamento : public QObject {
    Q_OBJECT
    TempProgramFolder folder;
    TfrmAndamento *w = nullptr;

private slots:
    void initTestCase() { writeCards(folder.path(), household(QDate::currentDate())); }

    void init() {
        w = new TfrmAndamento;
        w->resize(1240, 880);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(!w->busy());
        QVERIFY(w->chtMesi);
    }
    void cleanup() {
        delete w;
        w = nullptr;
    }

    void opensOnTheLastTwoYears() {
        QCOMPARE(w->tblMesi->rowCount(), 25); // 24 months and the totals
        QCOMPARE(w->tblMesi->columnCount(), 4);
        QCOMPARE(w->tblMesi->horizontalHeaderItem(3)->text(), QStringLiteral("Totale"));
        QCOMPARE(w->tblMesi->verticalHeaderItem(24)->text(), QStringLiteral("Totale"));
        QCOMPARE(w->tblMesi->horizontalHeaderItem(0)->text(), QStringLiteral("Acqua"));
        QCOMPARE(w->tblMesi->item(24, 0)->text(), QStringLiteral("456,00")); // 12 x 38,00
        // The slip is listed under the chart, against the card of a year before.
        QCOMPARE(w->lstInsolite->topLevelItemCount(), 1);
        QCOMPARE(w->lstInsolite->topLevelItem(0)->text(4), QStringLiteral("5400,00"));
        QCOMPARE(w->lstInsolite->topLevelItem(0)->text(3), QStringLiteral("Luce"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The legend hides a type; the picture saved then shows the chart as the window does.
    void legendAndSaveImage() {
        SeamDoubles seams;
        auto *view = qobject_cast<QGraphicsView *>(w->chtMesi);
        QVERIFY(view);
        // The chart lays out its legend when it is next drawn.
        QPoint gas;
        QTRY_VERIFY2((gas = legendEntry(view, QStringLiteral("Gas"))).x() >= 0,
                     "no legend entry for Gas");
        QVERIFY(clickOn(view->viewport(), gas));
        const QString svg = folder.file(QStringLiteral("senza gas.svg"));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        QCOMPARE(seams.fileDialogRequests.size(), 1);
        QVERIFY(seams.fileDialogRequests[0].save);
        QVERIFY(seams.messages.isEmpty());
        QStringList texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(texts.contains(QStringLiteral("Luce")) && texts.contains(QStringLiteral("Acqua")),
                 qPrintable(texts.join(' ')));
        QVERIFY2(!texts.contains(QStringLiteral("Gas")), qPrintable(texts.join(' ')));

        // A second click shows it again.
        QVERIFY(clickOn(view->viewport(), legendEntry(view, QStringLiteral("Gas"))));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(texts.contains(QStringLiteral("Gas")), qPrintable(texts.join(' ')));
    }

    // The same from the keyboard: on the chart, Right picks a type and Space hides it.
    void legendFromTheKeyboard() {
        SeamDoubles seams;
        auto *view = qobject_cast<QGraphicsView *>(w->chtMesi);
        QVERIFY(clickOn(view->viewport(), QPoint(view->viewport()->width() / 2, 12)));
        QCOMPARE(QApplication::focusWidget(), w->chtMesi);
        QTest::keyClick(w->windowHandle(), Qt::Key_Right);
        QCOMPARE(w->lblPuntatore->text(),
                 QStringLiteral("Acqua: mostrato (Spazio per nasconderlo)"));
        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        QCOMPARE(w->lblPuntatore->text(), QStringLiteral("Acqua: nascosto (Spazio per mostrarlo)"));
        const QString svg = folder.file(QStringLiteral("senza acqua.svg"));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        const QStringList texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(!texts.contains(QStringLiteral("Acqua")) && texts.contains(QStringLiteral("Gas")),
                 qPrintable(texts.join(' ')));
    }

    void printsOneLandscapePage() {
        SeamDoubles seams;
        const QString pdf = folder.file(QStringLiteral("andamento.pdf"));
        seams.onModal = [&](QDialog *d) {
            auto *dialog = qobject_cast<QPrintDialog *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
        QVERIFY(clickOn(w->btnStampa));
        QVERIFY2(seams.messages.isEmpty(), qPrintable(seams.lastMessage()));
        const QString info = pdfcheck::runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages: +1\\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Page size: +842 x 595 pts \\(A4\\)")),
                 qPrintable(info));
        const QString text = pdfcheck::plainText(pdf);
        for (const char *word : {"Andamento delle spese per mese", "Gas", "Luce", "Acqua",
                                    "Totale", "Importo insolito"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + " not in " + text));
    }

    // The hover names month, type and amount of the bar under the mouse.
    void hoverNamesTheBar() {
        auto *view = qobject_cast<QGraphicsView *>(w->chtMesi);
        QGraphicsRectItem *bar = nullptr;
        auto findBar = [&] {
            for (QGraphicsItem *item : view->scene()->items()) {
                auto *r = dynamic_cast<QGraphicsRectItem *>(item);
                if (r && r->isVisible() && r->rect().width() > 4 && r->rect().height() > 20 &&
                    r->acceptHoverEvents())
                    bar = r;
            }
            return bar != nullptr;
        };
        QTRY_VERIFY(findBar());
        QVERIFY(hoverOn(view->viewport(), view->mapFromScene(bar->sceneBoundingRect().center())));
        QTRY_VERIFY2(w->lblPuntatore->text().contains(QRegularExpression(
                         "^\\w{3} \\d{2}   (Acqua|Gas|Luce)   € \\d+,\\d\\d$")),
                     qPrintable(w->lblPuntatore->text()));
    }
};

QTEST_MAIN(TestAndamento)
#include "tst_andamento.moc"
