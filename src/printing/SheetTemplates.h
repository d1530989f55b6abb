#pragma once
#include "archive/TScheda.h"
#include "report/Report.h"

#include <QDateTime>
#include <QImage>
#include <array>

// The bill sheet: one A4 portrait page with the orange title, eighteen labelled rows of the
// card and a footer with the moment of printing; repFoto puts the receipt photo above the
// rows, repScheda a box for handwritten notes below them.
namespace sheet {

constexpr int kRowCount = 18;

// The row labels, 01 to 18, as printed.
extern const std::array<QString, kRowCount> kRowLabels;

enum class Kind { WithPhoto, WithoutPhoto }; // repFoto, repScheda

report::Report sheetTemplate(Kind kind);

// Top of row 1..18 in millimetres from the printable area's top.
double rowTopMm(Kind kind, int row);

struct SheetValues {
    std::array<QString, kRowCount - 1> fields; // rows 01..17, as the editor shows them
    bool paid = false;                         // row 18: "Sì" or "No"
    QImage photo;                              // with photo only
};

// The sheet of a card (the editor's boxes as they stand, Pagato kPaidYes when ticked): every
// field but the notice days, trimmed, and the photo to print with it.
SheetValues valuesOf(const TScheda &card, const QImage &photo);

// Fills the template as the print and preview windows do: title, labels, trimmed values,
// row 18 from the paid flag, the photo, and the footer with the given moment.
void fillSheet(report::Report &rep, Kind kind, const SheetValues &values, const QDateTime &now);

// The folder icon of the sheet's top left corner (82 x 68 pixels).
QImage folderIcon();

} // namespace sheet
