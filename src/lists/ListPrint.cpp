/*
 * Builds the landscape page for a printed list and then fits it to the actual lines. The template
 * gives the list memo a provisional height, which fillListPrint replaces once the number of lines
 * is known. The two functions are tied by object names, so renaming a memo or band means changing
 * both.
 */
#include "lists/ListPrint.h"

namespace lists {

using namespace report;

namespace {
const QColor kSlateGrey(0x70, 0x80, 0x90);

ReportObject memo(const QString &name, QRectF rect, const ReportFont &font) {
    ReportObject o;
    o.name = name;
    o.kind = ObjectKind::Memo;
    o.rect = rect;
    o.font = font;
    return o;
}
} // namespace

Report listPrintTemplate() {
    Report rep;
    rep.name = QStringLiteral("Riepilogo dati");
    ReportPage page;
    page.name = QStringLiteral("Page");
    page.paper = QPageSize::A4;
    page.orientation = QPageLayout::Landscape;
    // The margins leave 277 of the 297 mm width; the widest object, the list memo, ends at 3 + 273
    // = 276 mm.
    page.marginsMm = QMarginsF(10, 10, 10, 10);

    Band title;
    title.name = QStringLiteral("ReportTitle");
    title.kind = BandKind::ReportTitle;
    title.top = mm(5);
    title.height = mm(8);
    ReportObject titolo = memo(QStringLiteral("txtTitolo"), QRectF(mm(2), mm(1), mm(273), mm(5)),
                               {QStringLiteral("Verdana"), 9, true, Qt::white});
    titolo.fill = kSlateGrey;
    titolo.hAlign = HAlign::Center;
    titolo.vAlign = VAlign::Center;
    titolo.setText(QStringLiteral("Riepilogo"));
    title.objects.push_back(titolo);

    Band data;
    data.name = QStringLiteral("MasterData");
    data.kind = BandKind::MasterData;
    data.top = mm(28);
    data.height = mm(28);
    data.allowSplit = true;
    // The whole list is a single row holding one memo, so splitting the band is what carries a
    // long list onto further pages.
    data.rowCount = 1;
    ReportObject riepilogo = memo(QStringLiteral("txtRiepilogo"), QRectF(mm(3), 0, mm(273), mm(27)),
                                  {QStringLiteral("Courier New"), 8, false, Qt::black});
    riepilogo.lineHeight = kListLineHeight;
    // A wrapped line would take two printed lines and break the height computed from the line
    // count.
    riepilogo.wordWrap = false;
    data.objects.push_back(riepilogo);

    Band footer;
    footer.name = QStringLiteral("Footer");
    footer.kind = BandKind::Footer;
    footer.top = mm(61);
    footer.height = mm(8);
    ReportObject pagina = memo(QStringLiteral("txtPagina"), QRectF(mm(3), mm(2), mm(272), mm(5)),
                               {QStringLiteral("Verdana"), 8, true, Qt::white});
    pagina.fill = kSlateGrey;
    pagina.hAlign = HAlign::Center;
    pagina.vAlign = VAlign::Center;
    pagina.setText(QStringLiteral("Stampa eseguita in data [DATE]"));
    footer.objects.push_back(pagina);

    page.bands = {title, data, footer};
    rep.pages.push_back(page);
    return rep;
}

// The report must contain the template's names, since the lookups are used without a check. For
// 100 lines the memo becomes 1282.2 units high and the band 1292.2; an empty list gives 0 and 10.
void fillListPrint(Report &rep, const QString &title, const QStringList &lines) {
    rep.memo(QStringLiteral("txtTitolo"))->setText(title);
    ReportObject *m = rep.memo(QStringLiteral("txtRiepilogo"));
    m->lines = lines;
    m->rect.setHeight(lines.size() * kListLineHeight);
    rep.band(QStringLiteral("MasterData"))->height = m->rect.height() + 10;
}

} // namespace lists
