#pragma once
#include "reading/BillFields.h"
#include "reading/PageText.h"
#include "scan/PaymentCode.h"

#include <QList>
#include <QString>

#include <atomic>

// A bill file (a PDF, a scan, a phone photo) read into the cards it asks to pay: the most exact
// source wins, a payment code on the page (pagoPA QR code, postal Data Matrix) over the page's
// words, and the words of the PDF's own text over OCR, which reads only pages without text.
namespace reading {

struct BillReading {
    Document document;       // the pages, their words and, for OCR, their pictures
    QList<BillFields> cards; // one per payment the file asks for
    QString error;           // Italian, when the file gives no card
    // Italian, for the user, when the cards are read from part of the file only (a PDF longer
    // than the pages read); empty otherwise.
    QString notice;
};

// The file's cards. `cancel`, when given, is polled. `codes`, when given, are the payment codes
// already read from the file, which is then not searched for them again.
BillReading readBill(const QString &path, const Limits &limits = {},
                     const std::atomic_bool *cancel = nullptr,
                     const QList<scan::PaymentCode> *codes = nullptr);

// The same for a picture in memory (the editor's receipt photo).
BillReading readBillPicture(const QImage &picture, const Limits &limits = {},
                            const std::atomic_bool *cancel = nullptr,
                            const QList<scan::PaymentCode> *codes = nullptr);

// The cards of a read document and the payment codes read from its pages.
BillReading fromDocument(Document &&document, const QList<scan::PaymentCode> &codes);

// The names of the ways a value was read, as the command line writes them.
QString howOfCode(bool qr); // "qr" or "datamatrix"
inline constexpr char kHowArchive[] = "archivio";

} // namespace reading
