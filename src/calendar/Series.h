#pragma once
#include "archive/TScheda.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Bills that repeat: the cards of one account holder and one bill type (trimmed, inner blanks
// collapsed to one space, a-z folded as the lists fold them) whose due dates keep one rhythm of 1, 2, 3, 4, 6 or 12 months. From the
// rhythm the next bill of each series is expected before it arrives.
namespace series {

// What a series needs of one card.
struct Bill {
    QString holder; // trimmed
    QString type;   // trimmed
    QDate due;      // a valid due date
    std::optional<double> amount;
    qint64 position = 0;
};

struct Series {
    QString holder; // as most of its cards write them (the latest card's on a tie)
    QString type;
    int months = 0;                 // the period
    QDate last;                     // the last due date
    QDate expected;                 // one period after it
    std::optional<double> estimate; // median of the last three amounts that read
    QList<qint64> positions;        // the last three cards, oldest first
};

// Periods a series may keep, in months.
inline constexpr int kPeriods[] = {1, 2, 3, 4, 6, 12};
// How far ahead the expected bills are announced.
inline constexpr int kAheadDays = 60;

// Every series among the bills, ordered by expected date, then holder and type. A group needs
// at least three distinct due dates, and each gap between neighbouring dates must lie within a
// fifth of one same period; where two periods fit, the closer one is taken. Two cards with the
// same due date count once.
std::vector<Series> find(std::vector<Bill> bills);

// The series whose next bill is due within kAheadDays from today, or is late by less than one
// period; a series silent for longer has ended and expects nothing.
bool isExpected(const Series &s, const QDate &today);
std::vector<Series> expected(const std::vector<Series> &all, const QDate &today);

// The card a person starts from an expected bill: the series' last card with the expected
// date as due date and the amount left for the user ("0,00", as on a new card). What described
// the last bill only (its causale and notes, payment, stamp, invoice number and date, attached
// documents) is left empty: the account, holder, payer, codes, type and notice days stay.
TScheda nextCard(const TScheda &last, const Series &s);

// What a series needs of the card record: its holder, type, due date and amount; nothing when
// the due date does not read. currentYear places a due date written without a year, as the
// lists place it.
std::optional<Bill> billOf(const char *record, qint64 position, int currentYear);

// One pass over the archive in the folder (large block reads, only four fields decoded).
struct Scan {
    bool ok = true;
    QString error;
    std::vector<Series> series;
};
Scan scanArchive(const QString &folder, int currentYear);

// For a job that reads every card of the archive anyway (the calendar file, the reminder): one
// pass in file order that hands each card to fn and keeps, in series, the bills expected on
// today (the ones expected() gives). readOnly never creates an archive; without it a missing
// archive is made empty, as the program's windows do.
Scan scanExpected(const QString &folder, bool readOnly, const QDate &today,
                  const std::function<void(const char *record, qint64 position)> &fn);

// A holder or a type as the series group it: trimmed, every run of blanks made one space, a-z
// folded to A-Z ("  luce   casa " and "Luce Casa" are one type). foldBytes does the same to
// stored Windows-1252 bytes (the code page keeps a-z and the blanks where ASCII has them).
QString fold(const QString &text);
QByteArray foldBytes(const char *bytes, int length);
// The key of the group of a holder and a type.
QString groupKey(const QString &holder, const QString &type);

// The period (in months, one of kPeriods) that every gap of the sorted, distinct dates keeps,
// or 0 when they keep none or are fewer than two.
int periodOf(const std::vector<QDate> &dates);

// The holder and the type of the series folded as the lists fold them: the same for every
// series of those cards, however the last card writes them.
QString keyOf(const Series &s);

// "Rossi Mario  Luce  attesa il 15/03/2027  stima € 80,00  schede 12, 34, 56" (the text of one
// expected bill for lists and messages).
QString describe(const Series &s);
QString estimateText(const Series &s);  // "80,00", or "?" when no amount could be read
QString positionsText(const Series &s); // "12, 34, 56"
QString periodText(int months);         // "1 mese", "2 mesi", "1 anno"

} // namespace series
