/*
 * Drives the statement window, its printout and the command-line summary with one small set of
 * cards. For the window, a test writes an archive, sets the criteria, shows TfrmRiepCosti and then
 * reads its list, its labels and the messages recorded by the doubles. Printing ends in a report
 * hook that stores the prepared report, which is then examined or written out as a PDF. The
 * folder, the doubles and the hook are renewed around each test, so nothing printed or reported
 * carries over.
 */
#include "Click.h"
#include "TestSupport.h"

#include "app/TfrmGuida.h"
#include "lists/CardLine.h"
#include "lists/CardListModel.h"
#include "report/ReportPainter.h"
#include "ui/PictureBox.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "summary/TfrmRiepCosti.h"
#include "printing/ReportOutput.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

// The causale is built from type and amount, which gives the cards distinct texts to look for,
// such as "Fattura Telefono 0,10" in the PDF.
TScheda paid(const QString &tipo, const QString &importo, const QString &dataPag,
             const QString &esecutore = QStringLiteral("Mario Rossi"), const QString &pagato = kPaidYes)
{
    TScheda c = sampleCard(1);
    c[Field::TipoBolletta] = tipo;
    c[Field::Importo] = importo;
    c[Field::DataPag] = dataPag;
    c[Field::Esecutore] = esecutore;
    c[Field::Pagato] = pagato;
    c[Field::Causale] = QStringLiteral("Fattura %1 %2").arg(tipo, importo);
    return c;
}

// Five cards listed for March 2026 (positions 1, 2, 3, 5, 6), one unpaid and one paid in April.
QList<TScheda> marchCards()
{
    // The values are chosen to make the list order visible: without folding, lower-case "acqua"
    // would sort after "Telefono", and as text "100,00" comes before "20,00", the reverse of their
    // order as numbers. The 0,10 gives the total a decimal part.
    return {paid("Luce", "20,00", "01/03/2026"),
            paid("acqua", "10,00", "31/03/2026"),
            paid("Luce", "100,00", "15/03/2026"),
            paid("Gas", "7,00", "10/03/2026", "Mario Rossi", kPaidNo),
            paid("Gas", "5,00", "12/03/2026", "Anna Bianchi"),
            paid("Telefono", "0,10", "20/03/2026"),
            paid("Luce", "9,00", "01/04/2026")};
}

// Expected lines come from lists::cardLine(), so the tests using them check which cards appear and
// in what order, not how a line is laid out.
QString lineOf(const TScheda &c) { return lists::cardLine(c); }

} // namespace

class TestStatementWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_seams = std::make_unique<SeamDoubles>();
        // Stores a copy of each printed report and ignores other report actions. The hook captures
        // this test object, which is why cleanup() removes it.
        seams::setReportHook([this](seams::ReportAction action, const report::PreparedReport &r) {
            if (action == seams::ReportAction::Print)
                m_printed.push_back(r);
        });
        m_printed.clear();
    }
    // Qt Test calls this after each test function, even a failed one, so no hook or double reaches
    // the next test.
    void cleanup()
    {
        seams::setReportHook({});
        m_seams.reset();
        m_folder.reset();
    }

    void loadsPaidCardsInListOrder();
    void failedOrEmptyStatement();
    void unreadableCardIsNamedAndLeftOut();
    void lastSearchTextIsSharedByEveryStatementWindow();
    void printsLinesAndClosingLines();
    void printedPdfReadsBack();
    void helpPageAndClosing();
    void commandLineStatement();

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<SeamDoubles> m_seams;
    std::vector<report::PreparedReport> m_printed;
};

void TestStatementWindow::loadsPaidCardsInListOrder()
{
    const QList<TScheda> cards = marchCards();
    writeCards(m_folder->path(), cards);
    TfrmRiepCosti w;
    w.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    w.show();
    // Grouped by bill type (acqua folded to ACQUA comes first), then the amount as text.
    QCOMPARE(w.model->lines(), (QStringList{lineOf(cards[1]), lineOf(cards[4]), lineOf(cards[2]),
                                            lineOf(cards[0]), lineOf(cards[5])}));
    // Rows lead back to archive positions: the first row shows the second card. The total below is
    // 10,00 + 5,00 + 100,00 + 20,00 + 0,10.
    QCOMPARE(w.model->position(0), 2);
    QCOMPARE(w.lblTotCosti->text(), QString("135,10"));
    QCOMPARE(w.lblIntervallo->text(), QString("Dal   01/03/2026   al   31/03/2026"));
    QCOMPARE(w.titTipologia->text(), QString("- - -"));
    // This label counts filters, not lines: five cards are listed and it reads 0, while the two
    // filters set further down make it 2.
    QCOMPARE(w.lblConta->text(), QString("0"));
    QVERIFY(w.txtTrova->hasFocus() || QApplication::focusWidget() == nullptr);
    QVERIFY(m_seams->messages.isEmpty());

    TfrmRiepCosti filtered;
    filtered.setCriteria({" rossi", "LUCE", "01/03/2026", "31/03/2026"});
    filtered.show();
    QCOMPARE(filtered.model->lines(), (QStringList{lineOf(cards[2]), lineOf(cards[0])}));
    QCOMPARE(filtered.titTipologia->text(), QString("rossi"));
    QCOMPARE(filtered.lblConta->text(), QString("2"));
    QCOMPARE(filtered.lblTotCosti->text(), QString("120,00"));
}

void TestStatementWindow::failedOrEmptyStatement()
{
    writeCards(m_folder->path(), marchCards());
    TfrmRiepCosti w;
    w.setCriteria({"", "", "01/01/2025", "31/12/2025"});
    w.show();
    QCOMPARE(w.model->rowCount(), 0);
    QCOMPARE(w.lblTotCosti->text(), QString("0,00"));
    QCOMPARE(w.lblIntervallo->text(), QString("Dal   01/01/2025   al   31/12/2025"));
    w.btnStampaClick();
    QCOMPARE(m_seams->lastKind(), seams::MessageKind::Warning);
    QCOMPARE(m_seams->lastMessage(),
             QString("Operazione di stampa non applicabile: il riepilogo non contiene nessuna voce."));
    QTest::mouseClick(w.btnTrova, Qt::LeftButton);
    QCOMPARE(m_seams->lastMessage(),
             QString("Ricerca non applicabile: la lista non contiene nessuna voce."));
    QVERIFY(m_printed.empty());

    // An archive that cannot be opened: nothing listed, no total claimed, placeholder kept.
    QFile::remove(m_folder->file("Bollette.pro"));
    // A folder bearing the archive's name cannot be opened as a file, so loading fails whatever
    // the user's permissions. The file has to be removed first, or mkdir() would fail.
    QVERIFY(QDir(m_folder->path()).mkdir("Bollette.pro"));
    TfrmRiepCosti broken;
    broken.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    broken.show();
    QCOMPARE(broken.model->rowCount(), 0);
    QCOMPARE(broken.lblTotCosti->text(), QString("0,00"));
    // An empty statement shows a total of 0,00 too, so it is the unchanged interval text that
    // tells a failed load from an empty result.
    QCOMPARE(broken.lblIntervallo->text(), QString("Dal gg/mm/aaaa al gg/mm/aaaa"));
}

void TestStatementWindow::unreadableCardIsNamedAndLeftOut()
{
    QList<TScheda> cards = marchCards();
    cards[2][Field::Importo] = "cento";
    cards[5][Field::DataPag] = "31/02/2026";
    writeCards(m_folder->path(), cards);
    TfrmRiepCosti w;
    w.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    w.show();
    // What remains is 20,00 + 10,00 + 5,00. The cards at indexes 2 and 5 are named in a single
    // message by their positions, which count from 1, as 3 and 6.
    QCOMPARE(w.model->rowCount(), 3);
    QCOMPARE(w.lblTotCosti->text(), QString("35,00"));
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].kind, seams::MessageKind::Warning);
    QVERIFY2(m_seams->messages[0].text.contains("Schede escluse (posizione in archivio): 3, 6."),
             qPrintable(m_seams->messages[0].text));
}

void TestStatementWindow::lastSearchTextIsSharedByEveryStatementWindow()
{
    const QList<TScheda> cards = marchCards();
    writeCards(m_folder->path(), cards);
    // The finder belongs to the class and outlives its windows, so a search made earlier in the
    // same run could otherwise change where this one starts.
    TfrmRiepCosti::finder().clear();
    // Lines: acqua, Gas (Bianchi), Luce 100, Luce 20, Telefono; "rossi" is in all but line 1.
    {
        TfrmRiepCosti first;
        first.setCriteria({"", "", "01/03/2026", "31/03/2026"});
        first.show();
        first.txtTrova->setText("ROSSI");
        QTest::mouseClick(first.btnTrova, Qt::LeftButton);
        QCOMPARE(first.lstRecords->currentIndex().row(), 0);
        QTest::mouseClick(first.btnTrova, Qt::LeftButton);
        QCOMPARE(first.lstRecords->currentIndex().row(), 2);
        first.close();
    }
    // The first window is destroyed by now, so "ROSSI" can be remembered only outside it. If it
    // were not, the next search would count as new and stop at row 0.
    TfrmRiepCosti second;
    second.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    second.show();
    second.txtTrova->setText("ROSSI");
    QTest::mouseClick(second.btnTrova, Qt::LeftButton);
    // The same key: the search starts after the first line and tests it last.
    QCOMPARE(second.lstRecords->currentIndex().row(), 2);
    second.txtTrova->setText("telefono");
    QTest::mouseClick(second.btnTrova, Qt::LeftButton);
    QCOMPARE(second.lstRecords->currentIndex().row(), 4);
    // Enter in the find box has no action of its own.
    QTest::keyClick(second.txtTrova, Qt::Key_Return);
    QVERIFY(second.isVisible());
    QCOMPARE(second.lstRecords->currentIndex().row(), 4);
}

void TestStatementWindow::printsLinesAndClosingLines()
{
    const QList<TScheda> cards = marchCards();
    writeCards(m_folder->path(), cards);
    TfrmRiepCosti w;
    w.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    w.show();
    // The queued refusal is used up by the first click. The second click finds no answer queued
    // and goes on to print.
    m_seams->confirmAnswers = {false};
    QTest::mouseClick(w.btnStampa, Qt::LeftButton);
    QCOMPARE(m_seams->lastMessage(), QString("Si vuole stampare il presente riepilogo?"));
    QVERIFY(m_printed.empty());

    QTest::mouseClick(w.btnStampa, Qt::LeftButton);
    QCOMPARE(m_printed.size(), size_t(1));
    const report::PreparedReport &r = m_printed[0];
    QCOMPARE(r.name, QString("Riepilogo versamenti"));
    QCOMPARE(r.pages.size(), size_t(1));
    QCOMPARE(r.pages[0].orientation, QPageLayout::Landscape);
    const auto titles = r.pages[0].find("txtTitolo");
    QCOMPARE(titles.size(), size_t(1));
    QCOMPARE(titles[0]->text(), QString("Riepilogo versamenti"));
    // Lines are gathered from every item of this name in the order found, so the comparison also
    // proves that the printout keeps the order of the list.
    QStringList memo;
    for (const auto *m : r.pages[0].find("txtRiepilogo"))
        memo += m->lines;
    const QStringList closing = {"- - - - - - - - - - - - - - - -",
                                 "INTERVALLO SELEZIONATO:  Dal   01/03/2026   al   31/03/2026",
                                 "TOTALE IMPORTI VERSATI:  \u20ac 135,10"};
    QCOMPARE(memo, w.model->lines() + closing);
    const auto footer = r.pages[0].find("txtPagina");
    QCOMPARE(footer.size(), size_t(1));
    QVERIFY2(QRegularExpression("^Stampa eseguita in data \\d\\d/\\d\\d/\\d{4} alle ore "
                                "\\d\\d:\\d\\d:\\d\\d$")
                 .match(footer[0]->text())
                 .hasMatch(),
             qPrintable(footer[0]->text()));
    QVERIFY(w.isVisible());
}

void TestStatementWindow::printedPdfReadsBack()
{
    writeCards(m_folder->path(), marchCards());
    TfrmRiepCosti w;
    w.setCriteria({"", "", "01/03/2026", "31/03/2026"});
    w.show();
    w.btnStampaClick();
    QCOMPARE(m_printed.size(), size_t(1));
    const QString pdf = m_folder->file("riepilogo.pdf");
    QVERIFY(report::writePdf(m_printed[0], pdf));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // A missing tool is a failure, not a skip, so the PDF text cannot go unchecked without notice.
    if (pdftotext.isEmpty())
        QFAIL("pdftotext (poppler-utils) is not installed: run scripts/deps");
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains("Riepilogo versamenti"), qPrintable(text));
    // Text extraction may reduce the two blanks after the colon to one, so both spacings are
    // accepted.
    QVERIFY2(text.contains("TOTALE IMPORTI VERSATI: \u20ac 135,10") ||
                 text.contains("TOTALE IMPORTI VERSATI:  \u20ac 135,10"),
             qPrintable(text));
    QVERIFY(text.contains("Fattura Telefono 0,10"));
    QVERIFY(text.contains("Stampa eseguita in data"));
}

void TestStatementWindow::helpPageAndClosing()
{
    createWindowSet();
    TfrmMenuRiepCosti *criteria = windowSet().frmMenuRiepCosti;
    auto *w = new TfrmRiepCosti(criteria);
    w->setCriteria({"", "", "01/03/2026", "31/03/2026"});
    writeCards(m_folder->path(), marchCards());
    w->show();
    QString title;
    // Stands in for running the dialog. The title is copied while the dialog exists, and a dialog
    // of another type leaves it empty, which fails the check below.
    m_seams->onModal = [&](QDialog *d) {
        if (auto *g = qobject_cast<TfrmGuida *>(d))
            title = g->lblTitolo->text();
        return int(QDialog::Accepted);
    };
    QVERIFY(clickOn(w->imgGuida));
    QCOMPARE(title, QString("Applicazione Riepilogo versamenti."));
    criteria->lblAttendere->show();
    QTest::mouseClick(w->btnEsci, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->model->rowCount(), 0);
    // isHidden() reports the label's own state. This test does not show the criteria window, and a
    // child of a window that is not shown is never visible, so testing isVisible() would prove
    // nothing.
    QVERIFY(criteria->lblAttendere->isHidden());
    // Deleted before the window set is destroyed, while the criteria window passed to its
    // constructor still exists.
    delete w;
    destroyWindowSet();
}

void TestStatementWindow::commandLineStatement()
{
    const QList<TScheda> cards = marchCards();
    writeCards(m_folder->path(), cards);
    QProcess p;
    p.start(CARTUVIA_CLI_PATH, {"--folder", m_folder->path(), "summary", "--from", "01/03/2026",
                                "--to", "31/03/2026", "--esecutore", "ross"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // The payer filter drops Anna Bianchi's card, leaving 10,00 + 100,00 + 20,00 + 0,10. The empty
    // last string makes join() end the text with a newline.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringList({lineOf(cards[1]), lineOf(cards[2]), lineOf(cards[0]), lineOf(cards[5]),
                          "TOTALE IMPORTI VERSATI:  \u20ac 130,10", ""})
                 .join("\n"));

    p.start(CARTUVIA_CLI_PATH, {"--folder", m_folder->path(), "summary", "--from", "01/03/2026",
                                "--to", "31/03/2026", "--tipo", "telefono", "--json"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // The output holds one JSON object per line, first the card and then the total. Without
    // trimmed(), the final newline would make split() return a third, empty item.
    const QList<QByteArray> json = p.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(json.size(), 2);
    const QJsonObject card = QJsonDocument::fromJson(json[0]).object();
    QCOMPARE(card["position"].toInt(), 6);
    QCOMPARE(card["line"].toString(), lineOf(cards[5]));
    QCOMPARE(card["fields"].toObject()["Importo"].toString(), QString("0,10"));
    QCOMPARE(QJsonDocument::fromJson(json[1]).object()["total"].toString(), QString("0,10"));

    p.start(CARTUVIA_CLI_PATH, {"--folder", m_folder->path(), "summary", "--from", "31/03/2026",
                                "--to", "01/03/2026"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    // This day does not exist, and the exit code is the same as for the reversed bounds above.
    // Compared by month and day alone, 31/02 comes before 01/03, so checking the order would not
    // be enough to refuse it.
    p.start(CARTUVIA_CLI_PATH, {"--folder", m_folder->path(), "summary", "--from", "31/02/2026",
                                "--to", "01/03/2026"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
}

QTEST_MAIN(TestStatementWindow)
#include "tst_statementwindow.moc"
