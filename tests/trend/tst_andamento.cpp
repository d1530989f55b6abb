// The trend window as a person uses it: it opens on the last months with the sums made off its
// thread, a click on the legend hides a type, "Salva immagine..." writes the chart as shown,
// "Stampa" prints chart and table on one A4 landscape page; the year-over-year page and
// "Copia tabella"; the legend from the keyboard and for a screen reader.
#include "../report/PdfCheck.h"
#include "Click.h"
#include "TestSupport.h"

#include "base/Clock.h"
#include "trend/TfrmAndamento.h"

#include <QAccessible>
#include <QClipboard>
#include <QDateEdit>
#include <QImage>
#include <QTabBar>
#include <QTabWidget>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

TScheda bill(const QString &holder, const QString &type, int amountCents, const QDate &due) {
    return cardWith(
        {{Field::Intestatario, holder},
         {Field::TipoBolletta, type},
         {Field::Importo,
          QStringLiteral("%1,%2").arg(amountCents / 100).arg(amountCents % 100, 2, 10, QChar('0'))},
         {Field::DataSca, due.toString(QStringLiteral("dd/MM/yyyy"))}});
}

// The day the tests run on: the window opens on the 24 months up to it, 01/2025 to 12/2026.
const QDate kToday(2026, 12, 16);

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

// How many pixels of a picture have exactly that colour: the inside of a bar of a type.
int pixelsOf(const QString &png, QRgb colour) {
    const QImage image(png);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}
// The types' colours, in legend order (Acqua, Gas, Luce).
constexpr QRgb kAcqua = 0x0072B2, kGas = 0xE69F00, kLuce = 0x009E73;

// The print dialog answered with a PDF file as the printer.
std::function<int(QDialog *)> printTo(const QString &pdf) {
    return [pdf](QDialog *d) {
        auto *dialog = qobject_cast<QPrintDialog *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
}

QString svgTexts(const QString &svg) {
    return pdfcheck::runTool(
               QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                               "print('|'.join(''.join(e.itertext()).strip() for e in "
                               "E.parse(sys.argv[1]).iter() if e.tag.endswith('}text')))\n"),
                svg})
        .trimmed();
}

} // namespace

class TestAndamento : public QObject {
    Q_OBJECT
    TempProgramFolder folder;
    TfrmAndamento *w = nullptr;

private slots:
    void initTestCase() {
        appclock::setNow(QDateTime(kToday, QTime(10, 0)));
        writeCards(folder.path(), household(kToday));
    }
    void cleanupTestCase() { appclock::setNow(QDateTime()); }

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
        // The picture says what it leaves out; the legend keeps the entry, greyed, as on screen.
        QVERIFY2(texts.contains(QStringLiteral("Tipi nascosti: Gas")), qPrintable(texts.join(' ')));
        // Every type keeps its colour: no bar of Gas, Luce still in its own.
        const QString png = folder.file(QStringLiteral("senza gas.png"));
        seams.fileDialogAnswers = {png};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        QVERIFY2(seams.messages.isEmpty(), qPrintable(seams.lastMessage()));
        QVERIFY(pixelsOf(png, kLuce) > 2000);
        QVERIFY(pixelsOf(png, kAcqua) > 2000);
        QCOMPARE(pixelsOf(png, kGas), 0);

        // A second click shows it again.
        QVERIFY(clickOn(view->viewport(), legendEntry(view, QStringLiteral("Gas"))));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(texts.contains(QStringLiteral("Gas")), qPrintable(texts.join(' ')));
        QVERIFY2(!texts.join(' ').contains(QStringLiteral("nascosti")),
                 qPrintable(texts.join(' ')));
    }

    // The same from the keyboard: on the chart, Right picks a type and Space hides it.
    void legendFromTheKeyboard() {
        SeamDoubles seams;
        auto *view = qobject_cast<QGraphicsView *>(w->chtMesi);
        // Tab reaches the chart, and a frame shows that it holds the focus.
        const QColor highlight = view->palette().color(QPalette::Highlight);
        auto framed = [&] {
            const QImage shot = view->viewport()->grab().toImage();
            return QColor(shot.pixel(shot.width() / 2, 1)) == highlight;
        };
        QVERIFY(!framed());
        w->txtAl->setFocus();
        for (int i = 0; i < 12 && QApplication::focusWidget() != w->chtMesi; ++i)
            QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->chtMesi);
        QTRY_VERIFY(framed());

        QTest::keyClick(w->windowHandle(), Qt::Key_Right);
        QCOMPARE(w->lblPuntatore->text(),
                 QStringLiteral("Acqua: mostrato (Spazio per nasconderlo)"));
        // The entry picked stands out in the legend.
        QGraphicsTextItem *acqua = nullptr;
        for (QGraphicsItem *item : view->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item); t && t->toPlainText() == "Acqua")
                acqua = t;
        QVERIFY(acqua);
        QVERIFY(acqua->font().bold() && acqua->font().underline());
        QTest::keyClick(w->windowHandle(), Qt::Key_Space);
        const QString told = QStringLiteral("Acqua: nascosto (Spazio per mostrarlo)");
        QCOMPARE(w->lblPuntatore->text(), told);
        // A screen reader gets the same: the chart's description and the line's name follow
        // the entry picked (Qt tells each change to the accessibility bus).
        QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(w->chtMesi);
        QCOMPARE(chart->role(), QAccessible::Chart);
        QCOMPARE(chart->text(QAccessible::Description), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(w->lblPuntatore)->text(QAccessible::Name),
                 told);

        const QString svg = folder.file(QStringLiteral("senza acqua.svg"));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        const QStringList texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(texts.contains(QStringLiteral("Tipi nascosti: Acqua")) &&
                     texts.contains(QStringLiteral("Gas")),
                 qPrintable(texts.join(' ')));
    }

    // The year-over-year page: its chart is one for a screen reader too, and its arrows speak
    // on that page.
    void yearChartFromTheKeyboard() {
        QVERIFY(clickOn(w->tabViste->tabBar(), w->tabViste->tabBar()->tabRect(1).center()));
        QVERIFY(w->chtAnni && w->lblPuntatoreAnni->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(w->chtAnni)->role(), QAccessible::Chart);
        QVERIFY(clickOn(w->chtAnni, QPoint(w->chtAnni->width() / 2, 12)));
        QCOMPARE(QApplication::focusWidget(), w->chtAnni);
        QTest::keyClick(w->windowHandle(), Qt::Key_Left);
        const QString told = QStringLiteral("2026: mostrato (Spazio per nasconderlo)");
        QCOMPARE(w->lblPuntatoreAnni->text(), told);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(w->lblPuntatoreAnni)->text(QAccessible::Name),
            told);
        for (QTableWidget *t : {w->tblAnni, w->tblConfronto})
            QVERIFY(!QAccessible::queryAccessibleInterface(t)->text(QAccessible::Name).isEmpty());
    }

    // Each year's total and its change, and this year's months beside last year's, worked out
    // by hand from the fixture.
    void yearTables() {
        const QTableWidget *y = w->tblAnni;
        QStringList head, rows;
        for (int c = 0; c < y->columnCount(); ++c)
            head << y->horizontalHeaderItem(c)->text();
        QCOMPARE(head, QStringList({"2025", "2026", "2026 su 2025"}));
        for (int r = 0; r < y->rowCount(); ++r)
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(y->verticalHeaderItem(r)->text(), y->item(r, 0)->text(),
                             y->item(r, 1)->text(), y->item(r, 2)->text());
        // Luce: 12 x 55,00 on average in 2025; in 2026 the 58,00 of December was typed 5400.
        QCOMPARE(rows,
                 QStringList({"Acqua 228,00 228,00 0%", "Gas 1015,00 1015,00 0%",
                              "Luce 660,00 6002,00 +809,4%", "Totale 1903,00 7245,00 +280,7%"}));
        QCOMPARE(y->item(2, 2)->foreground().color(), QColor(0x8B, 0x00, 0x00)); // a rise

        const QTableWidget *m = w->tblConfronto;
        QCOMPARE(m->horizontalHeaderItem(0)->text(), QStringLiteral("2025"));
        QCOMPARE(m->horizontalHeaderItem(1)->text(), QStringLiteral("2026"));
        QCOMPARE(m->rowCount(), 13);
        auto row = [&](int r) {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(m->verticalHeaderItem(r)->text(), m->item(r, 0)->text(), m->item(r, 1)->text(),
                     m->item(r, 2)->text());
        };
        QCOMPARE(row(0), QStringLiteral("Gennaio 230,00 230,00 0%"));
        QCOMPARE(row(5), QStringLiteral("Giugno 103,00 103,00 0%"));
        QCOMPARE(row(11), QStringLiteral("Dicembre 198,00 5540,00 +2698%"));
        QCOMPARE(row(12), QStringLiteral("Totale 1903,00 7245,00 +280,7%"));
    }

    // "Copia tabella" copies the table of the page shown, headers included, as a spreadsheet
    // pastes it; on the year page, the table last used.
    void copyTable() {
        QVERIFY(clickOn(w->btnCopia));
        QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("\tAcqua\tGas\tLuce\tTotale"));
        QCOMPARE(lines[24], QStringLiteral("12/2026\t\t140,00\t5400,00\t5540,00"));
        QCOMPARE(lines[25], QStringLiteral("Totale\t456,00\t2030,00\t6662,00\t9148,00"));

        QVERIFY(clickOn(w->tabViste->tabBar(), w->tabViste->tabBar()->tabRect(1).center()));
        QTableWidget *m = w->tblConfronto;
        QVERIFY(clickOn(m->viewport(), m->visualItemRect(m->item(11, 0)).center()));
        QVERIFY(clickOn(w->btnCopia));
        lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("\t2025\t2026\tVariazione"));
        QCOMPARE(lines[12], QStringLiteral("Dicembre\t198,00\t5540,00\t+2698%"));
        QCOMPARE(lines[13], QStringLiteral("Totale\t1903,00\t7245,00\t+280,7%"));
    }

    // One bill far above the others: the axis stops above the ordinary bars, the tall one is
    // drawn broken with its amount on it, and the month labels are whole.
    void tallBarDrawnBroken() {
        SeamDoubles seams;
        const QString svg = folder.file(QStringLiteral("rotta.svg"));
        seams.fileDialogAnswers = {svg};
        QVERIFY(clickOn(w->btnSalvaImmagine));
        const QStringList texts = svgTexts(svg).split(QLatin1Char('|'));
        QVERIFY2(texts.contains(QStringLiteral("5.540,00")), qPrintable(texts.join(' ')));
        QVERIFY2(texts.contains(QStringLiteral("Mag 25")) &&
                     texts.contains(QStringLiteral("Dic 26")),
                 qPrintable(texts.join(' ')));
        double axisTop = 0;
        for (const QString &t : texts)
            if (t.contains(QRegularExpression(QStringLiteral("^\\d+$"))))
                axisTop = std::max(axisTop, t.toDouble());
        // The ordinary months are at most 230,00; 5540,00 would have made an axis to 6000.
        QVERIFY2(axisTop >= 230 && axisTop < 400, qPrintable(texts.join(' ')));
    }

    void printsOneLandscapePage() {
        SeamDoubles seams;
        const QString pdf = folder.file(QStringLiteral("andamento.pdf"));
        seams.onModal = printTo(pdf);
        QVERIFY(clickOn(w->btnStampa));
        QVERIFY2(seams.messages.isEmpty(), qPrintable(seams.lastMessage()));
        const QString info = pdfcheck::runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages: +1\\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Page size: +842 x 595 pts \\(A4\\)")),
                 qPrintable(info));
        const QString text = pdfcheck::plainText(pdf);
        for (const char *word : {"Andamento delle spese per mese", "Gas", "Luce", "Acqua", "Totale",
                                 "Importo insolito"})
            QVERIFY2(text.contains(QString::fromUtf8(word)),
                     qPrintable(QString::fromUtf8(word) + " not in " + text));
        QVERIFY2(!text.contains(QStringLiteral("nascost")), qPrintable(text));
    }

    // With a type hidden in the legend the page shows what the window shows: the chart
    // without its bars, every type in its own colour, the hidden type named, and the month
    // table with the window's totals.
    void printsWhatTheWindowShows() {
        SeamDoubles seams;
        auto *view = qobject_cast<QGraphicsView *>(w->chtMesi);
        QPoint luce;
        QTRY_VERIFY((luce = legendEntry(view, QStringLiteral("Luce"))).x() >= 0);
        QVERIFY(clickOn(view->viewport(), luce));
        const QString pdf = folder.file(QStringLiteral("senza luce.pdf"));
        seams.onModal = printTo(pdf);
        QVERIFY(clickOn(w->btnStampa));
        QVERIFY2(seams.messages.isEmpty(), qPrintable(seams.lastMessage()));
        const QString text = pdfcheck::plainText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Tipi nascosti: Luce")), qPrintable(text));
        // December's total as the window's table gives it, Luce included, and the year's.
        QCOMPARE(w->tblMesi->item(23, 3)->text(), QStringLiteral("5540,00"));
        QVERIFY2(text.contains(QStringLiteral("5540,00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("9148,00")), qPrintable(text));
        // The page as a picture: Gas and Acqua in their own colours, no bar of Luce.
        const QString prefix = folder.file(QStringLiteral("senza luce"));
        pdfcheck::runTool(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                           QStringLiteral("-singlefile"), pdf, prefix});
        const QString png = prefix + QStringLiteral(".png");
        QVERIFY(pixelsOf(png, kGas) > 500);
        QVERIFY(pixelsOf(png, kAcqua) > 100);
        QCOMPARE(pixelsOf(png, kLuce), 0);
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
        QTRY_VERIFY2(w->lblPuntatore->text().contains(
                         QRegularExpression("^\\w{3} \\d{2}   (Acqua|Gas|Luce)   € \\d+,\\d\\d$")),
                     qPrintable(w->lblPuntatore->text()));
    }
};

QTEST_MAIN(TestAndamento)
#include "tst_andamento.moc"
