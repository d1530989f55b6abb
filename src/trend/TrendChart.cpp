/*
 * Turns a trend Table into the titles, categories, values and marks the chart draws. Types keep
 * their table positions throughout, hidden ones too, so that values, hidden entries and marks all
 * refer to the same index.
 */
#include "trend/TrendChart.h"

#include <algorithm>

namespace trend {

QString chartTitle(const Table &table, By by) {
    return QStringLiteral("Andamento delle spese %1, da %2 a %3")
        .arg(by == By::Month ? QStringLiteral("per mese") : QStringLiteral("per anno"),
             monthLabel(table.firstMonth), monthLabel(table.lastMonth));
}

QString hiddenNote(const QStringList &types) {
    return QStringLiteral("Tipi nascosti: ") + types.join(QStringLiteral(", "));
}

charts::ChartData chartData(const Table &table, By by, const std::vector<int> &hiddenTypes) {
    charts::ChartData d;
    d.title = chartTitle(table, by);
    const QList<int> years = table.years();
    // Month labels carry a two-digit year, padded so that March 2005 reads "Mar 05" and not "Mar
    // 5".
    if (by == By::Month)
        for (int m = table.firstMonth; m <= table.lastMonth; ++m)
            d.categories << shortMonthName(m % 12 + 1) + QLatin1Char(' ') +
                                QString::number(m / 12 % 100).rightJustified(2, QLatin1Char('0'));
    else
        for (int y : years)
            d.categories << QString::number(y);
    QStringList hiddenNames;
    for (int t = 0; t < int(table.types.size()); ++t) {
        // A hidden type is noted and then handled like the others; skipping it would shift the
        // index, and with it the place, of the types after it.
        if (std::find(hiddenTypes.begin(), hiddenTypes.end(), t) != hiddenTypes.end()) {
            d.hidden.push_back(t);
            hiddenNames << table.types[t];
        }
        d.types << table.types[t];
        std::vector<double> values;
        if (by == By::Month)
            for (int m = table.firstMonth; m <= table.lastMonth; ++m)
                values.push_back(table.at(t, m).sum);
        else
            for (int y : years)
                values.push_back(table.yearOf(t, y).sum);
        d.values.push_back(std::move(values));
    }
    if (!hiddenNames.isEmpty())
        d.note = hiddenNote(hiddenNames);
    for (const Marked &m : table.unusual) {
        if (m.type < 0 || m.type >= int(table.types.size()))
            continue;
        // A finding is placed by its due month. With firstMonth 24303, one due in month 24314
        // falls in category 11; by year it takes the position of 24314 / 12 = 2026 in years.
        const int month = monthIndex(m.finding.due);
        const int category =
            by == By::Month ? month - table.firstMonth : int(years.indexOf(month / 12));
        if (category < 0 || category >= int(d.categories.size()))
            continue;
        const std::pair<int, int> mark{m.type, category};
        // Several unusual cards of one type in the same bar share a single mark.
        if (std::find(d.marked.begin(), d.marked.end(), mark) == d.marked.end())
            d.marked.push_back(mark);
    }
    return d;
}

} // namespace trend
