// The module that draws the spending charts with Qt Charts, loaded by the programs when a chart
// is first drawn (trend/ChartModule.h).
#include "trend/ChartModule.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace charts {

namespace {

// Colours told apart on screen and on paper, also by people who confuse red and green: the
// Okabe-Ito set, then the Tableau set for the types beyond it.
const QColor kColours[] = {
    QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73),
    QColor(0xCC, 0x79, 0xA7), QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00),
    QColor(0xF0, 0xE4, 0x42), QColor(0x4E, 0x79, 0xA7), QColor(0x9C, 0x75, 0x5F),
    QColor(0x76, 0xB7, 0xB2), QColor(0xB0, 0x7A, 0xA1), QColor(0xBA, 0xB0, 0xAC)};
const QColor kMarkColour(0xC0, 0x00, 0x00);
const QString kMarkName = QStringLiteral("Importo insolito");

QString euro(double v) {
    return QStringLiteral("\u20ac ") +
           QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The stack of a category up to and including a type, the hidden types left out (side by
// side, the type's own bar).
double stackTop(const ChartData &d, const std::vector<bool> &hidden, int type, int category) {
    double top = 0;
    for (int t = d.stacked ? 0 : std::max(type, 0); t <= type; ++t)
        if (!hidden[size_t(t)])
            top += std::max(0.0, d.values[size_t(t)][size_t(category)]);
    return top;
}

// The tallest bar of each category as drawn (stacked: the whole stack; side by side: the
// tallest of the types).
std::vector<double> barTops(const ChartData &d, const std::vector<bool> &hidden) {
    std::vector<double> tops;
    for (int c = 0; c < int(d.categories.size()); ++c) {
        double top = 0;
        for (int t = d.stacked ? int(d.types.size()) - 1 : 0; t < int(d.types.size()); ++t)
            top = std::max(top, stackTop(d, hidden, t, c));
        tops.push_back(top);
    }
    return tops;
}

QString amountWithThousands(double v) {
    return QLocale(QLocale::Italian, QLocale::Italy).toString(v, 'f', 2);
}

std::vector<bool> hiddenFlags(const ChartData &d) {
    std::vector<bool> hidden(size_t(d.types.size()), false);
    for (int t : d.hidden)
        if (t >= 0 && t < int(d.types.size()))
            hidden[size_t(t)] = true;
    return hidden;
}

// The bars that rise above the value axis: each cut at the axis's top by a slanted white band
// and its value written over it. Laid out again whenever the plot area moves.
class BreakMarks : public QGraphicsItem {
public:
    BreakMarks(QChart *chart, QAbstractSeries *series)
        : QGraphicsItem(chart), m_chart(chart), m_series(series) {
        setZValue(20);
        m_moved = QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] { layOut(); });
    }
    ~BreakMarks() override { QObject::disconnect(m_moved); }

    // A bar cut: its centre on the category axis (a category's centre is its index), its
    // width there, and its full height.
    struct Bar {
        double at;
        double width;
        double value;
    };

    void setBars(std::vector<Bar> bars, double top, int categories) {
        m_bars = std::move(bars);
        m_top = top;
        m_categories = std::max(categories, 1);
        for (QGraphicsItem *child : childItems())
            delete child;
        for (const Bar &bar : m_bars) {
            auto *band = new QGraphicsPolygonItem(this);
            band->setBrush(Qt::white);
            band->setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
            auto *box = new QGraphicsRectItem(this);
            box->setBrush(QColor(255, 255, 255, 230));
            box->setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
            auto *text = new QGraphicsSimpleTextItem(amountWithThousands(bar.value), this);
            QFont f = text->font();
            f.setBold(true);
            text->setFont(f);
        }
        layOut();
    }

    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    void layOut() {
        const QList<QGraphicsItem *> children = childItems();
        const QRectF plot = m_chart->plotArea();
        const double slot = plot.width() / m_categories;
        for (size_t i = 0; i < m_bars.size() && 3 * i + 2 < size_t(children.size()); ++i) {
            const double half = slot * m_bars[i].width / 2 + 3;
            const QPointF at = m_chart->mapToPosition(QPointF(m_bars[i].at, m_top * 0.9), m_series);
            const double h = 7;
            auto *band = static_cast<QGraphicsPolygonItem *>(children[int(3 * i)]);
            band->setPolygon(QPolygonF(
                {QPointF(at.x() - half, at.y() + h + 3), QPointF(at.x() + half, at.y() + h - 3),
                 QPointF(at.x() + half, at.y() - h - 3), QPointF(at.x() - half, at.y() - h + 3)}));
            auto *box = static_cast<QGraphicsRectItem *>(children[int(3 * i + 1)]);
            auto *text = static_cast<QGraphicsSimpleTextItem *>(children[int(3 * i + 2)]);
            const QRectF r = text->boundingRect();
            // Under the band, where the bar still stands, and within the plot.
            double x = at.x() - r.width() / 2;
            x = std::clamp(x, plot.left() + 2,
                           std::max(plot.left() + 2, plot.right() - r.width() - 2));
            const double y = at.y() + h + 6;
            text->setPos(x, y);
            box->setRect(QRectF(x - 3, y - 1, r.width() + 6, r.height() + 2));
        }
    }

    QChart *m_chart;
    QAbstractSeries *m_series;
    QMetaObject::Connection m_moved;
    std::vector<Bar> m_bars;
    double m_top = 1;
    int m_categories = 1;
};

// Fills chart with the figures; the hidden types keep their legend entry with no bars.
struct Built {
    QAbstractBarSeries *bars = nullptr;
    QScatterSeries *marks = nullptr;
    QValueAxis *axisY = nullptr;
    BreakMarks *breaks = nullptr;
};

// A hidden type keeps its entry, greyed and struck through, so it can be shown again; the
// entry picked from the keyboard is bold and underlined.
void showState(QLegendMarker *marker, bool hidden, bool picked) {
    QFont font = marker->font();
    font.setStrikeOut(hidden);
    font.setBold(picked);
    font.setUnderline(picked);
    marker->setFont(font);
    marker->setLabelBrush(hidden ? QBrush(Qt::gray)
                                 : QBrush(picked ? QColor(0x00, 0x3C, 0x8C) : QColor(Qt::black)));
    QColor colour = marker->brush().color();
    colour.setAlpha(hidden ? 60 : 255);
    marker->setBrush(colour);
}

void showLegend(QChart *chart, const Built &b, const ChartData &d, const std::vector<bool> &hidden,
                int picked) {
    for (QLegendMarker *marker : chart->legend()->markers(b.bars)) {
        const int t = int(d.types.indexOf(marker->label()));
        if (t >= 0)
            showState(marker, hidden[size_t(t)], t == picked);
    }
}

// The bars' heights, the axis and the marks for the types shown.
void applyValues(const Built &b, const ChartData &d, const std::vector<bool> &hidden) {
    const std::vector<double> tops = barTops(d, hidden);
    const Scale scale = scaleFor(tops);
    b.axisY->setRange(0, scale.top);
    b.axisY->setTickCount(7);
    b.axisY->applyNiceNumbers();
    const double top = b.axisY->max();
    // A bar above the axis stops at its top (stacked: the upper types give way first).
    const QList<QBarSet *> sets = b.bars->barSets();
    for (int c = 0; c < int(d.categories.size()); ++c) {
        double below = 0;
        for (int t = 0; t < int(sets.size()); ++t) {
            double v = hidden[size_t(t)] ? 0.0 : d.values[size_t(t)][size_t(c)];
            if (v > 0) {
                const double room = std::max(0.0, top - (d.stacked ? below : 0.0));
                below += v;
                v = std::min(v, room);
            }
            sets[t]->replace(c, v);
        }
    }
    if (b.marks) {
        QList<QPointF> points;
        for (const auto &[type, category] : d.marked)
            if (type >= 0 && type < int(d.types.size()) && !hidden[size_t(type)])
                points << QPointF(category, std::min(stackTop(d, hidden, type, category), top));
        b.marks->replace(points);
    }
    std::vector<BreakMarks::Bar> broken;
    const double width = b.bars->barWidth();
    const int n = int(sets.size());
    for (int c : scale.broken) {
        if (d.stacked) {
            if (tops[size_t(c)] > top)
                broken.push_back({double(c), width, tops[size_t(c)]});
            continue;
        }
        // Side by side, each type's bar has its own place in the category.
        for (int t = 0; t < n; ++t) {
            const double v = hidden[size_t(t)] ? 0.0 : d.values[size_t(t)][size_t(c)];
            if (v > top)
                broken.push_back({c + (t - (n - 1) / 2.0) * width / n, width / n, v});
        }
    }
    b.breaks->setBars(std::move(broken), top, int(d.categories.size()));
}

Built build(QChart *chart, const ChartData &d, const std::vector<bool> &hidden, bool onScreen) {
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    chart->setTitle(d.title);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(Qt::white);
    chart->setMargins(QMargins(6, 6, 6, 6));

    Built b;
    if (d.stacked)
        b.bars = new QStackedBarSeries(chart);
    else
        b.bars = new QBarSeries(chart);
    b.bars->setBarWidth(d.stacked ? 0.7 : 0.8);
    for (int t = 0; t < int(d.types.size()); ++t) {
        auto *set = new QBarSet(d.types[t]);
        const QColor colour = kColours[size_t(t) % std::size(kColours)];
        // Beyond the twelve colours the same ones come back darker, then lighter.
        const int round = t / int(std::size(kColours));
        set->setColor(round % 2 ? colour.darker(140 + 20 * round)
                                : colour.lighter(100 + 25 * round));
        set->setBorderColor(Qt::white);
        for (int c = 0; c < int(d.categories.size()); ++c)
            set->append(0.0);
        b.bars->append(set);
    }
    chart->addSeries(b.bars);
    auto *axisX = new QBarCategoryAxis(chart);
    axisX->append(d.categories);
    // "Mag 25" whole, turned when the bars are many, never cut to "Mag ...".
    axisX->setTruncateLabels(false);
    if (d.categories.size() > 12)
        axisX->setLabelsAngle(-60);
    b.axisY = new QValueAxis(chart);
    b.axisY->setLabelFormat(QStringLiteral("%.0f"));
    b.axisY->setTitleText(d.valueTitle);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(b.axisY, Qt::AlignLeft);
    b.bars->attachAxis(axisX);
    b.bars->attachAxis(b.axisY);
    if (!d.marked.empty()) {
        b.marks = new QScatterSeries(chart);
        b.marks->setName(kMarkName);
        b.marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        b.marks->setMarkerSize(onScreen ? 13 : 11);
        b.marks->setColor(kMarkColour);
        b.marks->setBorderColor(Qt::white);
        chart->addSeries(b.marks);
        b.marks->attachAxis(axisX);
        b.marks->attachAxis(b.axisY);
    }
    for (QGraphicsItem *child : chart->childItems())
        if (dynamic_cast<BreakMarks *>(child))
            delete child;
    b.breaks = new BreakMarks(chart, b.bars);
    applyValues(b, d, hidden);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    showLegend(chart, b, d, hidden, -1);
    return b;
}

// The chart in the trend window.
class View : public QChartView {
public:
    View(QWidget *parent, std::function<void(const QString &)> onHover)
        : QChartView(new QChart, parent), m_onHover(std::move(onHover)) {
        setRenderHint(QPainter::Antialiasing);
        setObjectName(QStringLiteral("chtAndamento"));
        setAccessibleName(QStringLiteral("Grafico delle spese per mese e tipo di bolletta"));
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }

    void setData(const ChartData &d) {
        m_data = d;
        m_hidden = hiddenFlags(d);
        m_current = -1;
        rebuild();
    }

    std::vector<int> hidden() const {
        std::vector<int> out;
        for (size_t t = 0; t < m_hidden.size(); ++t)
            if (m_hidden[t])
                out.push_back(int(t));
        return out;
    }

protected:
    // The legend from the keyboard: Left and Right pick a type, Space hides or shows it.
    void keyPressEvent(QKeyEvent *e) override {
        const int n = int(m_data.types.size());
        if (n > 0 && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            const bool right = e->key() == Qt::Key_Right;
            m_current = m_current < 0 ? (right ? 0 : n - 1) : (m_current + (right ? 1 : n - 1)) % n;
            showLegend(chart(), m_built, m_data, m_hidden, m_current);
            tellCurrent();
            return;
        }
        if (n > 0 && m_current >= 0 && m_current < n && e->key() == Qt::Key_Space) {
            toggle(m_current);
            tellCurrent();
            return;
        }
        QChartView::keyPressEvent(e);
    }

    // The keyboard focus shows as a frame in the desktop's highlight colour.
    void paintEvent(QPaintEvent *e) override {
        QChartView::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(viewport()->rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    void focusInEvent(QFocusEvent *e) override {
        QChartView::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *e) override {
        QChartView::focusOutEvent(e);
        viewport()->update();
    }

private:
    void tellCurrent() {
        const QString text = QStringLiteral("%1: %2 (Spazio per %3)")
                                 .arg(m_data.types.value(m_current),
                                      m_hidden[size_t(m_current)] ? QStringLiteral("nascosto")
                                                                  : QStringLiteral("mostrato"),
                                      m_hidden[size_t(m_current)] ? QStringLiteral("mostrarlo")
                                                                  : QStringLiteral("nasconderlo"));
        // A screen reader hears the entry picked as the chart's description changes.
        setAccessibleDescription(text);
        m_onHover(text);
    }

    void rebuild() {
        m_built = build(chart(), m_data, m_hidden, true);
        const QList<QBarSet *> sets = m_built.bars->barSets();
        for (int t = 0; t < int(sets.size()); ++t) {
            connect(sets[t], &QBarSet::hovered, this, [this, t](bool over, int category) {
                if (!over) {
                    m_onHover(QString());
                    QToolTip::hideText();
                    return;
                }
                const QString text =
                    QStringLiteral("%1   %2   %3")
                        .arg(m_data.categories.value(category), m_data.types.value(t),
                             euro(m_data.values[size_t(t)][size_t(category)]));
                m_onHover(text);
                QToolTip::showText(QCursor::pos(), text, this);
            });
        }
        for (QLegendMarker *marker : chart()->legend()->markers(m_built.bars)) {
            const int t = int(m_data.types.indexOf(marker->label()));
            if (t >= 0)
                connect(marker, &QLegendMarker::clicked, this, [this, t] { toggle(t); });
        }
    }

    void toggle(int type) {
        if (type < 0 || type >= int(m_hidden.size()))
            return;
        m_hidden[size_t(type)] = !m_hidden[size_t(type)];
        applyValues(m_built, m_data, m_hidden);
        showLegend(chart(), m_built, m_data, m_hidden, m_current);
    }

    std::function<void(const QString &)> m_onHover;
    ChartData m_data;
    std::vector<bool> m_hidden;
    Built m_built;
    int m_current = -1; // the type picked from the keyboard
};

// The chart is a chart to a screen reader, not a filler.
QAccessibleInterface *chartAccessible(const QString &, QObject *object) {
    if (auto *view = dynamic_cast<View *>(object))
        return new QAccessibleWidget(view, QAccessible::Chart);
    return nullptr;
}

class QtCharts : public Charts {
public:
    int runApplication(int &argc, char **argv, const std::function<int()> &body) const override {
        // The tool draws without a display: a screen of its own unless one is asked for.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A tool run from a cron job or over ssh has no session folder; the screen of its own
        // needs none, and the tool's standard error is for its own messages.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (previous &&
                    !message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                    previous(type, context, message);
            });
        QApplication app(argc, argv);
        return body();
    }

    QWidget *createView(QWidget *parent,
                        const std::function<void(const QString &)> &onHover) const override {
        static const bool installed = (QAccessible::installFactory(chartAccessible), true);
        Q_UNUSED(installed);
        return new View(parent, onHover);
    }

    void setData(QWidget *view, const ChartData &data) const override {
        if (auto *v = dynamic_cast<View *>(view))
            v->setData(data);
    }

    std::vector<int> hiddenTypes(const QWidget *view) const override {
        if (const auto *v = dynamic_cast<const View *>(view))
            return v->hidden();
        return {};
    }

    void paint(const ChartData &data, QPainter *painter, const QRectF &rect) const override {
        // Laid out at a screen's size and scaled into rect, so that the texts keep their size
        // against the bars on a 1200-dpi page as in a picture.
        const QSizeF logical(1600, 1600 * rect.height() / std::max(rect.width(), 1.0));
        QGraphicsScene scene;
        auto *chart = new QChart;
        scene.addItem(chart);
        const std::vector<bool> hidden = hiddenFlags(data);
        build(chart, data, hidden, false);
        // The note (the types hidden) on a line of its own under the chart.
        double noteHeight = 0;
        if (!data.note.isEmpty()) {
            auto *note = new QGraphicsSimpleTextItem(data.note);
            QFont f = note->font();
            f.setPointSizeF(12);
            f.setBold(true);
            note->setFont(f);
            note->setBrush(QColor(0x40, 0x40, 0x40));
            scene.addItem(note);
            noteHeight = note->boundingRect().height() + 12;
            note->setPos(12, logical.height() - noteHeight + 4);
        }
        chart->setGeometry(
            QRectF(QPointF(0, 0), QSizeF(logical.width(), logical.height() - noteHeight)));
        scene.setSceneRect(QRectF(QPointF(0, 0), logical));
        // The layout of axes and legend settles when the scene is drawn once.
        QImage probe(1, 1, QImage::Format_ARGB32);
        {
            QPainter p(&probe);
            scene.render(&p, QRectF(0, 0, 1, 1));
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        scene.render(painter, rect, scene.sceneRect());
        painter->restore();
    }

    bool writeImage(const ChartData &data, const QString &file, QString *error) const override {
        const QString suffix = QFileInfo(file).suffix().toLower();
        const QSize size(1600, 900);
        if (suffix == QLatin1String("svg")) {
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly)) {
                *error = out.errorString();
                return false;
            }
            QSvgGenerator svg;
            svg.setOutputDevice(&out);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(data.title);
            svg.setDescription(QStringLiteral("Cartuvia"));
            {
                QPainter painter(&svg);
                paint(data, &painter, QRectF(QPointF(0, 0), size));
            }
            if (!out.commit()) {
                *error = out.errorString();
                return false;
            }
            return true;
        }
        if (suffix != QLatin1String("png")) {
            *error = QStringLiteral("formato non riconosciuto (.png o .svg)");
            return false;
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paint(data, &painter, QRectF(QPointF(0, 0), size));
        }
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
            *error = out.errorString();
            return false;
        }
        return true;
    }
};

} // namespace

} // namespace charts

extern "C" Q_DECL_EXPORT const charts::Charts *cartuvia_chart_charts(int api) {
    static const charts::QtCharts c;
    return api == charts::kChartApi ? &c : nullptr;
}
