/*
 * Makes a label work as a link for the mouse, the keyboard and screen readers. All three ways end
 * in click(), which restores the rest colour and then emits clicked(). The colour shown is kept in
 * the widget's palette, and m_down remembers that a left press began on the label.
 */
#include "ui/LinkLabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel *l) : QAccessibleWidget(l, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // An accessible name set on the label wins; the visible text stands in when there is none.
        if (t == QAccessible::Name && s.isEmpty())
            s = static_cast<LinkLabel *>(widget())->text();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override {
        if (name == pressAction())
            static_cast<LinkLabel *>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *linkLabelInterface(const QString &className, QObject *object) {
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel *>(object));
    // A null result leaves the object to the other accessibility factories.
    return nullptr;
}

} // namespace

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
    setFocusPolicy(Qt::TabFocus);
    // A static initialiser runs once per process, so the factory is installed with the first link
    // and not again.
    static const bool accessibleFactory = [] {
        QAccessible::installFactory(linkLabelInterface);
        return true;
    }();
    Q_UNUSED(accessibleFactory);
}

QColor LinkLabel::restColour() {
    // The value is read as alpha, red, green, blue: FF, 00, 00, 8B is opaque with blue at 139.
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
    // The colour goes back first: a slot may open a window that stays up, and the link would
    // remain orange meanwhile.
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
        // Qt sends the release to the widget that was pressed, even outside it; letting go
        // elsewhere cancels the click.
        if (rect().contains(e->position().toPoint()))
            click();
    }
    QLabel::mouseReleaseEvent(e);
}

void LinkLabel::keyPressEvent(QKeyEvent *e) {
    const int k = e->key();
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; Ctrl+Enter
    // and the like go to the base class.
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        // A held key is swallowed but clicks once.
        if (!e->isAutoRepeat())
            click();
        return;
    }
    QLabel::keyPressEvent(e);
}

void LinkLabel::paintEvent(QPaintEvent *e) {
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setPen(QPen(restColour(), 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel past the rectangle's width: for a label 100 wide, 99
    // covers columns 0 to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
