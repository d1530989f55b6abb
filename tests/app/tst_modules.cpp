// The camera, printing and notifications live in modules that the programs load on first use.
// Printing through the module reaches the real printer dialog and prints every page; without
// the module the user is told in Italian and nothing else happens.
#include "../report/PdfCheck.h"
#include "TestSupport.h"
#include "base/Modules.h"
#include "calendar/Reminder.h"
#include "report/Report.h"
#include "media/CameraModule.h"
#include "printing/PrintModule.h"
#include "printing/ReportOutput.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a report of two pages, each holding one memo with its own word. The words differ so that
// the text taken back out of the PDF shows which pages were printed, not merely that something
// was.
report::PreparedReport twoPages() {
    report::PreparedReport rep;
    rep.name = QStringLiteral("Prova");
    for (const QString &text : {QStringLiteral("PrimaPagina"), QStringLiteral("SecondaPagina")}) {
        report::PreparedPage page;
        page.marginsMm = QMarginsF(10, 10, 10, 10);
        report::ReportObject memo;
        memo.name = QStringLiteral("memo");
        memo.rect = QRectF(0, 0, 400, 40);
        memo.lines = {text};
        page.objects.push_back({QStringLiteral("band"), memo});
        rep.pages.push_back(page);
    }
    return rep;
}

} // namespace

// QtTest runs the slots in the order they are declared, and all of them share one process. The
// first test relies on that: it needs a process in which no module is loaded yet, and it sets the
// folder from which the later tests load theirs. A new test that touches a module belongs after
// it.
class TestModules : public QObject {
    Q_OBJECT

private slots:
    // Runs first, before anything has loaded the modules: a program folder without them.
    void aMissingModuleIsSaidAndNothingPrints() {
        // A new, empty directory plays the program folder without modules.
        QTemporaryDir empty;
        modules::setFolder(empty.path());
        SeamDoubles seams;
        seams::printReport(nullptr, twoPages());
        QString why;
        const bool notified = reminder::notify(QStringLiteral("t"), QStringLiteral("b"), &why);
        // The build folder is put back before the checks, since a failing QVERIFY or QCOMPARE
        // returns from the function at once and would leave the later tests with the empty folder.
        modules::setFolder(QStringLiteral(CARTUVIA_MODULE_BUILD_DIR));
        QVERIFY(!notified);
        QCOMPARE(why, QStringLiteral("manca il modulo di notifica (cartuvia_notify.so): "
                                     "reinstallare il programma"));
        // No dialog was opened: the missing module is found before the person is asked to choose a
        // printer.
        QCOMPARE(seams.modalClasses, QStringList());
        // Two modules were missing but one message was shown. Printing tells the person itself,
        // while notify hands its reason back through why.
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QCOMPARE(seams.lastMessage(), QStringLiteral("Impossibile stampare: manca il modulo di "
                                                     "stampa (cartuvia_print.so): reinstallare "
                                                     "il programma."));
    }

    // The printer dialog comes from the module with its Italian title; accepted with a PDF file
    // as the printer, every page is printed there.
    void printsEveryPageThroughTheModule() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("stampa.pdf"));
        SeamDoubles seams;
        QString title;
        // Called in place of running the dialog; the returned number is taken as the dialog's
        // result.
        seams.onModal = [&](QDialog *d) {
            auto *dialog = qobject_cast<QPrintDialog *>(d);
            // Another kind of dialog is turned down and title stays empty, so the title check
            // below fails.
            if (!dialog)
                return int(QDialog::Rejected);
            title = dialog->windowTitle();
            // Output goes to a PDF file, so the test needs no real printer and can read the pages
            // back.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
        seams::printReport(nullptr, twoPages());
        QCOMPARE(title, QStringLiteral("Stampa"));
        QVERIFY(seams.messages.isEmpty());
        // The dash makes pdftotext write to standard output instead of a file.
        const QString text =
            pdfcheck::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("PrimaPagina")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("SecondaPagina")), qPrintable(text));
        // pdftotext ends each page with a form feed, so two pages give two of them; a blank extra
        // page would give three.
        QCOMPARE(text.count(QChar(u'\f')), 2); // two pages
    }

    // A cancelled printer dialog prints nothing.
    void aCancelledDialogPrintsNothing() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("stampa.pdf"));
        SeamDoubles seams;
        seams.onModal = [&](QDialog *d) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(d)) {
                // The file is set up although the dialog is then rejected: if printing went on in
                // spite of that, the PDF would exist and the last check would catch it.
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
            }
            return int(QDialog::Rejected);
        };
        seams::printReport(nullptr, twoPages());
        // Shows that the dialog was really reached, so the absent file comes from the cancel and
        // not from a print that never started.
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("QPrintDialog")});
        QVERIFY(!QFile::exists(pdf));
    }

    // A module of another interface version serves nothing.
    void anotherVersionServesNothing() {
        QString error;
        const auto print = modules::entry<printing::PrintEntry>(printing::kPrintModule, &error);
        QVERIFY2(print, qPrintable(error));
        // The entry function takes the interface version the caller was built for and gives
        // something usable for its own number, nothing for the next one up.
        QVERIFY(print(printing::kPrintApi));
        QVERIFY(!print(printing::kPrintApi + 1));
        const auto open = modules::entry<camera::CameraEntry>(camera::kCameraModule, &error);
        QVERIFY2(open, qPrintable(error));
        // The callback can stay empty, because a refused version is expected to open nothing.
        QVERIFY(!open(camera::kCameraApi + 1, [](std::function<QImage()>) {}));
        // The file is the real print module but the entry name is not in it, so resolve gives
        // nothing and fills error. The third field is the wording that follows "il modulo" in the
        // message.
        QVERIFY(!modules::resolve({printing::kPrintModule.fileName, "no_such_entry", "di prova"},
                                  &error));
        QVERIFY2(error.startsWith(QStringLiteral("il modulo di prova ")) &&
                     error.contains(QStringLiteral(" non si carica (")),
                 qPrintable(error));
        const QString other = modules::otherVersion(printing::kPrintModule);
        // The text starts with the folder of the module, which differs between builds, so just the
        // ending is compared.
        QVERIFY2(other.endsWith(QStringLiteral(
                     "/cartuvia_print.so \u00e8 di un'altra versione del programma")),
                 qPrintable(other));
    }
};

// Supplies main with the application object that the dialogs need.
QTEST_MAIN(TestModules)
#include "tst_modules.moc"
