#pragma once
#include "trend/ChartModule.h"
#include "trend/Trend.h"

// The figures of a trend table as the chart draws them: one bar a month (or a year), one
// stacked colour a type, the unusual amounts marked on their type's part of the bar.
namespace trend {

QString chartTitle(const Table &table, By by);
charts::ChartData chartData(const Table &table, By by, const std::vector<int> &hiddenTypes = {});

} // namespace trend
