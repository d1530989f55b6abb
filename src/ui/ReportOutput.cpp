#include "ui/ReportOutput.h"

#include "report/ReportPainter.h"
#include "ui/Seams.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace seams {

namespace {
ReportHook g_report;

void setUp(QPrinter &printer, const report::PreparedReport &rep) {
    printer.setDocName(rep.name);
    printer.setCreator(QStringLiteral("Cartuvia"));
    if (!rep.pages.empty())
        printer.setPageLayout(rep.pages.front().pageLayout());
}
} // namespace

void setReportHook(ReportHook hook) {
    g_report = std::move(hook);
}

void printReport(QWidget *parent, const report::PreparedReport &rep) {
    if (g_report) {
        g_report(ReportAction::Print, rep);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, rep);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Stampa"));
    if (runModal(&dialog) != QDialog::Accepted)
        return;
    report::paint(rep, &printer);
}

void previewReport(QWidget *parent, const report::PreparedReport &rep) {
    if (g_report) {
        g_report(ReportAction::Preview, rep);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, rep);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Anteprima di stampa"));
    dialog.resize(1000, 760);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&rep](QPrinter *p) { report::paint(rep, p); });
    runModal(&dialog);
}

} // namespace seams
