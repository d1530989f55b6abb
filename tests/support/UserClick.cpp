#include "UserClick.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// The point in the top-level window, after checking that the window would hit the control.
bool target(QWidget *control, const QPoint &inside, QWindow *&handle, QPoint &at) {
    QWidget *top = control->window();
    handle = top->windowHandle();
    if (!handle || !top->isVisible()) {
        qWarning("userClick: %s is not in a shown window", qPrintable(control->objectName()));
        return false;
    }
    at = control->mapTo(top, inside);
    QWidget *hit = top->childAt(at);
    if (!hit && top->rect().contains(at))
        hit = top; // the window itself, where no child is (a menu draws its own entries)
    if (hit != control && !control->isAncestorOf(hit)) {
        qWarning("userClick: %s at %d,%d of %dx%d is covered by %s",
                 qPrintable(control->objectName()), at.x(), at.y(), top->width(), top->height(),
                 hit ? qPrintable(hit->objectName()) : "nothing");
        return false;
    }
    return true;
}

} // namespace

bool userClickAt(QWidget *control, const QPoint &inside, Qt::MouseButton button) {
    QWindow *handle = nullptr;
    QPoint at;
    if (!target(control, inside, handle, at))
        return false;
    QTest::mouseClick(handle, button, Qt::NoModifier, at);
    return true;
}

bool userClick(QWidget *control, Qt::MouseButton button) {
    return userClickAt(control, control->rect().center(), button);
}

bool userDoubleClickAt(QWidget *control, const QPoint &inside) {
    QWindow *handle = nullptr;
    QPoint at;
    if (!target(control, inside, handle, at))
        return false;
    // A double click is a press and release followed by a second press that Qt reports as a
    // double click, then its release.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}
