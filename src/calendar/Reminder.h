#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The desktop reminder: how many unpaid bills are in their notice period and how many are
// overdue, with the nearest few, sent as one notification to the desktop's notification
// service (freedesktop Notifications over the session bus).
namespace reminder {

struct Bill {
    QDate due;
    qint64 position = 0;
    QString text; // "Luce, € 45,50"
    bool overdue = false;
};

struct Result {
    bool ok = true; // false: the archive could not be opened or read
    QString error;
    int inNotice = 0;         // in the due list but not yet overdue
    int overdue = 0;          // in the overdue list
    QList<Bill> first;        // the earliest due dates first, at most kShown
    QList<qint64> unreadable; // unpaid cards whose due date or notice days cannot be read
};

constexpr int kShown = 5;

// One pass over the archive with the due list's and the overdue list's own selection.
Result collect(const QDate &today, bool readOnly);

// The notification's title and body, as plain text.
QString title(const Result &r);
QString body(const Result &r);

// Sends one notification on the session bus. False with a reason when there is no session bus
// or no notification service answers.
bool notify(const QString &title, const QString &body, QString *error = nullptr);

} // namespace reminder
