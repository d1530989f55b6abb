// The module that draws the spending charts with Qt Charts, loaded by the programs when a chart
// is first drawn (trend/ChartModule.h).
#include "trend/ChartModule.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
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
    return QStringLiteral("\u20ac ") + QString::number(v, 'f', 2).replace(QLatin1Char('.'),
                                                                          QLatin1Char(','));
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

// Fills chart with the figures; the hidden types keep their legend entry with no bars.
struct Built {
    QAbstractBarSeries *bars = nullptr;
    QScatterSeries *marks = nullptr;
    QValueAxis *axisY = nullptr;
};

void fillMarks(QScatterSeries *marks, const ChartData &d, const std::vector<bool> &hidden) {
    QList<QPointF> points;
    for (const auto &[type, category] : d.marked)
        if (type >= 0 && type < int(d.types.size()) && !hidden[size_t(type)])
            points << QPointF(category, stackTop(d, hidden, type, category));
    marks->replace(points);
}

void rescale(QValueAxis *axis, const ChartData &d, const std::vector<bool> &hidden) {
    double top = 0;
    for (int c = 0; c < int(d.categories.size()); ++c)
        for (int t = d.stacked ? int(d.types.size()) - 1 : 0; t < int(d.types.size()); ++t)
            top = std::max(top, stackTop(d, hidden, t, c));
    axis->setRange(0, top > 0 ? top * 1.05 : 1);
    axis->setTickCount(7);
    axis->applyNiceNumbers();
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
            set->append(hidden[size_t(t)] ? 0.0 : d.values[size_t(t)][size_t(c)]);
        b.bars->append(set);
    }
    chart->addSeries(b.bars);
    auto *axisX = new QBarCategoryAxis(chart);
    axisX->append(d.categories);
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
        fillMarks(b.marks, d, hidden);
        chart->addSeries(b.marks);
        b.marks->attachAxis(axisX);
        b.marks->attachAxis(b.axisY);
    }
    rescale(b.axisY, d, hidden);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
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
        m_hidden.assign(size_t(d.types.size()), false);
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

private:
    void tellCurrent() {
        m_onHover(QStringLiteral("%1: %2 (Spazio per %3)")
                      .arg(m_data.types.value(m_current),
                           m_hidden[size_t(m_current)] ? QStringLiteral("nascosto")
                                                       : QStringLiteral("mostrato"),
                           m_hidden[size_t(m_current)] ? QStringLiteral("mostrarlo")
                                                       : QStringLiteral("nasconderlo")));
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
                const QString text = QStringLiteral("%1   %2   %3")
                                         .arg(m_data.categories.value(category),
                                              m_data.types.value(t),
                                              euro(m_data.values[size_t(t)][size_t(category)]));
                m_onHover(text);
                QToolTip::showText(QCursor::pos(), text, this);
            });
        }
        for (QLegendMarker *marker : chart()->legend()->markers(m_built.bars)) {
            const int t = int(m_data.types.indexOf(marker->label()));
            if (t < 0)
                continue;
            showState(marker, m_hidden[size_t(t)]);
            connect(marker, &QLegendMarker::clicked, this, [this, t] { toggle(t); });
        }
    }

    void toggle(int type) {
        m_hidden[size_t(type)] = !m_hidden[size_t(type)];
        QBarSet *set = m_built.bars->barSets().value(type);
        if (!set)
            return;
        for (int c = 0; c < int(m_data.categories.size()); ++c)
            set->replace(c, m_hidden[size_t(type)] ? 0.0 : m_data.values[size_t(type)][size_t(c)]);
        for (QLegendMarker *marker : chart()->legend()->markers(m_built.bars))
            if (marker->label() == m_data.types.value(type))
                showState(marker, m_hidden[size_t(type)]);
        if (m_built.marks)
            fillMarks(m_built.marks, m_data, m_hidden);
        rescale(m_built.axisY, m_data, m_hidden);
    }

    // A hidden type keeps its entry, greyed and struck through, so it can be shown again.
    static void showState(QLegendMarker *marker, bool hidden) {
        QFont font = marker->font();
        font.setStrikeOut(hidden);
        marker->setFont(font);
        marker->setLabelBrush(hidden ? QBrush(Qt::gray) : QBrush(Qt::black));
        QColor colour = marker->brush().color();
        colour.setAlpha(hidden ? 60 : 255);
        marker->setBrush(colour);
    }

    std::function<void(const QString &)> m_onHover;
    ChartData m_data;
    std::vector<bool> m_hidden;
    Built m_built;
    int m_current = -1; // the type picked from the keyboard
};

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
        build(chart, data, std::vector<bool>(size_t(data.types.size()), false), false);
        chart->setGeometry(QRectF(QPointF(0, 0), logical));
        scene.setSceneRect(chart->geometry());
        // The layout of axes and legend settles when the scene is drawn once.
        QImage probe(1, 1, QImage::Format_ARGB32);
        {
            QPainter p(&probe);
            scene.render(&p, QRectF(0, 0, 1, 1));
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        scene.render(painter, rect, chart->geometry());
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
