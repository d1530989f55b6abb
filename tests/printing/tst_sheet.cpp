#include "../report/PdfCheck.h"
#include "Click.h"
#include "TestSupport.h"

#include "base/Clock.h"
#include "editor/TfrmBolletta.h"
#include "printing/SheetTemplates.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "printing/TfrmStampaBol.h"
#include "report/ReportPainter.h"
#include "printing/ReportOutput.h"
#include "app/WindowSet.h"

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace report;
using sheet::Kind;

// QFETCH and addColumn carry values in a QVariant, which needs the type declared. The macro must
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(sheet::Kind)

namespace {

// Day, month, minute and second below ten make the footer show whether it pads with zeros:
// 07/03/2024 and 14:05:09.
const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 5, 9));

// Values for a full sheet. The blanks around each text are deliberate: the tests expect "Valore1"
// and not "  Valore1  ", so they also show that filling trims.
sheet::SheetValues sampleValues() {
    sheet::SheetValues v;
    // Stops one short of kRowCount because the last row is not a text field: it is printed from
    // paid, as "Sì" in the tests.
    for (int i = 0; i < sheet::kRowCount - 1; ++i)
        v.fields[i] = QStringLiteral("  Valore%1  ").arg(i + 1);
    v.paid = true;
    QImage photo(400, 100, QImage::Format_RGB32); // wider than the 183 x 79 mm frame
    photo.fill(Qt::darkGreen);
    v.photo = photo;
    return v;
}

// Lets expected places be written in millimetres and compared in the report's own units. Places
// are measured from inside the page margin.
QRectF mmRect(double l, double t, double w, double h) {
    return QRectF(mm(l), mm(t), mm(w), mm(h));
}

// Compares with a tolerance because converted millimetres are floating-point values, where exact
// equality could fail on rounding alone.
bool near(const QRectF &a, const QRectF &b) {
    return (a.topLeft() - b.topLeft()).manhattanLength() < 1e-6 &&
           qAbs(a.width() - b.width()) < 1e-6 && qAbs(a.height() - b.height()) < 1e-6;
}

} // namespace

class TestSheet : public QObject {
    Q_OBJECT

private slots:
    // One row per template, named after it. The PDF test reuses these rows, so a template added
    // here is run through both tests.
    void templates_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("repFoto") << Kind::WithPhoto;
        QTest::newRow("repScheda") << Kind::WithoutPhoto;
    }
    // Checks a filled template object by object against places, colours and texts written out by
    // hand, so that a change to the program's own layout tables shows up here.
    void templates() {
        QFETCH(Kind, kind);
        Report rep = sheet::sheetTemplate(kind);
        sheet::fillSheet(rep, kind, sampleValues(), kNow);
        const PreparedReport p = rep.prepare(kNow);
        QCOMPARE(p.name, QStringLiteral("Scheda informativa"));
        QCOMPARE(int(p.pages.size()), 1);
        const PreparedPage &page = p.pages[0];
        QCOMPARE(page.orientation, QPageLayout::Portrait);
        QCOMPARE(page.marginsMm, QMarginsF(10, 10, 10, 10));
        // Gives null both when the name is absent and when several objects bear it, so a
        // duplicated object fails like a missing one.
        auto one = [&](const char *name) {
            const auto found = page.find(QString::fromLatin1(name));
            return found.size() == 1 ? found.front() : nullptr;
        };
        struct Fixed {
            const char *name;
            QRectF rect;
        };
        // Objects that have the same place in both templates. The rows, photo and notes box differ
        // and are checked further down.
        const Fixed common[] = {{"frxPictureView1", mmRect(3, 3, 17, 13)},
                                {"txtTitolo", mmRect(23, 3, 165, 9)},
                                {"linSepara01", mmRect(23, 16, 165, 0)},
                                {"linSepara02", mmRect(3, 265, 185, 0)},
                                {"txtCalce", mmRect(3, 269, 185, 6)}};
        for (const Fixed &f : common) {
            // Must come before the next check, which follows the pointer.
            QVERIFY2(one(f.name), f.name);
            QVERIFY2(near(one(f.name)->rect, f.rect), f.name);
        }
        QCOMPARE(one("frxPictureView1")->picture.size(), QSize(82, 68));
        QCOMPARE(one("txtTitolo")->text(), QStringLiteral("SCHEDA DATI BOLLETTA"));
        QCOMPARE(one("txtTitolo")->fill, QColor(0xFF, 0x8C, 0x00));
        QCOMPARE(one("txtCalce")->text(),
                 QStringLiteral("Stampa eseguita in data 07/03/2024 alle ore 14:05:09"));
        // Written out here, not read from the program's table: "Uficio" as the sheet has it.
        static const char *const kLabels[18] = {
            "Conto corrente n.", "Importo in euro:",   "Intestatario C/C:",  "Causale:",
            "Codice contratto:", "Codice POD/PRD:",    "Esecutore:",         "Codice Cliente:",
            "Codice migrazione:", "Tipo bolletta:",    "Bolletta / Fattura n.",
            "Data emissione:",   "Uficio e sportello:", "Note:",             "Data scadenza:",
            "Data pagamento:",   "Estremi timbro:",    "Pagato:"};
        for (int row = 1; row <= 18; ++row) {
            const QByteArray nn = QByteArray::number(row).rightJustified(2, '0');
            // Without a photo, row 18 starts at 24 + 10 * 17 = 194 mm and ends at 200, above the
            // notes box at 204. With one, rows are closer: row 18 starts at 104 + 9 * 17 = 257 and
            // ends at 263, above the line at 265.
            const double top =
                kind == Kind::WithoutPhoto ? 24 + 10 * (row - 1) : 104 + 9 * (row - 1);
            const ReportObject *label = one("titCampo" + nn);
            const ReportObject *value = one("txtCampo" + nn);
            QVERIFY(label && value);
            QVERIFY(near(label->rect, mmRect(3, top, 52, 6)));
            QVERIFY(near(value->rect, mmRect(60, top, 128, 6)));
            QCOMPARE(label->fill, QColor(0x00, 0x80, 0x80));
            QCOMPARE(label->font.pointSize, 9.0);
            QCOMPARE(value->font.pointSize, 10.0);
            QCOMPARE(label->text(), kLabels[row - 1]);
            QCOMPARE(value->text(),
                     row < 18 ? QStringLiteral("Valore%1").arg(row) : QStringLiteral("S\u00ec"));
        }
        if (kind == Kind::WithPhoto) {
            QVERIFY(one("imgFoto") && near(one("imgFoto")->rect, mmRect(4, 21, 183, 79)));
            // The picture keeps its own 400 x 100 pixels in the prepared page, although its frame
            // has other proportions.
            QCOMPARE(one("imgFoto")->picture.size(), QSize(400, 100));
            QVERIFY(!one("Shape1") && !one("Memo1"));
        } else {
            QVERIFY(!one("imgFoto"));
            QVERIFY(near(one("Shape1")->rect, mmRect(3, 204, 185, 57)));
            QVERIFY(near(one("Memo1")->rect, mmRect(4, 205, 34, 4)));
            QCOMPARE(one("Memo1")->text(), QStringLiteral("SPAZIO PER APPUNTI:"));
        }
    }

    void pdfRowsAndImages_data() { templates_data(); }
    // Follows the same sheet one step further, into a PDF file, and reads back where the words
    // landed and which pictures were stored.
    void pdfRowsAndImages() {
        QFETCH(Kind, kind);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sheet.pdf");
        Report rep = sheet::sheetTemplate(kind);
        sheet::fillSheet(rep, kind, sampleValues(), kNow);
        QString error;
        QVERIFY2(writePdf(rep.prepare(kNow), pdf, &error), qPrintable(error));

        const auto ws = pdfcheck::words(pdf);
        // Row tops: each memo is 6 mm high with its text centred, so a row's text sits inside
        // [top, top + 6] mm below the 10 mm margin.
        for (int row = 1; row <= 17; ++row) {
            // Stops at row 17 because row 18 holds "Sì" and not a numbered sample value.
            const pdfcheck::Word *w = pdfcheck::findWord(ws, QStringLiteral("Valore%1").arg(row));
            QVERIFY2(w, qPrintable(QStringLiteral("row %1 missing").arg(row)));
            // Template places leave out the page margin but PDF places are measured from the
            // sheet's edge, so 10 mm is added: a row at 104 mm is looked for at 114 mm.
            const double top = (10 + sheet::rowTopMm(kind, row)) * pdfcheck::kPointsPerMm;
            QVERIFY2(w->yMin >= top && w->yMax <= top + 6 * pdfcheck::kPointsPerMm,
                     qPrintable(QStringLiteral("row %1 at %2, expected from %3")
                                    .arg(row)
                                    .arg(w->yMin)
                                    .arg(top)));
            QVERIFY(qAbs(w->xMin - (10 + 60) * pdfcheck::kPointsPerMm) < 3);
        }
        QVERIFY(pdfcheck::findWord(ws, "SCHEDA"));
        QVERIFY(pdfcheck::findWord(ws, "Uficio"));
        QCOMPARE(pdfcheck::findWord(ws, "APPUNTI:") != nullptr, kind == Kind::WithoutPhoto);

        std::vector<pdfcheck::Image> images;
        // Entries of other types are dropped so that the counts below concern pictures alone.
        for (const auto &i : pdfcheck::images(pdf))
            if (i.type == "image")
                images.push_back(i);
        if (kind == Kind::WithPhoto) {
            QCOMPARE(int(images.size()), 2);
            // The order of pictures in the file is left open; the widths tell them apart, 82 for
            // the logo and 400 for the photo.
            QVERIFY((images[0].width == 82 && images[1].width == 400) ||
                    (images[1].width == 82 && images[0].width == 400));
        } else {
            QCOMPARE(int(images.size()), 1);
            QCOMPARE(images[0].width, 82);
            QCOMPARE(images[0].height, 68);
        }
    }

    void windowsChooseTemplateAndOutput_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("without");
        QTest::newRow("print con") << false << false;
        QTest::newRow("print senza") << false << true;
        QTest::newRow("preview con") << true << false;
        QTest::newRow("preview senza") << true << true;
    }
    // Drives both windows through their common base: the window decides between print and preview,
    // the option clicked decides the template.
    void windowsChooseTemplateAndOutput() {
        QFETCH(bool, preview);
        QFETCH(bool, without);
        // Filled by the hook with copies of the reports, so they can be examined after the window
        // has closed.
        std::vector<std::pair<seams::ReportAction, PreparedReport>> out;
        seams::setReportHook([&](seams::ReportAction a, const PreparedReport &r) {
            out.push_back({a, r});
        });
        // Both branches are cast to the base because a conditional expression needs one common
        // type.
        std::unique_ptr<SheetDialog> w(preview ? static_cast<SheetDialog *>(new TfrmAnteprimaPrev)
                                               : static_cast<SheetDialog *>(new TfrmStampaBol));
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::red);
        w->imgLogo->setImage(photo); // as the editor does before showing
        w->show();
        QCOMPARE(w->lblMemory->text(), QStringLiteral("con"));
        QCOMPARE(w->windowTitle(), preview ? QStringLiteral(" Anteprima di stampa")
                                           : QStringLiteral(" Stampa scheda"));
        if (without) {
            QTest::mouseClick(w->optDue, Qt::LeftButton);
            QCOMPARE(w->lblMemory->text(), QStringLiteral("senza"));
        }
        // Set after the window is shown and before the click, so the footer matches only if the
        // time is taken when the button is pressed, not when the window opens.
        appclock::setNow(QDateTime(QDate(2025, 11, 30), QTime(23, 59, 58)));
        QTest::mouseClick(w->btnStampa, Qt::LeftButton);
        appclock::setNow({});
        // The hook refers to the local list, so it is removed before the list goes out of scope.
        seams::setReportHook(nullptr);
        QCOMPARE(int(out.size()), 1);
        QCOMPARE(out[0].first, preview ? seams::ReportAction::Preview : seams::ReportAction::Print);
        const PreparedPage &page = out[0].second.pages[0];
        QCOMPARE(page.find("Shape1").size(), size_t(without ? 1 : 0));
        QCOMPARE(page.find("imgFoto").size(), size_t(without ? 0 : 1));
        if (!without)
            QCOMPARE(page.find("imgFoto").front()->picture, photo);
        const QString calce = page.find("txtCalce").front()->text();
        QCOMPARE(calce, QStringLiteral("Stampa eseguita in data 30/11/2025 alle ore 23:59:58"));
        QVERIFY(!w->isVisible());
    }

    void sheetTakesTheEditorsCurrentFieldsAndPhoto_data() {
        QTest::addColumn<bool>("paid");
        QTest::newRow("paid") << true;
        QTest::newRow("unpaid") << false;
    }
    // Follows values from the editor's boxes to the prepared report. The paid and unpaid rows both
    // run, since one alone could pass with a fixed answer.
    void sheetTakesTheEditorsCurrentFieldsAndPhoto() {
        QFETCH(bool, paid);
        TempProgramFolder folder;
        createWindowSet();
        TfrmBolletta *ed = windowSet().frmBolletta;
        // Unsaved edits, with blanks around one value; the stored card says the opposite of the
        // box.
        TScheda stored = sampleCard(3);
        stored[Field::Pagato] = paid ? kPaidNo : kPaidYes;
        ed->showCard(stored, 7);
        ed->txtConto->setText(QStringLiteral("  000111222  "));
        ed->txtNote->setText(QStringLiteral("non ancora salvata"));
        ed->chkPagato->setChecked(paid);
        QImage photo(120, 90, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        ed->imgFoto->setImage(photo);

        std::vector<PreparedReport> out;
        seams::setReportHook(
            [&](seams::ReportAction, const PreparedReport &r) { out.push_back(r); });
        {
            // The values are taken from the editor here, as the window is built, while the photo
            // is expected once it is shown.
            TfrmStampaBol w(ed, ed->sheetValues());
            w.show();
            QCOMPARE(w.imgLogo->image(), photo); // copied from the editor when shown
            QTest::mouseClick(w.btnStampa, Qt::LeftButton);
        }
        seams::setReportHook(nullptr);
        QCOMPARE(int(out.size()), 1);
        const PreparedPage &page = out[0].pages[0];
        // Pads the row to two digits, as the object names have it: row 1 is "txtCampo01".
        auto value = [&](int row) {
            return page.find(QStringLiteral("txtCampo%1").arg(row, 2, 10, QLatin1Char('0')))
                .front()
                ->text();
        };
        QCOMPARE(value(1), QStringLiteral("000111222"));
        QCOMPARE(value(2), stored[Field::Importo]);
        QCOMPARE(value(14), QStringLiteral("non ancora salvata"));
        QCOMPARE(value(15), stored[Field::DataSca]);
        QCOMPARE(value(18), paid ? QStringLiteral("S\u00ec") : QStringLiteral("No"));
        QCOMPARE(page.find("imgFoto").front()->picture, photo);
        destroyWindowSet();
    }

    // The real preview window: its tool bar closes it with the mouse, and the preview window of
    // the sheet closes with it.
    void previewClosesFromItsToolBar() {
        SeamDoubles seams;
        // A QPointer turns null when its dialog is deleted, which lets the test check after the
        // click that the preview is gone and not merely hidden.
        QPointer<QDialog> preview;
        QString closeText;
        bool printerAndZoom = false;
        // Stands in for running the modal dialog: it shows the window, clicks its button and hands
        // back the result. The value -1 marks a missing button, a failed click or a window still
        // open.
        seams.onModal = [&](QDialog *d) {
            preview = d;
            if (!qobject_cast<QPrintPreviewDialog *>(d))
                return int(QDialog::Rejected);
            // More than ten buttons means the standard printer and zoom tools are present beside
            // the closing button.
            printerAndZoom = d->findChildren<QToolButton *>().size() > 10;
            auto *close = d->findChild<QToolButton *>(QStringLiteral("btnChiudi"));
            if (!close)
                return -1;
            closeText = close->text();
            d->show();
            if (!clickOn(close))
                return -1;
            return d->isVisible() ? -1 : d->result();
        };
        TfrmAnteprimaPrev w;
        w.show();
        QVERIFY(clickOn(w.btnStampa));
        QVERIFY(preview.isNull()); // closed and gone
        QCOMPARE(closeText, QStringLiteral("Chiudi"));
        QVERIFY(printerAndZoom);
        QVERIFY(!w.isVisible());
    }

    // With "forse", neither "con" nor "senza", the click must give no output and leave the window
    // open.
    void anyOtherChoiceDoesNothing() {
        int outputs = 0;
        seams::setReportHook([&](seams::ReportAction, const PreparedReport &) { ++outputs; });
        TfrmStampaBol w;
        w.show();
        w.lblMemory->setText(QStringLiteral("forse"));
        QTest::mouseClick(w.btnStampa, Qt::LeftButton);
        seams::setReportHook(nullptr);
        QCOMPARE(outputs, 0);
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
