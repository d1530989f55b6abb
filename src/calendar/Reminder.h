#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The desktop reminder: how many unpaid bills are in their notice period, how many are overdue
// and how many are expected from the archive's series, with the nearest few, sent as one
// notification to the desktop's notification service (freedesktop Notifications over the
// session bus).
//
// Bills in notice, overdue bills and expected bills already late (the date passed and no card
// yet: lost in the post, most likely) are worth a notification. An expected bill that is not
// late yet is only counted beside them: any monthly series always has its next bill within the
// sixty days, and a notice of it at every login would teach the user to ignore the reminder.
namespace reminder {

struct Bill {
    enum class Kind { InNotice, Overdue, Expected, ExpectedLate };
    QDate due;           // an expected bill: the date it is expected
    qint64 position = 0; // an expected bill: its series' last card
    QString text;        // "Luce, € 45,50"; an expected bill "Luce, stima € 45,50"
    Kind kind = Kind::InNotice;
};

struct Result {
    bool ok = true; // false: the archive could not be opened or read
    QString error;
    int inNotice = 0;         // in the due list but not yet overdue
    int overdue = 0;          // in the overdue list
    int expected = 0;         // expected from a series (the ones cartuvia-cli expected lists)
    int late = 0;             // of those, expected before today
    QList<Bill> first;        // the earliest due dates first, then the expected bills by date;
                              // at most kShown
    QList<qint64> unreadable; // unpaid cards whose due date or notice days cannot be read
};

constexpr int kShown = 5;

// One pass over the archive with the due list's and the overdue list's own selection, and the
// series met on the way.
Result collect(const QDate &today, bool readOnly);

// Whether the result is worth a notification: a bill in notice, overdue, or expected and late.
bool worthNotice(const Result &r);

// The notification's title and body, as plain text.
QString title(const Result &r);
QString body(const Result &r);

// Sends one notification on the session bus. False with a reason when there is no session bus
// or no notification service answers.
bool notify(const QString &title, const QString &body, QString *error = nullptr);

} // namespace reminder
