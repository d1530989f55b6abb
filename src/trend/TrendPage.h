#pragma once
#include "trend/ChartModule.h"
#include "trend/Trend.h"

#include <QRectF>
#include <vector>

class QPainter;

// The trend's page, for the printer and for any painter: the month chart as the window shows
// it (the types hidden in its legend without bars, named under it, every type in its own
// colour) over the month table with every type and the totals the window's table gives.
namespace trend {

void paintPage(const charts::Charts &charts, const Table &table,
               const std::vector<int> &hiddenTypes, QPainter *painter, const QRectF &page);

} // namespace trend
