#pragma once
#include "TestSupport.h"

#include <QList>
#include <QString>

class QTreeWidget;
class QWidget;

// The nineteen windows of the running window set, in the set's order (made if they are not yet).
QList<QWidget *> allWindows();
// The window of the set with that object name, or null.
QWidget *windowNamed(const QString &name);

// The texts of column c of a tree's top-level lines, in order.
QStringList column(const QTreeWidget *tree, int c);

// The whole window set running over a program folder of its own holding `cards`, with the
// seams' doubles in place; the set goes before the doubles and the folder.
class RunningWindowSet {
public:
    explicit RunningWindowSet(const QList<TScheda> &cards = {});
    ~RunningWindowSet();
    RunningWindowSet(const RunningWindowSet &) = delete;
    RunningWindowSet &operator=(const RunningWindowSet &) = delete;

    TempProgramFolder folder;
    SeamDoubles seams;
};
