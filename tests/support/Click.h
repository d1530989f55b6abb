#pragma once
#include <QPoint>
#include <Qt>

class QWidget;

// Mouse input as a person gives it: every event goes to the top-level window at the point
// where the control lies, and Qt's own hit-testing decides which widget gets it. A control
// hidden under another widget or under a mouse-transparent parent is not reached. The window
// is shown first when it is not on screen yet. Each returns false, after failing the running
// test with the name of the widget that would be hit instead, when the point does not reach
// target (or a widget inside it).
//
// at is a point in target's own coordinates; the default is its centre.
bool clickOn(QWidget *target, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);
bool doubleClickOn(QWidget *target, QPoint at = QPoint(-1, -1));
// A press that is held: the release follows with releaseAt, anywhere (the pressed widget
// keeps the mouse until then).
bool pressOn(QWidget *target, QPoint at = QPoint(-1, -1));
void releaseAt(QWidget *target, QPoint at = QPoint(-1, -1));
// Moves the mouse over target (the window gets enter, leave and move events as from a mouse).
bool hoverOn(QWidget *target, QPoint at = QPoint(-1, -1));

// The widget that a click at that point of target reaches through the top-level window.
QWidget *widgetReachedAt(QWidget *target, QPoint at = QPoint(-1, -1));
