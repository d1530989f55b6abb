#pragma once
#include "archive/TScheda.h"

#include <QDate>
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

} // namespace genarchive
