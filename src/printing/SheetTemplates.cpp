/*
 * Builds the one-page bill sheet and fills it with a card's data. sheetTemplate lays out named
 * objects with dummy texts, valuesOf collects the card's fields in row order, and fillSheet finds
 * the objects by name and replaces their contents. The three steps depend on shared conventions:
 * rows count from 1, object names end in a two-digit row number, and the labels follow the same
 * order as the fields.
 */
#include "printing/SheetTemplates.h"

#include "archive/DateText.h"
#include "archive/TScheda.h"
#include "archive/Text.h"

#include <QPainter>

namespace sheet {

using namespace report;

// Row n uses entry n - 1. The first seventeen labels must stay in the order of kRows in valuesOf,
// or values would print under the wrong label; the last belongs to the paid flag.
const std::array<QString, kRowCount> kRowLabels = {QStringLiteral("Conto corrente n."),
                                                   QStringLiteral("Importo in euro:"),
                                                   QStringLiteral("Intestatario C/C:"),
                                                   QStringLiteral("Causale:"),
                                                   QStringLiteral("Codice contratto:"),
                                                   QStringLiteral("Codice POD/PRD:"),
                                                   QStringLiteral("Esecutore:"),
                                                   QStringLiteral("Codice Cliente:"),
                                                   QStringLiteral("Codice migrazione:"),
                                                   QStringLiteral("Tipo bolletta:"),
                                                   QStringLiteral("Bolletta / Fattura n."),
                                                   QStringLiteral("Data emissione:"),
                                                   QStringLiteral("Uficio e sportello:"),
                                                   QStringLiteral("Note:"),
                                                   QStringLiteral("Data scadenza:"),
                                                   QStringLiteral("Data pagamento:"),
                                                   QStringLiteral("Estremi timbro:"),
                                                   QStringLiteral("Pagato:")};

namespace {

const QColor kDarkOrange(0xFF, 0x8C, 0x00);
const QColor kTeal(0x00, 0x80, 0x80);

// Position and size are given in millimetres and converted by mm(); pt is the font size.
ReportObject memo(const QString &name, double l, double t, double w, double h, double pt,
                  QColor color, QColor fill, HAlign align, const QString &text) {
    ReportObject o;
    o.name = name;
    o.kind = ObjectKind::Memo;
    o.rect = QRectF(mm(l), mm(t), mm(w), mm(h));
    o.font = {QStringLiteral("Arial"), pt, false, color};
    o.fill = fill;
    o.hAlign = align;
    o.vAlign = VAlign::Center;
    o.wordWrap = false;
    o.setText(text);
    return o;
}

// Takes millimetres like memo(); the separator lines are passed with a height of 0.
ReportObject shape(const QString &name, ObjectKind kind, double l, double t, double w, double h) {
    ReportObject o;
    o.name = name;
    o.kind = kind;
    o.rect = QRectF(mm(l), mm(t), mm(w), mm(h));
    o.penWidth = 1;
    return o;
}

} // namespace

QImage folderIcon() {
    // Drawn here rather than loaded, so the sheet needs no resources: a manila folder with a
    // sheet of paper peeking out.
    QImage img(82, 68, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so this must come before the drawing.
    img.fill(Qt::white); // printed on white paper: no transparency to carry along
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(0x8A, 0x5A, 0x00);
    p.setPen(QPen(edge, 2));
    p.setBrush(QColor(0xF0, 0xA2, 0x02));
    p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(30, 10), QPointF(36, 17), QPointF(78, 17),
                             QPointF(78, 64), QPointF(4, 64)}));
    // The save and restore pair confines the shift and tilt to the sheet of paper. The front panel
    // is drawn later, from y = 24 down, and so hides the paper's lower part.
    p.save();
    p.translate(32, 21);
    p.rotate(-6);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-20, -15, 40, 30));
    p.restore();
    p.setPen(QPen(edge, 2));
    p.setBrush(QColor(0xFF, 0xBF, 0x3C));
    p.drawRect(QRectF(4, 24, 74, 40));
    p.setPen(QPen(edge, 3));
    p.drawLine(QPointF(14, 36), QPointF(44, 36));
    p.drawLine(QPointF(14, 44), QPointF(36, 44));
    return img;
}

double rowTopMm(Kind kind, int row) {
    // Both spacings have to fit 6 mm rows between their neighbours. Without photo, row 18 starts
    // at 24 + 170 = 194 and ends at 200, above the notes box at 204. With photo, row 1 starts at
    // 104, below the picture's end at 100, and row 18 runs from 257 to 263, above the line at 265.
    return kind == Kind::WithoutPhoto ? 24 + 10 * (row - 1) : 104 + 9 * (row - 1);
}

Report sheetTemplate(Kind kind) {
    Report rep;
    rep.name = QStringLiteral("Scheda informativa");
    ReportPage page;
    page.name = QStringLiteral("Page1");
    page.paper = QPageSize::A4;
    page.orientation = QPageLayout::Portrait;
    page.marginsMm = QMarginsF(10, 10, 10, 10);

    Band body;
    body.name = QStringLiteral("PageBody");
    body.kind = BandKind::Overlay;
    // The full printable height: 297 mm of A4 less two margins of 10 mm.
    body.height = mm(277);
    auto &o = body.objects;

    ReportObject icon = shape(QStringLiteral("frxPictureView1"), ObjectKind::Picture, 3, 3, 17, 13);
    icon.picture = folderIcon();
    o.push_back(icon);
    o.push_back(memo(QStringLiteral("txtTitolo"), 23, 3, 165, 9, 16, Qt::white, kDarkOrange,
                     HAlign::Center, QStringLiteral("Titolo Scheda")));
    o.push_back(shape(QStringLiteral("linSepara01"), ObjectKind::Line, 23, 16, 165, 0));
    o.push_back(shape(QStringLiteral("linSepara02"), ObjectKind::Line, 3, 265, 185, 0));
    o.push_back(memo(QStringLiteral("txtCalce"), 3, 269, 185, 6, 10, Qt::white, kDarkOrange,
                     HAlign::Center, QStringLiteral("Termine scheda")));
    for (int row = 1; row <= kRowCount; ++row) {
        // Zero-padded to two digits, so row 3 gives "titCampo03" and "txtCampo03"; fillSheet
        // builds the same names to find these objects.
        const QString nn = QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));
        const QString text = QStringLiteral("Campo %1").arg(row);
        const double top = rowTopMm(kind, row);
        o.push_back(memo(QStringLiteral("titCampo") + nn, 3, top, 52, 6, 9, Qt::white, kTeal,
                         HAlign::Left, text));
        o.push_back(memo(QStringLiteral("txtCampo") + nn, 60, top, 128, 6, 10, Qt::black, QColor(),
                         HAlign::Left, text));
    }
    if (kind == Kind::WithoutPhoto) {
        o.push_back(shape(QStringLiteral("Shape1"), ObjectKind::Rectangle, 3, 204, 185, 57));
        o.push_back(memo(QStringLiteral("Memo1"), 4, 205, 34, 4, 6, Qt::black, QColor(),
                         HAlign::Left, QStringLiteral("SPAZIO PER APPUNTI:")));
    } else {
        // This object exists only in the photo layout, so fillSheet has to be given the same kind
        // as the template.
        ReportObject foto = shape(QStringLiteral("imgFoto"), ObjectKind::Picture, 4, 21, 183, 79);
        foto.keepAspect = true;
        o.push_back(foto);
    }
    // The band is copied into the page here, so objects have to be added through o before this
    // point.
    page.bands.push_back(body);
    rep.pages.push_back(page);
    return rep;
}

SheetValues valuesOf(const TScheda &card, const QImage &photo) {
    // One field for each row from 1 to 17, in the order of kRowLabels; Pagato is left out because
    // row 18 comes from the paid flag.
    static constexpr Field kRows[kRowCount - 1] = {
        Field::Conto,         Field::Importo,      Field::Intestatario, Field::Causale,
        Field::CodContratto,  Field::CodPod,       Field::Esecutore,    Field::CodCliente,
        Field::CodMigrazione, Field::TipoBolletta, Field::Fattura,      Field::DataFat,
        Field::Ufficio,       Field::Note,         Field::DataSca,      Field::DataPag,
        Field::Timbro};
    SheetValues v;
    for (int i = 0; i < kRowCount - 1; ++i)
        v.fields[i] = text::trim(card[kRows[i]]);
    // An exact comparison without trimming: whatever differs from kPaidYes, an empty field
    // included, counts as unpaid.
    v.paid = card[Field::Pagato] == kPaidYes;
    v.photo = photo;
    return v;
}

// Expects a report made by sheetTemplate with the same kind: the objects are looked up by name and
// used at once.
void fillSheet(Report &rep, Kind kind, const SheetValues &values, const QDateTime &now) {
    rep.page(0)->orientation = QPageLayout::Portrait;
    if (kind == Kind::WithPhoto)
        rep.object(QStringLiteral("imgFoto"))->picture = values.photo;
    rep.memo(QStringLiteral("txtTitolo"))->setText(QStringLiteral("SCHEDA DATI BOLLETTA"));
    for (int row = 1; row <= kRowCount; ++row) {
        const QString nn = QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));
        rep.memo(QStringLiteral("titCampo") + nn)->setText(kRowLabels[row - 1]);
        // The fields array ends at index 16, which is row 17; row 18 must take the other branch.
        const QString value = row < kRowCount ? text::trim(values.fields[row - 1])
                                              : (values.paid ? kPaidYes : kPaidNo);
        // A value is printed literally on one line.
        ReportObject *m = rep.memo(QStringLiteral("txtCampo") + nn);
        // Assigns a list of exactly one line, so a note holding "a" and "b" on two lines prints as
        // "a b" and stays within its row.
        m->lines = QStringList{QString(value).replace(QLatin1Char('\n'), QLatin1Char(' '))};
    }
    // HH gives the 24-hour clock, so a quarter past three in the afternoon reads 15:15:00.
    rep.memo(QStringLiteral("txtCalce"))
        ->setText(QStringLiteral("Stampa eseguita in data ") + datetext::write(now.date()) +
                  QStringLiteral(" alle ore ") + now.time().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace sheet
