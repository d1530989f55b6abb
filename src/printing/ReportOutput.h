#pragma once
#include "report/Report.h"

#include <functional>

class QWidget;

// Printing and preview of a prepared report for the windows, behind a seam like those of
// ui/Seams.h.
// The defaults show the platform's printer dialog and print (its "print to file" gives a PDF)
// or open the print preview window; a test installs a hook that gets the prepared report.
namespace seams {

enum class ReportAction { Print, Preview };

// Printer dialog, then the printer; nothing when the dialog is cancelled.
void printReport(QWidget *parent, const report::PreparedReport &report);
// The print preview window (print, zoom, full screen, close), modal until it closes.
void previewReport(QWidget *parent, const report::PreparedReport &report);

using ReportHook = std::function<void(ReportAction action, const report::PreparedReport &report)>;
void setReportHook(ReportHook hook);

} // namespace seams
