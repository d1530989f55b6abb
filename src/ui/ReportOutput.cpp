/*
 * Prints a prepared report or shows it in a preview. Both entry points first offer the report to
 * the installed hook, which then replaces the whole job. Otherwise a printer is set up from the
 * report, a dialog runs through runModal(), and report::paint() draws the pages: once after the
 * print dialog is accepted, or on each request while the preview is open.
 */
#include "ui/ReportOutput.h"

#include "report/ReportPainter.h"
#include "ui/Seams.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace seams {

namespace {
ReportHook g_report;

void setUp(QPrinter &printer, const report::PreparedReport &rep) {
    printer.setDocName(rep.name);
    printer.setCreator(QStringLiteral("Cartuvia"));
    // The first page's layout becomes the printer's. Without pages front() would be undefined, so
    // the printer keeps its default.
    if (!rep.pages.empty())
        printer.setPageLayout(rep.pages.front().pageLayout());
}
// The preview's tool bar ends with a close button, so that the window can be left with the
// mouse where there is no window frame to close it by.
void addCloseButton(QPrintPreviewDialog &dialog) {
    auto *bar = dialog.findChild<QToolBar *>();
    // The bar is one Qt builds inside the dialog and is found by type; if there is none, the
    // preview opens without the button.
    if (!bar)
        return;
    bar->addSeparator();
    QAction *close = bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogCloseButton),
                                    QStringLiteral("Chiudi"));
    close->setObjectName(QStringLiteral("actChiudi"));
    close->setToolTip(QStringLiteral("Chiudi l'anteprima"));
    QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(close))) {
        button->setObjectName(QStringLiteral("btnChiudi"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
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
    // Declared before the dialog, which only points to it, so that it is destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, rep);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Anteprima di stampa"));
    dialog.resize(1000, 760);
    // Connected before the dialog runs, as showing the preview already asks for pages. The
    // reference to rep holds because runModal() returns before this function does.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&rep](QPrinter *p) { report::paint(rep, p); });
    addCloseButton(dialog);
    runModal(&dialog);
}

} // namespace seams
