#pragma once
#include "archive/TScheda.h"
#include "reading/BillReader.h"
#include "scan/PaymentCode.h"

#include <QList>
#include <QPair>
#include <QString>

// What a page read in the editor (the receipt's photo, an attached bill) offers for the boxes
// that are still empty, and the question that asks for it.
namespace reading {

struct PageOffer {
    QList<QPair<Field, QString>> values; // only fields the page read, each cut to its room
    QString question;  // "Dalla pagina: importo 84,50, scadenza 15/01/2027, ... Compilare ..."
    bool paid = false; // a receipt: the page says when it was paid
};

// The offer of the first card of a reading, for the boxes of `card` that are empty; nothing to
// offer when every value the page holds is already in its box.
PageOffer offerFor(const BillReading &reading, const TScheda &card);

// Whether the offer holds anything the payment code alone does not give: a field of the page's
// own, or a value of the page kept over the code's (a payer's full name).
bool addsToCode(const PageOffer &offer, const scan::PaymentCode &code);

// The question that asks to tick Pagato after a receipt's values were taken.
QString paidQuestion(const QString &date);

} // namespace reading
