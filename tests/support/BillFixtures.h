#pragma once
#include "archive/TScheda.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

// Bills of our own design (made-up suppliers, people and codes) drawn as a PDF with its own
// text, as a 300 dpi scan and as a phone photo of the printed page lying in perspective under
// uneven light, for the reading of bills. Every picture comes out the same on every machine.
namespace billfixtures {

struct Item {
    double x = 0, y = 0; // mm from the page's top left corner
    QString text;
    double points = 10;
    bool bold = false;
};

struct Bill {
    QString name; // "luce", "gas", ...
    QString kind; // what sort of bill, for the tables of results
    QList<QList<Item>> pages;
    QHash<Field, QString> expected; // what the page states, as the card keeps it
    // A notice asking several payments: what each card holds besides `expected`, in order.
    QList<QHash<Field, QString>> cards;
};

// Every bill, at least ten layouts: electricity, gas, water, phone, waste-tax and school
// pagoPA notices, condominium and insurance notices, a credit bill, a two-column page, tables,
// a second page.
QList<Bill> bills();
Bill bill(const QString &name);

// A bill whose page prints two different amounts to pay: nothing may be guessed.
Bill twoAmounts();

// Stamped receipts: a postal payment slip with the office's stamp, a bank transfer receipt.
QList<Bill> receipts();

// Notices asking their amount in instalments, with no payment code: a waste-tax notice with
// three "Rata N" rows, a condominium's table of instalments with a single-payment row beside it.
QList<Bill> instalmentNotices();

// A pagoPA payment receipt stamped by a tobacconist's terminal that carries the notice's QR code
// (`codePicture`, drawn by zint) at `codeAt` (mm from the top left corner). The code's values are
// in `expected` with the page's own.
struct CodedReceipt {
    Bill bill;
    QString notice, creditor, cents; // the code's payload
};
CodedReceipt codedReceipt();
// The receipt's page at 300 dpi with the code drawn on it; empty text on success.
QString scanWithCode(const CodedReceipt &receipt, const QString &symbolPng, QImage &page);

// A4, QPdfWriter; returns the path written.
QString writePdf(const Bill &bill, const QString &path);
// One page drawn at 300 dpi in grey, turned by `degrees` (a scanner's slant).
QImage scanOf(const Bill &bill, int page = 0, double degrees = 0);
// A 12-megapixel phone photo (JPEG) of the first page: the printed page in perspective on a
// darker table, lit from one side, with the camera's noise; made by ImageMagick under
// MAGICK_THREAD_LIMIT=1 with a fixed seed. Empty text on success, else what went wrong.
QString writePhoto(const Bill &bill, const QString &path);

// An IBAN with the right check digits from its bank and account part ("X0542811101000000123456").
QString iban(const QString &bban);
// An 18-digit pagoPA notice code with its check digits.
QString notice(const QString &first16);
// The notice code as notices print it, in groups of four.
QString grouped(const QString &digits);

} // namespace billfixtures
