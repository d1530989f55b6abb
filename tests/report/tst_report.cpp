/*
 * Checks the printed list from template to finished PDF. The tests take a fresh template, most
 * fill it with a title and lines, and prepare() lays it out into pages for a fixed moment, so
 * dates and positions can be compared exactly. Most checks look at the prepared pages; the last
 * one writes a PDF and reads it back with pdfcheck.
 */
#include "PdfCheck.h"
#include "lists/ListPrint.h"
#include "report/ReportPainter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace report;

class TestReport : public QObject {
    Q_OBJECT

    const QDateTime kNow{QDate(2024, 3, 7), QTime(9, 5, 2)};

    // Numbers are padded to four digits, RIGA0001 and so on, so every line is distinct and a lost,
    // repeated or swapped one shows up in a comparison.
    static QStringList numberedLines(int n) {
        QStringList lines;
        for (int i = 1; i <= n; ++i)
            lines << QStringLiteral("RIGA%1").arg(i, 4, 10, QLatin1Char('0'));
        return lines;
    }

private slots:
    void listPrintFillsTitleMemoAndHeights_data() {
        QTest::addColumn<int>("lineCount");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("page") << 30;
    }
    void listPrintFillsTitleMemoAndHeights() {
        QFETCH(int, lineCount);
        Report rep = lists::listPrintTemplate();
        const QStringList lines = numberedLines(lineCount);
        lists::fillListPrint(rep, QStringLiteral("Riepilogo bollette scadute e non pagate"), lines);
        // The memo grows by 12.822 units a line and the band keeps 10 more: 30 lines give 384.66
        // and 394.66, while an empty list gives 0 and 10.
        QCOMPARE(rep.memo("txtRiepilogo")->rect.height(), lineCount * 12.822);
        QCOMPARE(rep.band("MasterData")->height, lineCount * 12.822 + 10);

        const PreparedReport p = rep.prepare(kNow);
        QCOMPARE(p.name, QStringLiteral("Riepilogo dati"));
        // Even the empty list must produce a page, since the title and footer are looked up on it
        // below.
        QCOMPARE(int(p.pages.size()), 1);
        const PreparedPage &page = p.pages[0];
        QCOMPARE(page.orientation, QPageLayout::Landscape);
        QCOMPARE(page.paper, QPageSize::A4);
        QCOMPARE(page.find("txtTitolo").front()->text(),
                 QStringLiteral("Riepilogo bollette scadute e non pagate"));
        QCOMPARE(page.find("txtPagina").front()->text(),
                 QStringLiteral("Stampa eseguita in data 07/03/2024"));
        // Title band at the top, master data below it, footer right after the data.
        const ReportObject *title = page.find("txtTitolo").front();
        QCOMPARE(title->rect, QRectF(mm(2), mm(1), mm(273), mm(5)));
        const ReportObject *memo = page.find("txtRiepilogo").front();
        QCOMPARE(memo->lines, lines);
        QCOMPARE(memo->rect.top(), mm(8));
        const ReportObject *footer = page.find("txtPagina").front();
        QCOMPARE(footer->rect.top(), mm(8) + lineCount * 12.822 + 10 + mm(2));
    }

    void tallListSplitsAcrossPagesKeepingEveryLine() {
        Report rep = lists::listPrintTemplate();
        const QStringList lines = numberedLines(150);
        lists::fillListPrint(rep, QStringLiteral("T"), lines);
        const PreparedReport p = rep.prepare(kNow);
        // 150 lines need 150 * 12.822 = 1923.3 units, and a 190 mm page holds about 718, so two
        // pages cannot be enough.
        QVERIFY(p.pages.size() >= 3);
        const double pageHeight = mm(190);
        QStringList printed;
        for (size_t i = 0; i < p.pages.size(); ++i) {
            for (const ReportObject *m : p.pages[i].find("txtRiepilogo")) {
                printed += m->lines;
                // The small allowance absorbs rounding in the summed floating-point heights.
                QVERIFY2(m->rect.bottom() <= pageHeight + 1e-6, "a memo piece runs past the page");
                // Each piece is exactly as tall as the lines it carries, so no line is cut in two
                // at a page break.
                QCOMPARE(m->rect.height(), m->lines.size() * 12.822);
            }
            // The title belongs to the first page only; continuation pages must not repeat it.
            QCOMPARE(int(p.pages[i].find("txtTitolo").size()), i == 0 ? 1 : 0);
        }
        // The pieces joined in page order must equal the input, which catches lost, doubled and
        // reordered lines at the breaks.
        QCOMPARE(printed, lines);
        QCOMPARE(int(p.pages.back().find("txtPagina").size()), 1);
        const ReportObject *footer = p.pages.back().find("txtPagina").front();
        QVERIFY(footer->rect.bottom() <= pageHeight);
    }

    // The fixed moment has a one-digit day, month, hour, minute and second, so the expected text
    // also proves the zero padding.
    void dateAndTimeTakeTheMomentOfPrinting() {
        Report rep = lists::listPrintTemplate();
        rep.memo("txtPagina")
            ->setText(QStringLiteral("Stampa eseguita in data [DATE] alle ore [TIME]"));
        const PreparedReport p = rep.prepare(kNow);
        QCOMPARE(p.pages[0].find("txtPagina").front()->text(),
                 QStringLiteral("Stampa eseguita in data 07/03/2024 alle ore 09:05:02"));
        // The template keeps its placeholders for the next printing.
        QCOMPARE(rep.memo("txtPagina")->text(),
                 QStringLiteral("Stampa eseguita in data [DATE] alle ore [TIME]"));
    }

    void pdfReadsBackWithTitleLinesAndFooter() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("list.pdf");
        Report rep = lists::listPrintTemplate();
        const QStringList lines = {QStringLiteral("Acqua                      \u20AC 10,00"),
                                   QStringLiteral("Gas                        \u20AC 9,00")};
        lists::fillListPrint(rep, QStringLiteral("Riepilogo bollette in archivio"), lines);
        QString error;
        QVERIFY2(writePdf(rep.prepare(kNow), pdf, &error), qPrintable(error));
        // The vector is kept in a variable because the pointers found below refer into it.
        const auto ws = pdfcheck::words(pdf);
        const pdfcheck::Word *title = pdfcheck::findWord(ws, "Riepilogo");
        const pdfcheck::Word *acqua = pdfcheck::findWord(ws, "Acqua");
        const pdfcheck::Word *gas = pdfcheck::findWord(ws, "Gas");
        // pdftotext splits at spaces, so the footer is located by its date alone, as the title is
        // by its first word.
        const pdfcheck::Word *date = pdfcheck::findWord(ws, "07/03/2024");
        // Must come before the position checks, which dereference all four pointers.
        QVERIFY(title && acqua && gas && date);
        // Memo at 10 + 3 mm from the page's left edge; lines 12.822 units (3.39 mm) apart.
        QVERIFY(qAbs(acqua->xMin - 13 * pdfcheck::kPointsPerMm) < 3);
        // 0.75 turns units of 1/96 inch into points of 1/72 inch, so neighbouring lines should be
        // about 9.62 points apart.
        QVERIFY(qAbs((gas->yMin - acqua->yMin) - 12.822 * 0.75) < 0.5);
        // y grows downwards from the top of the page, so smaller values mean title, then list,
        // then footer.
        QVERIFY(title->yMin < acqua->yMin && acqua->yMin < date->yMin);
        // Shows that the euro sign can be extracted as text, not merely drawn, and stays next to
        // its amount.
        QVERIFY(pdfcheck::plainText(pdf).contains(QStringLiteral("\u20AC 10,00")));
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
