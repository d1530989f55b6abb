/*
 * Lays out one page with the months chart on top and, below it, a table of the same figures with
 * totals by month and by type. Sizes are shares of the page rectangle, so the layout follows
 * whatever device the painter draws on.
 */
#include "trend/TrendPage.h"

#include "trend/TrendChart.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace trend {

// hiddenTypes holds positions in t.types and must come from this same table, since Table::sliced
// can renumber the types.
void paintPage(const charts::Charts &charts, const Table &t, const std::vector<int> &hiddenTypes,
               QPainter *painter, const QRectF &page) {
    const charts::ChartData data = chartData(t, By::Month, hiddenTypes);
    // The chart takes 62% of the height and the gap 2%, which leaves 36% for the table.
    const QRectF chartRect(page.left(), page.top(), page.width(), page.height() * 0.62);
    charts.paint(data, painter, chartRect);

    // The table under it, a column a month: as many months fit a landscape page as a year
    // and more, where a row a month would not.
    const QRectF area(page.left(), chartRect.bottom() + page.height() * 0.02, page.width(),
                      page.bottom() - chartRect.bottom() - page.height() * 0.02);
    const int types = int(t.types.size());
    const int columns = t.monthCount() + 2; // label, months, total
    const int rows = types + 2;             // header, types, total
    const double labelWidth = area.width() * 0.14;
    // The label column has its own width, so the rest is shared by one column fewer: twelve months
    // make 14 columns, and 86% of the width is split over 13.
    const double colWidth = (area.width() - labelWidth) / std::max(columns - 1, 1);
    // Few types do not stretch the rows: with 3 types there are 5 rows, yet each is an eighth of
    // the area high. Beyond 8 rows they shrink to fit.
    const double rowHeight = std::min(area.height() / rows, area.height() / 8);
    QFont font(QStringLiteral("DejaVu Sans"));
    // The smaller of the two limits wins, so text fits both the row's height and the column's
    // width; a pixel size below 1 is not valid in Qt.
    font.setPixelSize(std::max(1, int(std::min(rowHeight * 0.62, colWidth / 6.2))));
    painter->save();
    painter->setFont(font);
    // Row 0 is the header and column 0 the labels. Figures are right-aligned and end 2 units short
    // of the next column.
    auto text = [&](int row, int col, const QString &s, bool bold, bool grey = false) {
        QFont f = font;
        f.setBold(bold);
        painter->setFont(f);
        painter->setPen(grey ? Qt::darkGray : Qt::black);
        const QRectF r =
            col == 0 ? QRectF(area.left(), area.top() + row * rowHeight, labelWidth, rowHeight)
                     : QRectF(area.left() + labelWidth + (col - 1) * colWidth,
                              area.top() + row * rowHeight, colWidth - 2, rowHeight);
        painter->drawText(r, (col == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, s);
    };
    for (int m = t.firstMonth; m <= t.lastMonth; ++m)
        text(0, m - t.firstMonth + 1, monthLabel(m), true);
    text(0, columns - 1, QStringLiteral("Totale"), true);
    for (int ty = 0; ty < types; ++ty) {
        // A type hidden in the chart keeps its row, in grey: the totals are the whole
        // household's, as in the window's table.
        const bool hidden =
            std::find(hiddenTypes.begin(), hiddenTypes.end(), ty) != hiddenTypes.end();
        text(ty + 1, 0, hidden ? t.types[ty] + QStringLiteral(" (nascosto)") : t.types[ty], false,
             hidden);
        for (int m = t.firstMonth; m <= t.lastMonth; ++m) {
            const Cell x = t.at(ty, m);
            // The card count decides, so a month without cards stays blank while one whose cards
            // add up to zero still shows its amount.
            text(ty + 1, m - t.firstMonth + 1, x.cards ? unusual::amountText(x.sum) : QString(),
                 false, hidden);
        }
        text(ty + 1, columns - 1, unusual::amountText(t.typeTotal(ty).sum), true, hidden);
    }
    const int totalRow = types + 1;
    text(totalRow, 0, QStringLiteral("Totale"), true);
    for (int m = t.firstMonth; m <= t.lastMonth; ++m)
        text(totalRow, m - t.firstMonth + 1, unusual::amountText(t.monthTotal(m).sum), true);
    text(totalRow, columns - 1, unusual::amountText(t.total().sum), true);
    // A pen of width 0 is cosmetic in Qt: one pixel wide at any scale.
    painter->setPen(QPen(Qt::gray, 0));
    for (int r = 1; r <= totalRow; ++r)
        painter->drawLine(QPointF(area.left(), area.top() + r * rowHeight),
                          QPointF(area.right(), area.top() + r * rowHeight));
    painter->restore();
}

} // namespace trend
