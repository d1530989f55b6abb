#pragma once
#include "archive/TScheda.h"

#include <QList>
#include <QString>
#include <optional>

// The checks a card passes before it is stored, shared by the editor's Salva and the invoice
// import, so that a card the import calls complete is one the editor would store. (The check
// of cards already stored, archive/CardCheck.h, says the same things of a record.)
namespace saverules {

struct Failure {
    int number;      // 1..11, in the order the checks run
    Field field;     // the field to complete (Pagato for the paid flag)
    QString message; // the warning, as the editor shows it
    bool plain;      // shown without an icon and with OK only (the impossible due date)
};

// The first check that the card fails, or nothing. The card holds the controls' texts as they
// stand (untrimmed: the paid date counts as given when it holds anything, even blanks) and
// Pagato is kPaidYes exactly when the box is ticked.
std::optional<Failure> firstFailure(const TScheda &card);

// Every field among the required ones (checks 1 to 9) that the card lacks, in check order; a
// due date that is not a date counts as lacking.
QList<Field> missingRequired(const TScheda &card);

// What a card lacks in the words of the editor's captions, for messages: "l'importo",
// "la data di scadenza"; joined with commas for several fields.
QString fieldWords(Field f);
QString missingWords(const QList<Field> &fields);

} // namespace saverules
