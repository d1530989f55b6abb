#pragma once
#include "archive/TScheda.h"

#include <QDate>
#include <QList>
#include <QString>

// Deterministic archives for the benchmarks: card i depends only on i and the reference day,
// so the first 10,000 cards of a large archive are the cards of the small one.
namespace genarchive {

// Realistic Italian card: utility, school and tax bills with codes, dates spread over ten
// years around today, about a third unpaid, now and then notes and attached documents.
TScheda card(qint64 index, const QDate &today);

// Writes n cards as Bollette.pro in folder (replacing any archive there). Sequential large
// writes, one sync at the end; false with a message on failure.
bool write(const QString &folder, qint64 n, const QDate &today, QString *error);

// A household's bills of the last `months` months up to today's month, as a person keeps
// them: light and phone every month, gas every month (three times dearer in winter), water
// every two months, the condominium every three, the waste tax twice a year, car insurance and
// car tax once a year; the bills due before today paid on their due date. One light bill has
// its comma slipped (54,00 typed as 5400). Sorted by due date, as they would be entered.
QList<TScheda> household(const QDate &today, int months);

} // namespace genarchive
