/*
 * Shows one page image scaled to fit the widget, with a tinted box over each place a value was
 * read and a name plate beside it. showPage and clear only swap the stored state and schedule a
 * repaint. Both painting and markRect derive their geometry from the current widget size, so a
 * resize leaves no stored rectangles to refresh.
 */
#include "import/BillPagePanel.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kMark(0, 110, 200);

} // namespace

BillPagePanel::BillPagePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlPagina"));
    setAccessibleName(QStringLiteral("Pagina della bolletta con i valori letti"));
    // paintEvent paints no background itself; the grey set below shows around the page only
    // because of this.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(96, 96, 96));
    setPalette(p);
}

void BillPagePanel::showPage(const QImage &page, double scale,
                             const QHash<int, reading::ValueSource> &marks, int pageNumber) {
    m_page = page;
    m_scale = scale;
    m_marks.clear();
    // Values from other pages, or without a box, are dropped here, so markRect returns an empty
    // rectangle for them.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        if (it->page == pageNumber && !it->box.isEmpty())
            m_marks.insert(it.key(), *it);
    m_why.clear();
    update();
}

void BillPagePanel::clear(const QString &why) {
    // The null image is what switches paintEvent to the message and makes pageRect and markRect
    // return empty.
    m_page = QImage();
    m_marks.clear();
    m_why = why;
    update();
}

QRectF BillPagePanel::pageRect() const {
    if (m_page.isNull())
        return {};
    // Leaves 4 pixels on each side: a 1000x2000 page in a 508x808 panel becomes 400x800, placed at
    // x 54, y 4.
    const QSizeF fitted =
        QSizeF(m_page.size()).scaled(QSizeF(size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, 4), fitted);
}

QRectF BillPagePanel::markRect(Field field) const {
    const auto it = m_marks.constFind(int(field));
    if (it == m_marks.cend() || m_page.isNull())
        return {};
    const QRectF page = pageRect();
    // Box units to panel pixels: with that page and a scale of 2, k is 400 / 1000 * 2 = 0.8, so a
    // box left of 100 lands at 54 + 80 = 134, then 132 after the outset.
    const double k = page.width() / m_page.width() * m_scale;
    return QRectF(page.left() + it->box.left() * k, page.top() + it->box.top() * k,
                  it->box.width() * k, it->box.height() * k)
        .adjusted(-2, -2, 2, 2);
}

void BillPagePanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (m_page.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         m_why);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(pageRect(), m_page);
    QFont font = painter.font();
    font.setPointSizeF(7.5);
    font.setBold(true);
    // Must be set before the plates are measured, since their size comes from the painter's font
    // metrics.
    painter.setFont(font);
    // The marks in the fields' order, those on one place together (a value that fills two
    // fields): the same picture every time, and no plate drawn over another's.
    QList<int> fields = m_marks.keys();
    std::sort(fields.begin(), fields.end());
    struct Mark {
        QRectF box;
        QStringList names;
    };
    QList<Mark> marks;
    for (int f : std::as_const(fields)) {
        const QRectF r = markRect(Field(f));
        const QString name = QString::fromLatin1(fieldSpec(Field(f)).name);
        const auto same = std::find_if(marks.begin(), marks.end(), [&](const Mark &m) {
            return (m.box.topLeft() - r.topLeft()).manhattanLength() < 1 &&
                   (m.box.bottomRight() - r.bottomRight()).manhattanLength() < 1;
        });
        if (same != marks.end())
            same->names << name;
        else
            marks.append({r, {name}});
    }
    QColor fill = kMark;
    fill.setAlpha(40);
    painter.setPen(QPen(kMark, 1.5));
    painter.setBrush(fill);
    for (const Mark &m : std::as_const(marks))
        painter.drawRect(m.box);
    // Each field's name on a plate beside its mark: right of it where the page has room
    // (values mostly end their lines), else left, above or below it, wherever it covers no
    // other mark nor another plate.
    const QRectF page = pageRect();
    // Starts with every mark, so a plate also avoids those handled later; each placed plate is
    // then added, giving earlier marks first pick.
    QList<QRectF> taken;
    for (const Mark &m : std::as_const(marks))
        taken << m.box;
    for (const Mark &m : std::as_const(marks)) {
        const QString name = m.names.join(QStringLiteral(", "));
        const QSizeF plate = painter.fontMetrics().boundingRect(name).adjusted(-2, 0, 2, 0).size();
        const QRectF r = m.box;
        const QRectF choices[] = {
            {QPointF(r.right() + 2, r.center().y() - plate.height() / 2), plate},
            {QPointF(r.left() - 2 - plate.width(), r.center().y() - plate.height() / 2), plate},
            {QPointF(r.left(), r.top() - 1 - plate.height()), plate},
            {QPointF(r.left(), r.bottom() + 1), plate},
        };
        // Fallback when no choice is both inside the page and free: the right-hand place if it
        // fits the page, else the first choice that does, else the right-hand place anyway.
        // Overlap is then accepted.
        QRectF at = choices[0];
        for (const QRectF &c : choices) {
            const bool inside = page.contains(c);
            const bool free = std::none_of(taken.cbegin(), taken.cend(), [&](const QRectF &t) {
                return t != r && t.intersects(c);
            });
            if (inside && free) {
                at = c;
                break;
            }
            if (at == choices[0] && inside && !page.contains(choices[0]))
                at = c;
        }
        taken << at;
        painter.fillRect(at, kMark);
        painter.setPen(Qt::white);
        painter.drawText(at, Qt::AlignCenter, name);
    }
}
