#pragma once
#include "archive/TScheda.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Payment codes printed on Italian bills: the pagoPA notice's QR code, the Data Matrix and the
// Code 128 barcode of the postal bill. Parsing checks every field before anything is offered:
// a payload that fails any check gives nothing.
namespace scan {

enum class CodeKind { PagoPaQr, PosteDataMatrix, PosteCode128 };

struct PaymentCode {
    CodeKind kind = CodeKind::PagoPaQr;
    QString notice;  // notice or customer number, 18 digits
    QString account; // postal account, 12 digits (empty for the pagoPA QR code)
    qint64 amountCents = 0;
    QString documentType; // postal document type, 3 digits ("896"); empty for the QR code
    QString creditor;     // creditor's fiscal code, 11 digits (empty for the Code 128)
    QString payerFiscalCode;
    QString payerName;
    QString reason;
    int page = 0; // 1-based PDF page the code was read on; 0 for a picture

    bool operator==(const PaymentCode &) const = default;
};

// A payload of a known kind of payment code that fails one of its checks.
struct RefusedCode {
    CodeKind kind = CodeKind::PagoPaQr;
    QString reason; // Italian: "cifre di controllo errate"
    int page = 0;   // as for PaymentCode

    bool operator==(const RefusedCode &) const = default;
};

// Parses one decoded payload; nullopt when it is not a valid payment code. When why is given
// it tells a payload refused by a check from one that is no payment code (nullopt).
std::optional<PaymentCode> parsePayload(const QString &payload,
                                        std::optional<RefusedCode> *why = nullptr);

// "codice pagoPA letto ma non valido: cifre di controllo errate"
QString refusalText(const RefusedCode &refused);

// What the account box gets from a pagoPA code, which names no postal account.
inline constexpr char kPagoPaAccount[] = "PagoPA";

// A notice number beginning with 3 ends with the remainder of its first 16 digits divided
// by 93, written with two digits. Other notice numbers carry no check and pass.
bool noticeCheckOk(const QString &notice);
// The two check digits for the first 16 digits of a notice number.
QString noticeCheckDigits(const QString &first16);

// The amount as the amount box writes it ("1234,50").
QString amountText(qint64 cents);

// Italian name of the kind of code ("codice QR pagoPA").
QString kindName(CodeKind kind);
// Short machine name for the command line's JSON output ("pagopa-qr").
QString kindKey(CodeKind kind);

// The card fields the code fills, each value already cut to what the field holds.
QList<QPair<Field, QString>> cardValues(const PaymentCode &code);

// The confirmation that offers to fill the card's empty boxes, listing what was read.
QString fillQuestion(const PaymentCode &code);

// Of several codes read from one picture, the one that fills most of the card (a notice may
// carry a QR code and a Data Matrix of the same payment); nullopt for an empty list.
std::optional<PaymentCode> bestCode(const QList<PaymentCode> &codes);

} // namespace scan
