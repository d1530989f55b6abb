#pragma once
#include <QList>
#include <QString>

class QWidget;

// The nineteen windows of the running window set, in the order they are made.
QList<QWidget *> allWindows();
// The window of the set with that object name, or null.
QWidget *windowNamed(const QString &name);
