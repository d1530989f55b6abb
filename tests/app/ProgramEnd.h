#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

// Runs the application's own event loop with action() done in it; true when the action ended
// the loop with status 0 (the program would end), false when a time-out had to stop it.
inline bool endsTheProgram(const std::function<void()> &action) {
    QTimer::singleShot(0, action);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    timeout.start(5000);
    return QApplication::exec() == 0;
}
