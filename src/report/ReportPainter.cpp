/*
 * Draws prepared pages through a QPainter, object by object in placing order, so later objects
 * cover earlier ones. Positions and sizes stay in report units until they are multiplied by s, the
 * device's pixels per unit, which lets one layout serve any resolution. paint takes a whole report
 * through a paged device, setting each page's layout before that page starts; writePdf runs it on
 * a PDF writer whose file replaces the old one only at commit.
 */
#include "report/ReportPainter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace report {

namespace {

constexpr double kTextGap = 2; // units between a memo's edge and left/right aligned text

QFont qfont(const ReportFont &f) {
    QFont font(f.family);
    font.setPointSizeF(f.pointSize);
    font.setBold(f.bold);
    // The hint guides Qt's substitute when the family is not installed, so that Courier text keeps
    // its fixed-width columns.
    font.setStyleHint(f.family.contains(QLatin1String("Courier")) ? QFont::Monospace
                                                                  : QFont::SansSerif);
    return font;
}

QRectF scaled(const QRectF &r, double s) {
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

void paintMemo(QPainter &p, const ReportObject &o, double s) {
    const QRectF box = scaled(o.rect, s);
    // The fill comes before the test for lines, so a memo without text still works as a coloured
    // box.
    if (o.fill.isValid())
        p.fillRect(box, o.fill);
    if (o.lines.isEmpty())
        return;
    // The font is not multiplied by s: Qt sizes points by the device's own resolution, so s has to
    // match that resolution for text and boxes to agree.
    const QFont font = qfont(o.font);
    p.setFont(font);
    p.setPen(o.font.color);
    if (o.clip) {
        p.save();
        p.setClipRect(box);
    }
    const QRectF inner = box.adjusted(kTextGap * s, 0, -kTextGap * s, 0);
    Qt::Alignment h = o.hAlign == HAlign::Left    ? Qt::AlignLeft
                      : o.hAlign == HAlign::Right ? Qt::AlignRight
                                                  : Qt::AlignHCenter;
    // Wrapped text is drawn as one block with the font's own spacing; lineHeight has no effect
    // here.
    if (o.wordWrap) {
        Qt::Alignment v = o.vAlign == VAlign::Top      ? Qt::AlignTop
                          : o.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                                       : Qt::AlignVCenter;
        p.drawText(inner, int(h | v) | Qt::TextWordWrap, o.text());
    } else {
        const QFontMetricsF fm(font, p.device());
        const double step = o.lineHeight > 0 ? o.lineHeight * s : fm.lineSpacing();
        const double block = step * o.lines.size();
        double y = inner.top();
        // Three lines of 16 in a height of 100 make a block of 48 and start 26 down. A block
        // taller than the memo starts above its top.
        if (o.vAlign == VAlign::Center)
            y += (inner.height() - block) / 2;
        else if (o.vAlign == VAlign::Bottom)
            y += inner.height() - block;
        for (const QString &line : o.lines) {
            // Lines never wrap: a text wider than the memo runs on and is cut at its edge.
            const QRectF row(inner.left(), y,
                             std::max(inner.width(), fm.horizontalAdvance(line) + 1), step);
            // A text of 99.5 in a width of 100 gets a row of 100.5, which would push right-aligned
            // text past the edge, so the width goes back to 100. A text of 150 keeps its wide row
            // and starts at the left whatever the alignment, losing its end when clipped.
            QRectF target = row;
            if (o.hAlign != HAlign::Left && fm.horizontalAdvance(line) <= inner.width())
                target.setWidth(inner.width());
            p.drawText(target, int(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
            y += step;
        }
    }
    if (o.clip)
        p.restore();
}

void paintPicture(QPainter &p, const ReportObject &o, double s) {
    if (o.picture.isNull())
        return;
    const QRectF box = scaled(o.rect, s);
    QRectF target = box;
    if (o.keepAspect) {
        // A 200 by 100 picture in a 100 by 100 box becomes 100 by 50, then is centred with 25 free
        // above and below.
        const QSizeF fitted = QSizeF(o.picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), fitted);
        target.moveCenter(box.center());
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, o.picture);
    p.restore();
}

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page, double s) {
    for (const PlacedObject &placed : page.objects) {
        const ReportObject &o = placed.object;
        switch (o.kind) {
        case ObjectKind::Memo:
            paintMemo(painter, o, s);
            break;
        case ObjectKind::Picture:
            paintPicture(painter, o, s);
            break;
        case ObjectKind::Line:
        case ObjectKind::Rectangle: {
            QPen pen(o.pen);
            // At least one device pixel, so that thin strokes don't fade on a coarse device.
            pen.setWidthF(std::max(o.penWidth * s, 1.0));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const QRectF r = scaled(o.rect, s);
            if (o.kind == ObjectKind::Line)
                painter.drawLine(r.topLeft(), r.height() == 0 ? r.topRight() : r.bottomRight());
            else
                painter.drawRect(r);
            break;
        }
        }
    }
}

bool paint(const PreparedReport &report, QPagedPaintDevice *device) {
    if (report.pages.empty())
        return true;
    device->setPageLayout(report.pages.front().pageLayout());
    QPainter painter;
    if (!painter.begin(device))
        return false;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // A layout takes effect with the next page, so it has to be set before newPage.
            device->setPageLayout(report.pages[i].pageLayout());
            device->newPage();
        }
        // At 600 dpi this is 600 / 96 = 6.25 pixels per unit.
        paintPage(painter, report.pages[i], device->logicalDpiX() / 96.0);
    }
    return painter.end();
}

bool writePdf(const PreparedReport &report, const QString &path, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The inner block destroys the writer before commit closes the file it writes to.
        QPdfWriter writer(&file);
        writer.setTitle(report.name);
        writer.setCreator(QStringLiteral("Cartuvia"));
        writer.setResolution(600);
        if (!paint(report, &writer)) {
            // Drops what was written and leaves an existing file at this path as it was.
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("PDF non scrivibile");
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace report
