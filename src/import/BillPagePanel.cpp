#include "import/BillPagePanel.h"

#include <QPainter>

namespace {

const QColor kMark(0, 110, 200);

} // namespace

BillPagePanel::BillPagePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlPagina"));
    setAccessibleName(QStringLiteral("Pagina della bolletta con i valori letti"));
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
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        if (it->page == pageNumber && !it->box.isEmpty())
            m_marks.insert(it.key(), *it);
    m_why.clear();
    update();
}

void BillPagePanel::clear(const QString &why) {
    m_page = QImage();
    m_marks.clear();
    m_why = why;
    update();
}

QRectF BillPagePanel::pageRect() const {
    if (m_page.isNull())
        return {};
    const QSizeF fitted =
        QSizeF(m_page.size()).scaled(QSizeF(size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, 4), fitted);
}

QRectF BillPagePanel::markRect(Field field) const {
    const auto it = m_marks.constFind(int(field));
    if (it == m_marks.cend() || m_page.isNull())
        return {};
    const QRectF page = pageRect();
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
    painter.setFont(font);
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        const QRectF r = markRect(Field(it.key()));
        QColor fill = kMark;
        fill.setAlpha(40);
        painter.setPen(QPen(kMark, 1.5));
        painter.setBrush(fill);
        painter.drawRect(r);
        // The field's name on a plate beside the mark, right of it where the page has room
        // (values end their lines), so that it hides no print of the line above.
        const QString name = QString::fromLatin1(fieldSpec(Field(it.key())).name);
        const QRectF plate = painter.fontMetrics().boundingRect(name).adjusted(-2, 0, 2, 0);
        QRectF at(r.right() + 2, r.center().y() - plate.height() / 2, plate.width(),
                  plate.height());
        if (at.right() > pageRect().right())
            at.moveRight(r.left() - 2);
        painter.fillRect(at, kMark);
        painter.setPen(Qt::white);
        painter.drawText(at, Qt::AlignCenter, name);
    }
}
