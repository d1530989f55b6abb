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
};

// The file's cards. `cancel`, when given, is polled.
BillReading readBill(const QString &path, const Limits &limits = {},
                     const std::atomic_bool *cancel = nullptr);

// The same for a picture in memory (the editor's receipt photo).
BillReading readBillPicture(const QImage &picture, const Limits &limits = {},
                            const std::atomic_bool *cancel = nullptr);

// The cards of a read document and the payment codes read from its pages.
BillReading fromDocument(Document &&document, const QList<scan::PaymentCode> &codes);

// True when the file is one readBill takes (a PDF or a picture, by its first bytes).
bool isBillFile(const QString &path);

// The names of the ways a value was read, as the command line writes them.
QString howOfCode(bool qr); // "qr" or "datamatrix"
inline constexpr char kHowArchive[] = "archivio";

} // namespace reading
