#pragma once
#include <QColor>
#include <QWidget>

// The look of the work screens: a vertical gradient over the whole window and a fixed-size
// panel kept centred, on which controls sit at their designed positions.
class GradientBackground : public QWidget
{
    Q_OBJECT
public:
    GradientBackground(QWidget *parent, QColor top, QColor bottom);
    void setColors(QColor top, QColor bottom);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_top, m_bottom;
};

// A rectangle of one colour or a vertical gradient (the shp... controls). A bare shape lets
// the mouse through to what lies under it; one that holds controls takes the mouse so that its
// controls get hover and clicks (a mouse-transparent widget hides its whole subtree).
class ShapeRect : public QWidget
{
    Q_OBJECT
public:
    ShapeRect(QWidget *parent, const QString &name, QRect geometry, QColor fill,
              QColor fillBottom = QColor(), QColor pen = QColor());
    void setFill(QColor fill, QColor fillBottom = QColor());

protected:
    void paintEvent(QPaintEvent *) override;
    void childEvent(QChildEvent *event) override;

private:
    QColor m_fill, m_fillBottom, m_pen;
};

// Keeps a child panel centred in its window whenever the window is resized.
class CentredPanelHost : public GradientBackground
{
    Q_OBJECT
public:
    CentredPanelHost(QWidget *parent, QColor top, QColor bottom, QSize panelSize);
    QWidget *panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *m_panel;
};
