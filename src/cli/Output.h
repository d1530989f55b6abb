#pragma once
#include "archive/TScheda.h"
#include "lists/CardLine.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Pieces of output shared by the commands that list cards.
namespace cli {

// One compact JSON line: {"position":N,"line":"...","fields":{"Conto":"...",...}}; without the
// card the fields are empty.
QString cardJson(const lists::ListEntry &entry, const TScheda *card);
// The card's 25 fields as a JSON object, each under its record name ("Conto", "Importo", ...).
QJsonObject fieldsJson(const TScheda &card);
// "3, 7, 12": the positions of cards a listing had to leave out.
QString positionList(const QList<qint64> &positions);

} // namespace cli
