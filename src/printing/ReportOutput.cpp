/*
 * Sends a prepared report to the printer or the preview. An installed hook gets the report first
 * and ends the call; otherwise the printing module is looked up, the report is wrapped in a Job,
 * and the module calls back into that job to paint and to run its dialogs.
 */
#include "printing/ReportOutput.h"

#include "report/ReportPainter.h"
#include "ui/Seams.h"

#include "printing/PrintModule.h"

namespace seams {

namespace {
ReportHook g_report;

// The printing module's printer; null, after telling the user why, when it cannot be loaded.
const printing::Printer *printer(QWidget *parent) {
    QString error;
    const auto entry = modules::entry<printing::PrintEntry>(printing::kPrintModule, &error);
    const printing::Printer *p = entry ? entry(printing::kPrintApi) : nullptr;
    // The entry was found but answered null to kPrintApi, so the message names the version
    // mismatch.
    if (entry && !p)
        error = modules::otherVersion(printing::kPrintModule);
    if (!p)
        seams::error(parent, QStringLiteral("Impossibile stampare: %1.").arg(error));
    return p;
}

printing::Job jobFor(const report::PreparedReport &rep) {
    printing::Job job;
    job.name = rep.name;
    if (!rep.pages.empty())
        job.layout = rep.pages.front().pageLayout();
    // Captures the report by reference: the job must be used up while rep is still alive.
    job.paint = [&rep](QPagedPaintDevice *device) { report::paint(rep, device); };
    job.runModal = [](QDialog *dialog) { return runModal(dialog); };
    return job;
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
    if (const printing::Printer *p = printer(parent))
        p->print(parent, jobFor(rep));
}

void previewReport(QWidget *parent, const report::PreparedReport &rep) {
    if (g_report) {
        g_report(ReportAction::Preview, rep);
        return;
    }
    if (const printing::Printer *p = printer(parent))
        p->preview(parent, jobFor(rep));
}

} // namespace seams
