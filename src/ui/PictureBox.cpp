#include "ui/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget *parent, const QString &name) : QWidget(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
}

void PictureBox::setImage(const QImage &image)
{
    m_draw = nullptr;
    m_image = image.copy();
    update();
}

void PictureBox::setArtwork(std::function<QImage()> draw) {
    m_image = QImage();
    m_draw = std::move(draw);
    update();
}

const QImage &PictureBox::image() const {
    if (m_draw) {
        m_image = m_draw();
        m_draw = nullptr;
    }
    return m_image;
}

void PictureBox::setScaling(Scaling s)
{
    m_scaling = s;
    update();
}

void PictureBox::setClickable(bool on)
{
    m_clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (image().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target = rect();
    if (m_scaling == Scaling::None) {
        target = QRect(QPoint(0, 0), m_image.size());
    } else if (m_scaling == Scaling::Fit) {
        const QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    }
    p.drawImage(target, m_image);
}

void PictureBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        emit pressed();
    }
    QWidget::mousePressEvent(e);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_down) {
        m_down = false;
        emit released();
        if (rect().contains(e->position().toPoint()))
            emit clicked();
    }
    QWidget::mouseReleaseEvent(e);
}
