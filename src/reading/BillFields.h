#pragma once
#include "archive/TScheda.h"
#include "reading/PageText.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

// The fields of a bill read from the words of its pages, by their Italian labels and the form
// of their values, without templates: the value is the nearest words of the right form right
// of its label or under it. Nothing is guessed: a field no rule finds, or that the page holds
// twice with two values, stays empty.
namespace reading {

// Where a value came from: how it was read ("testo", "ocr", "qr", "datamatrix", "archivio"),
// on which page (0 for none), the words it came from and their place on the page.
struct ValueSource {
    int page = 0;
    QString how;
    QString text;
    QRectF box; // in the page's word unit; empty when the value has no place on a page
};

// One instalment of a notice that asks its amount in several payments.
struct Instalment {
    int number = 0; // from 1
    int of = 0;     // how many the notice asks in all, 0 when it does not say
    QString due, amount;
    ValueSource dueSource, amountSource;
};

struct BillFields {
    TScheda card;                    // the fields read; Preavviso and Pagato as a new card has them
    QHash<int, ValueSource> sources; // by Field
    QString tipoFromWords;           // the bill type the page's words tell, empty when none does
    bool credit = false;             // a bill at zero or in credit (said in Note)
    // Fields the page holds with two different values, left empty.
    QList<Field> disagreeing;
    // The instalments the page asks for, in order, when it asks two or more (each a payment of
    // its own); empty otherwise. A single payment offered beside them is not one of them.
    QList<Instalment> instalments;
    // The single payment the page offers instead of its instalments ("unica soluzione"), number
    // 0; its amount is empty when the page offers none or its rows disagree.
    Instalment single;
};

// The fields of a read document.
BillFields readFields(const Document &document);

// The forms the fields are checked against, each giving the value as the card keeps it, or an
// empty text when `text` (a whole field's words) is not of that form.
namespace form {
QString amount(const QString &text);     // "€ 1.234,56" -> "1234,56"; "-12,30" -> "-12,30"
QString date(const QString &text);       // "15 gennaio 2027", "15.01.2027" -> "15/01/2027"
QString pod(const QString &text);        // "IT 001 E 12345678" -> "IT001E12345678"
QString pdr(const QString &text);        // 14 digits
QString iban(const QString &text);       // check digits verified, blanks removed
QString noticeCode(const QString &text); // 18 digits, the check of a code beginning with 3
bool fiscalCodeOk(const QString &code);  // a person's fiscal code, check letter verified
bool vatNumberOk(const QString &number); // an Italian VAT number, check digit verified
} // namespace form

} // namespace reading
