#pragma once
#include "trend/ChartModule.h"
#include "trend/Trend.h"

// The figures of a trend table as the chart draws them: one bar a month (or a year), one
// stacked colour a type, the unusual amounts marked on their type's part of the bar.
namespace trend {

QString chartTitle(const Table &table, By by);
// The types hidden in the legend keep their place and colour, drawn with no bars, and are named
// in the chart's note.
charts::ChartData chartData(const Table &table, By by, const std::vector<int> &hiddenTypes = {});
QString hiddenNote(const QStringList &types); // "Tipi nascosti: Luce, Gas"

} // namespace trend
