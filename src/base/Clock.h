#pragma once
#include <QDate>
#include <QDateTime>

// "Now" for the whole program, windows and command line alike (the print date of a sheet, the
// picker's first day, the current year that places a date without one, the name of a backup):
// the system clock's, unless a test fixes a moment. Nothing else reads the system clock;
// durations are measured with QElapsedTimer.
namespace appclock {

QDateTime now();
QDate today();
// An invalid moment goes back to the system clock.
void setNow(const QDateTime &now);

// The system clock itself, never a fixed moment: for comparisons with times the system wrote
// (a file's modification time) and for moments compared across processes (the start-up
// probe). Inline, so that a bare-window benchmark uses it without the program's libraries.
inline QDateTime systemNow() {
    return QDateTime::currentDateTime();
}
inline qint64 systemMSecsSinceEpoch() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace appclock
