#pragma once
#include "base/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>

#include <cstdio>

// For the start-up benchmark: installed on the first window, it prints the wall clock
// (milliseconds since the epoch) once that window has been painted, and ends the program.
// The program (with CARTUVIA_STARTUP_PROBE set) and the bare-window baseline use the same one.
class StartupProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("%lld\n", static_cast<long long>(appclock::systemMSecsSinceEpoch()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};
