/*
 * Paints the backgrounds of the work screens and keeps their central panel in the middle. The
 * gradients are built at each paint from the widget's current height, so a resize needs no stored
 * state, and the colour setters only store and ask for a repaint. CentredPanelHost adds a child
 * panel to the gradient and places it from its resize event.
 */
#include "ui/ScreenFrame.h"

#include <QChildEvent>
#include <QLinearGradient>
#include <QPainter>

GradientBackground::GradientBackground(QWidget *parent, QColor top, QColor bottom)
    : QWidget(parent), m_top(top), m_bottom(bottom)
{
}

void GradientBackground::setColors(QColor top, QColor bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

void GradientBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_top);
    g.setColorAt(1, m_bottom);
    p.fillRect(rect(), g);
}

ShapeRect::ShapeRect(QWidget *parent, const QString &name, QRect geometry, QColor fill,
                     QColor fillBottom, QColor pen)
    : QWidget(parent), m_fill(fill), m_fillBottom(fillBottom), m_pen(pen)
{
    setObjectName(name);
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeRect::setFill(QColor fill, QColor fillBottom)
{
    m_fill = fill;
    m_fillBottom = fillBottom;
    update();
}

// The first child widget makes the shape take the mouse, and it stays so if the child later goes.
// Children that are not widgets, such as timers, change nothing.
void ShapeRect::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void ShapeRect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_fillBottom.isValid()) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, m_fill);
        g.setColorAt(1, m_fillBottom);
        p.fillRect(rect(), g);
    } else {
        p.fillRect(rect(), m_fill);
    }
    if (m_pen.isValid()) {
        p.setPen(m_pen);
        // A one-pixel outline covers one pixel more than the rectangle's size: for a 100 by 40
        // shape, 99 by 39 is drawn so that the right and bottom edges are not clipped.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

CentredPanelHost::CentredPanelHost(QWidget *parent, QColor top, QColor bottom, QSize panelSize)
    : GradientBackground(parent, top, bottom), m_panel(new QWidget(this))
{
    m_panel->setObjectName(QStringLiteral("panCentrale"));
    m_panel->resize(panelSize);
}

void CentredPanelHost::resizeEvent(QResizeEvent *)
{
    // A 1024 wide panel sits at 88 in a 1200 wide window. In an 800 wide one the half difference
    // is -112, and 0 is used so that the panel's top left corner stays in view.
    m_panel->move(std::max(0, (width() - m_panel->width()) / 2),
                  std::max(0, (height() - m_panel->height()) / 2));
}
