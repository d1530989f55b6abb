#pragma once
#include <QDate>

class QWidget;

namespace calendaractions {

// Asks where to write the calendar file of the unpaid bills (and the expected ones) as of
// today, writes it, says what it holds and offers to open it in the calendar program.
void exportCalendar(QWidget *parent, const QDate &today);

} // namespace calendaractions
