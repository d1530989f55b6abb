#pragma once
#include "calendar/Series.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// Scadenze.ics: the due dates of the unpaid cards as an iCalendar file (RFC 5545) that a
// calendar program imports or subscribes to. One all-day event per unpaid card whose due date
// can be read, overdue ones included, with a reminder at the card's notice days before the due
// date and one on the due day. Paid cards are left out, so a calendar that reads the file
// again drops them. Each event's UID is made from the card's position, which never changes, so
// the same card keeps its event from one file to the next.
//
// The bills expected from the archive's series (those cartuvia-cli expected lists for the day)
// come as tentative all-day events, "Attesa: bolletta Luce - Enel", at their expected date, with
// the estimate in the description and no alarm; their UID is made from the series and the date.
namespace calendarfile {

inline constexpr const char *kFileName = "Scadenze.ics";

struct Result {
    bool ok = true; // false: the archive could not be opened or read
    QString error;
    QByteArray ics; // the whole calendar, UTF-8 with CRLF line ends
    int events = 0; // one per unpaid card
    int expected = 0;                // one per expected bill
    QList<qint64> unreadableDueDate; // unpaid cards left out: their due date is not a date
    QList<qint64> unreadableNotice;  // unpaid cards whose notice days are not a number: they
                                     // keep the reminder on the due day only
};

// Reads the archive of the program folder; today places due dates written without a year
// or with two digits. readOnly (the command-line tool) never creates an archive.
Result build(const QDate &today, bool readOnly);

// The event UID of the card at this position, and of the next bill of a series.
QString uidFor(qint64 position);
QString uidFor(const series::Series &s);

// Writes the calendar through a temporary file that replaces path only when complete.
bool write(const QString &path, const QByteArray &ics, QString *error = nullptr);

} // namespace calendarfile
