#include "ui/LinkLabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget *parent, const QString &name, const QString &text)
    : QLabel(text, parent) {
    setObjectName(name);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(14);
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setColour(restColour());
}

QColor LinkLabel::restColour() {
    return QColor::fromRgba(0xFF00008B);
}
QColor LinkLabel::pressedColour() {
    return QColor::fromRgba(0xFFFFA500);
}

QColor LinkLabel::colour() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::setColour(QColor c) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void LinkLabel::setPressedColour() {
    setColour(pressedColour());
}
void LinkLabel::setRestColour() {
    setColour(restColour());
}

void LinkLabel::click() {
    setRestColour();
    emit clicked();
}

void LinkLabel::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        setPressedColour();
    }
    QLabel::mousePressEvent(e);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && m_down) {
        m_down = false;
        setRestColour();
        if (rect().contains(e->position().toPoint()))
            click();
    }
    QLabel::mouseReleaseEvent(e);
}
