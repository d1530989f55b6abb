#pragma once
#include "base/Modules.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

// The seam between the programs and the loadable module that draws the spending charts
// (cartuvia_chart.so, over Qt Charts): the chart in the trend window, its printout and the
// pictures that the window and cartuvia-cli write. The programs load it when a chart is first
// drawn, so that starting them costs nothing of Qt Charts. It knows nothing of cards: it is
// handed the figures.
namespace charts {

struct ChartData {
    QString title;
    QStringList categories;                  // the bars, left to right ("03/2026")
    QStringList types;                       // one stacked colour each, in legend order
    std::vector<std::vector<double>> values; // [type][category]
    std::vector<std::pair<int, int>> marked; // (type, category) holding an unusual amount
    // Types drawn with no bars, their legend entry greyed and struck through: a type keeps its
    // colour whether or not the others are shown.
    std::vector<int> hidden;
    QString note; // a line under the chart ("Tipi nascosti: Luce"), or nothing
    QString valueTitle = QStringLiteral("\u20ac");
    bool stacked = true; // else the types' bars stand side by side (this year beside the last)
};

class Charts {
public:
    virtual ~Charts() = default;
    // Runs body inside a graphical application made by the module (the command-line tool has
    // only a core application and links no graphics): on a screen of its own, no display
    // needed. The tool's own core application must be gone.
    virtual int runApplication(int &argc, char **argv, const std::function<int()> &body) const = 0;
    // The chart as a widget: a legend whose entries hide and show a type when clicked, and
    // hover reports "month  type  € amount" through onHover (empty when the mouse leaves a bar).
    virtual QWidget *createView(QWidget *parent,
                                const std::function<void(const QString &)> &onHover) const = 0;
    virtual void setData(QWidget *view, const ChartData &data) const = 0;
    // The types the legend hides at the moment, by index.
    virtual std::vector<int> hiddenTypes(const QWidget *view) const = 0;
    // The chart drawn in rect of any painter (a printer's page, a picture).
    virtual void paint(const ChartData &data, QPainter *painter, const QRectF &rect) const = 0;
    // A PNG or SVG picture of the chart (by the file's suffix); false with the reason.
    virtual bool writeImage(const ChartData &data, const QString &file, QString *error) const = 0;
};

// The value axis of a bar chart. When a few bars stand far above all the others (a slip of the
// comma, a year's settlement), an axis up to the tallest would squash the others into its
// bottom pixels: it then stops just above the ordinary bars, and the few are drawn broken at
// its top with their value written on them.
struct Scale {
    double top = 1;
    std::vector<int> broken; // the bars, by index, that rise above top
};

inline Scale scaleFor(const std::vector<double> &bars) {
    std::vector<double> sorted;
    for (double v : bars)
        if (v > 0)
            sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    Scale s;
    if (sorted.empty())
        return s;
    s.top = sorted.front() * 1.05;
    // At most a quarter of the bars may be set apart, and only by a gap of more than three
    // times: a chart of four bars or fewer has nothing ordinary to keep readable.
    constexpr double kGap = 3.0;
    const size_t most = sorted.size() / 4;
    for (size_t k = 1; k <= most; ++k) {
        if (sorted[k - 1] > kGap * sorted[k]) {
            s.top = sorted[k] * 1.15;
            for (size_t i = 0; i < bars.size(); ++i)
                if (bars[i] > s.top)
                    s.broken.push_back(int(i));
            break;
        }
    }
    return s;
}

// Raised whenever Charts or ChartData changes: a module built for another version serves none.
constexpr int kChartApi = 2;
inline constexpr modules::Module kChartModule{"cartuvia_chart.so", "cartuvia_chart_charts",
                                              "dei grafici"};
using ChartEntry = const Charts *(*)(int api);

// The module's charts, or null with the reason in *error (Italian).
const Charts *load(QString *error);

} // namespace charts
