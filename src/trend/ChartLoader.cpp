/*
 * Asks the chart module's entry point for kChartApi; null from it is reported as another version.
 */
#include "trend/ChartModule.h"

namespace charts {

const Charts *load(QString *error) {
    const auto entry = modules::entry<ChartEntry>(kChartModule, error);
    const Charts *c = entry ? entry(kChartApi) : nullptr;
    if (entry && !c && error)
        *error = modules::otherVersion(kChartModule);
    return c;
}

} // namespace charts
