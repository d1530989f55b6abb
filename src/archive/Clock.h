#pragma once
#include <QDate>
#include <QDateTime>

// "Now" as the windows show it (the print date of a sheet, the picker's first day, the year
// proposed for a summary): the system clock's, unless a test fixes a moment.
namespace appclock {

QDateTime now();
QDate today();
// An invalid moment goes back to the system clock.
void setNow(const QDateTime &now);

} // namespace appclock
