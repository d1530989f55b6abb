#pragma once
#include "archive/TScheda.h"
#include "import/Limits.h"

#include <QByteArray>
#include <QString>
#include <vector>

// An electronic invoice (FatturaPA) read into the cards it gives: one per payment of each
// body, in document order, or one without a due date for a body without payments.
namespace einvoice {

struct Draft {
    // The card as it will be stored (every text already cut to its field's room); the bill
    // type, the notice days and the attachment slots are settled when the card is imported.
    TScheda card;
    QString tipoFromWords;   // the bill type the invoice's words tell; empty when none does
    QString supplier;        // the supplier's name, for the lists
    QString fileDescription; // "Fattura elettronica n. ... del ..."
    QByteArray pdf;          // the courtesy copy the invoice carries, when it has one
    QString pdfName;
};

struct Reading {
    std::vector<Draft> drafts;
    QString error; // why the file gives no cards (Italian); empty when it was read
};

Reading readInvoice(const QByteArray &xml, const Limits &limits = Limits());

// The way of payment named from its code ("MP05" -> "bonifico"); empty for an unknown code.
QString paymentWay(const QString &code);
// The bill type the words of a text tell ("Fornitura di energia elettrica" -> "Luce").
QString tipoFromWords(const QString &text);
// The first electricity POD or gas PDR code in a text, upper case; empty when none.
QString supplyCode(const QString &text);
// The card as it will be stored: every text trimmed, cut to its room, in the archive's code page.
TScheda asStored(const TScheda &card);

} // namespace einvoice
