#pragma once
#include "report/Report.h"

#include <QStringList>

// The list printout: A4 landscape, a slate-grey title, one memo of list lines in a fixed-width
// font (a tall list splits across pages), and a footer with the date of printing.
//
//   report::Report rep = lists::listPrintTemplate();
//   rep.name = "Riepilogo versamenti";                                     // optional
//   rep.memo("txtPagina")->setText("Stampa eseguita in data [DATE] alle ore [TIME]");
//   lists::fillListPrint(rep, title, lines);     // title, lines, memo and band heights
//   seams::printReport(this, rep.prepare());     // printing/ReportOutput.h
namespace lists {

constexpr double kListLineHeight = 12.822; // report units per printed list line

// Report "Riepilogo dati": page "Page"; bands "ReportTitle" (memo "txtTitolo"), "MasterData"
// (memo "txtRiepilogo") and "Footer" (memo "txtPagina", "Stampa eseguita in data [DATE]").
report::Report listPrintTemplate();

// Sets the title, puts the lines into txtRiepilogo, its height to lines x 12.822 units and the
// MasterData band's height to the memo's height + 10 units.
void fillListPrint(report::Report &rep, const QString &title, const QStringList &lines);

} // namespace lists
