#pragma once
#include "scan/PaymentCode.h"

#include <QImage>
#include <QList>
#include <QString>

// Reads payment codes from pictures and PDF files. The decoding (zxing-cpp: QR, Data Matrix,
// Code 128; Qt PDF for the pages) is a module loaded on the first reading (DecoderModule.h).
// Safe to call from any thread.
namespace scan {

// Whether the decoding module is there and loads; when not, `why` says so in Italian and every
// reading finds nothing.
bool decoderAvailable(QString *why = nullptr);

// Every text the decoder finds in the picture, whatever it holds. Tries what photos need: the
// picture in grey at a working size (a 12-megapixel photo is read at half its size first),
// then at full size for a code that is small on a large page; barcodes also enlarged and
// turned back by a few degrees.
QStringList readTexts(const QImage &picture);

// The valid payment codes of a picture, in the order read, without repeats.
QList<PaymentCode> readPicture(const QImage &picture);

// The valid codes of a picture and the codes read but refused by a check, each without repeats.
struct Reading {
    QList<PaymentCode> codes;
    QList<RefusedCode> refused;
};
Reading readPictureCodes(const QImage &picture);

struct FileScan {
    bool readable = false; // false: no such file, neither a picture nor a PDF we can open,
                           // or no decoding module
    QString error;         // Italian, for the user, when not readable
    QList<PaymentCode> codes;
    QList<RefusedCode> refused; // read but failing a check, so that the user can tell them
                                // from codes never seen
};

// A picture file (JPEG, PNG, BMP, as Qt reads them; the camera's orientation applied) or a
// PDF (every page).
FileScan readFile(const QString &path);

// True for the file types readFile takes, judged by the extension (the attached-files window
// only offers codes for these).
bool isScannableName(const QString &fileName);

} // namespace scan
