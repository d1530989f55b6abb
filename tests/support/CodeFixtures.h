#pragma once
#include "scan/PaymentCode.h"

#include <QImage>
#include <QString>
#include <QStringList>

// Pictures of payment codes made by tools nobody here wrote: zint draws the symbol from a
// payload, ImageMagick lays it on a white A4 page at 150 dpi and spoils it as a camera or a
// scanner would. Each function returns an empty text on success, else what went wrong.
namespace codefixtures {

enum class Symbol { Qr, DataMatrix, Code128 };

// An 18-digit notice number beginning with 3 whose check digits are right.
QString noticeNumber(const QString &first16);

// Payload texts as the bills print them.
QString pagoPaPayload(const QString &notice, const QString &creditor, const QString &cents);
QString dataMatrixPayload(const QString &notice, const QString &account, const QString &cents,
                          const QString &creditor, const QString &payerCode,
                          const QString &payerName, const QString &reason);
QString code128Payload(const QString &notice, const QString &account, const QString &cents);

// zint's picture of the payload (PNG), at a size close to what bills print.
QString drawSymbol(Symbol symbol, const QString &payload, const QString &pngPath);

// The symbol on a white A4 page (1240x1754) at (x, y), then the ImageMagick operations of
// `spoil` ("-rotate", "7", ...), written to outPath (".jpg" at quality 40, or ".png").
QString placeOnPage(const QString &symbolPng, int x, int y, const QStringList &spoil,
                    const QString &outPath);

// A phone photo (4000x3000, JPEG quality 85) of an A4 page lying turned `degrees` on a brown
// table: the page (9 pixels a millimetre) carries a few lines of print and the symbol at
// (x, y), enlarged by `percent` as a printer would (sharp modules), and the camera adds noise.
QString photoOfPage(const QString &symbolPng, int percent, int x, int y, int degrees,
                    const QString &outPath);

// The picture with Gaussian noise of `sigma` grey levels drawn from `seed` on each channel of
// each pixel, written to outPath (".jpg" at quality 40, or ".png"): noise that comes out the same
// on every machine, whatever its number of cores.
QString addNoise(const QString &picturePath, double sigma, quint32 seed, const QString &outPath);

// A one-page A4 PDF carrying the picture at full page width, written by QPdfWriter.
QString pdfOfPicture(const QImage &picture, const QString &pdfPath);

} // namespace codefixtures
