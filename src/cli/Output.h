#pragma once
#include "archive/TScheda.h"
#include "lists/CardLine.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

// Pieces of output shared by the commands that list cards.
namespace cli {

// One compact JSON line: {"position":N,"line":"...","fields":{"Conto":"...",...}}; without the
// card the fields are empty.
QString cardJson(const lists::ListEntry &entry, const TScheda *card);
// The card's 25 fields as a JSON object, each under its record name ("Conto", "Importo", ...).
QJsonObject fieldsJson(const TScheda &card);
// "3, 7, 12": the positions of cards a listing had to leave out.
QString positionList(const QList<qint64> &positions);

struct Context;
// Tells the progress of an update of the text index on standard error, "Indicizzazione: 120 di
// 900 documenti", at most five times a second, on one line that the last report ends.
std::function<void(qint64 done, qint64 total)> indexProgress(Context &ctx);

} // namespace cli
