/*
 * Maps a point of a widget into its top-level window and sends the mouse events to that window's
 * QWindow, so that delivery goes through Qt's hit-testing. clickOn, doubleClickOn, pressOn and
 * hoverOn first pass through reachable(), which shows the window if needed, fills in the point and
 * fails the test when something else lies there. releaseAt and widgetReachedAt skip that check and
 * need a target that is not null.
 */
#include "Click.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// QPoint(-1, -1) stands for the centre, so that very point cannot be asked for; (0, 0) is taken as
// given.
QPoint pointIn(QWidget *target, QPoint at) {
    return at == QPoint(-1, -1) ? target->rect().center() : at;
}

// Shows target's window when needed and returns the point in window coordinates, or fails.
bool reachable(QWidget *target, QPoint at, QPoint &inWindow) {
    if (!target) {
        QTest::qFail("no control to click", __FILE__, __LINE__);
        return false;
    }
    QWidget *window = target->window();
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            QTest::qFail("the window was not shown", __FILE__, __LINE__);
            return false;
        }
    }
    // The point is mapped after the window is up, since showing it can still lay out the controls
    // and move target.
    inWindow = target->mapTo(window, pointIn(target, at));
    QWidget *hit = window->childAt(inWindow);
    // A window with no child at that point (a popup menu's entries are no widgets) takes the
    // click itself.
    if (hit == target || target->isAncestorOf(hit) || (!hit && target == window))
        return true;
    const QString message =
        QStringLiteral("%1 is not reached by the mouse at (%2, %3) of %4: %5 takes it")
            .arg(target->objectName(), QString::number(inWindow.x()), QString::number(inWindow.y()),
                 window->objectName(),
                 hit ? QStringLiteral("%1 (%2)").arg(
                           hit->objectName(), QString::fromLatin1(hit->metaObject()->className()))
                     : QStringLiteral("the window itself"));
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    return false;
}

} // namespace

QWidget *widgetReachedAt(QWidget *target, QPoint at) {
    QWidget *window = target->window();
    return window->childAt(target->mapTo(window, pointIn(target, at)));
}

bool clickOn(QWidget *target, QPoint at, Qt::MouseButton button) {
    QPoint p;
    if (!reachable(target, at, p))
        return false;
    QTest::mouseClick(target->window()->windowHandle(), button, {}, p);
    return true;
}

bool doubleClickOn(QWidget *target, QPoint at) {
    QPoint p;
    if (!reachable(target, at, p))
        return false;
    QWindow *w = target->window()->windowHandle();
    // Both calls use the point found before the first click; a target that moves on that click is
    // not looked up again.
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
    QTest::mouseDClick(w, Qt::LeftButton, {}, p);
    return true;
}

bool pressOn(QWidget *target, QPoint at) {
    QPoint p;
    if (!reachable(target, at, p))
        return false;
    QTest::mousePress(target->window()->windowHandle(), Qt::LeftButton, {}, p);
    return true;
}

void releaseAt(QWidget *target, QPoint at) {
    QWidget *window = target->window();
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {},
                        target->mapTo(window, pointIn(target, at)));
}

bool hoverOn(QWidget *target, QPoint at) {
    QPoint p;
    if (!reachable(target, at, p))
        return false;
    QTest::mouseMove(target->window()->windowHandle(), p);
    return true;
}
