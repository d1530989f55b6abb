#pragma once
#include "base/Clock.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// The program's report layer: templates made of pages, bands and named objects, laid out into
// prepared pages that can be painted on any QPagedPaintDevice (printer, PDF writer, preview).
//
// How to use it (see lists/ListPrint.h for a complete template):
//   report::Report rep = makeMyTemplate();            // build the template in code
//   rep.memo("txtTitolo")->setText("Riepilogo ...");  // find objects by name, fill them
//   rep.memo("txtRiepilogo")->lines = lines;
//   rep.band("MasterData")->height = ...;
//   report::PreparedReport pages = rep.prepare();      // [DATE]/[TIME] take the moment now
//   report::writePdf(pages, path);                     // or seams::printReport / previewReport
//
// Positions and sizes inside a page are in units of 1/96 inch (kUnitsPerMm to the millimetre),
// measured from the top left corner of the printable area inside the margins.
namespace report {

constexpr double kUnitsPerMm = 96.0 / 25.4; // 3.77953
inline double mm(double millimetres) {
    return millimetres * kUnitsPerMm;
}

enum class ObjectKind { Memo, Picture, Line, Rectangle };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    QColor color = Qt::black;
};

struct ReportObject {
    QString name;
    ObjectKind kind = ObjectKind::Memo;
    QRectF rect; // units; relative to the band's top left corner

    // Memo: one entry per text line; printed literally.
    QStringList lines;
    ReportFont font;
    QColor fill; // invalid = no fill
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = false;
    double lineHeight = 0; // units per text line; 0 = the font's own line spacing
    bool clip = true;      // text never runs past the memo's edges

    // Picture: scaled to fit, proportions kept, centred (keepAspect), or stretched.
    QImage picture;
    bool keepAspect = true;

    // Line (a horizontal or vertical stroke along rect) and rectangle outline.
    QColor pen = Qt::black;
    double penWidth = 1; // units

    QString text() const { return lines.join(QLatin1Char('\n')); }
    void setText(const QString &text); // splits at line breaks (CR LF, LF or CR)
};

enum class BandKind {
    ReportTitle, // once, at the top of the first page
    MasterData,  // rowCount times; a tall one may split across pages between memo lines
    Footer,      // once, after the master data
    Overlay      // on every page at its own top: fixed page furniture (sheets, headers)
};

struct Band {
    QString name;
    BandKind kind = BandKind::MasterData;
    double top = 0; // design position (units); used by Overlay bands only
    double height = 0;
    bool allowSplit = false;
    int rowCount = 1;
    std::vector<ReportObject> objects;
};

struct ReportPage {
    QString name;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};
    std::vector<Band> bands;

    QSizeF paperSizeMm() const;   // oriented
    QSizeF printableSize() const; // units, inside the margins
};

// One object as placed on a prepared page: rect in units from the printable area's corner.
struct PlacedObject {
    QString bandName;
    ReportObject object;
};

struct PreparedPage {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm;
    std::vector<PlacedObject> objects;

    // The placed objects with this name, in placing order (a split memo gives one per page).
    std::vector<const ReportObject *> find(const QString &name) const;
    QPageLayout pageLayout() const;
};

struct PreparedReport {
    QString name;
    std::vector<PreparedPage> pages;
};

class Report {
public:
    QString name;
    std::vector<ReportPage> pages;

    // Lookups by name over every page and band; nullptr when absent.
    ReportObject *object(const QString &name);
    ReportObject *memo(const QString &name) { return object(name); }
    Band *band(const QString &name);
    ReportPage *page(int index) { return index < int(pages.size()) ? &pages[index] : nullptr; }

    // Lays the bands out into pages. [DATE] becomes now's date ("dd/mm/yyyy") and [TIME] its
    // time ("hh:mm:ss") in every memo. Each call starts afresh.
    PreparedReport prepare(const QDateTime &now = appclock::now()) const;
};

} // namespace report
