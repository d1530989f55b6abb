#pragma once
#include <Qt>

class QPoint;
class QWidget;

// Clicks as a person does: the press goes to the control's top-level window at the control's
// centre (or at a point inside it), and Qt's own hit-testing finds the control. Fails the test
// when another widget covers that point.
bool userClick(QWidget *control, Qt::MouseButton button = Qt::LeftButton);
bool userClickAt(QWidget *control, const QPoint &inside, Qt::MouseButton button = Qt::LeftButton);
bool userDoubleClickAt(QWidget *control, const QPoint &inside);
