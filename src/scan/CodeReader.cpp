#define ZX_USE_UTF8 1
#include "scan/CodeReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPdfDocument>
#include <QTransform>

#include <ZXing/ReadBarcode.h>

namespace scan {

namespace {

// Longest side of the first, quick look at a large photo. A code that fills a tenth of a
// phone photo still has 2-3 pixels a module at this size.
constexpr int kWorkingSide = 2000;
// PDF pages are drawn at 200 dpi: a Data Matrix module of 0.4 mm gets 3 pixels.
constexpr double kPdfDpi = 200.0;
// A page larger than this (a poster) is drawn smaller rather than filling the memory.
constexpr int kPdfMaxSide = 6000;

const ZXing::BarcodeFormats kMatrixKinds =
    ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix;
const ZXing::BarcodeFormats kBarcode = ZXing::BarcodeFormat::Code128;

// Barcodes are never looked for in zxing's smaller copies of the picture: the same barcode
// read at two sizes trips an assertion of the library's (1.4) duplicate check and would end
// the program. Enlarging and turning the picture is done here instead.
ZXing::DecodeHints hints(ZXing::BarcodeFormats formats) {
    ZXing::DecodeHints h;
    h.setFormats(formats);
    h.setTryHarder(true);
    h.setTryRotate(true);
    h.setTryDownscale(formats != kBarcode);
    return h;
}

void decode(const QImage &grey, QStringList &texts, ZXing::BarcodeFormats formats) {
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints(formats))) {
        if (!r.isValid())
            continue;
        const QString t = QString::fromStdString(r.text());
        if (!texts.contains(t))
            texts << t;
    }
}

bool holdsPaymentCode(const QStringList &texts) {
    for (const QString &t : texts)
        if (parsePayload(t))
            return true;
    return false;
}

QList<PaymentCode> paymentCodes(const QStringList &texts, int page) {
    QList<PaymentCode> codes;
    for (const QString &t : texts)
        if (auto c = parsePayload(t)) {
            c->page = page;
            if (!codes.contains(*c))
                codes << *c;
        }
    return codes;
}

bool isPdf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

FileScan unreadable(const QString &path) {
    FileScan s;
    s.error = QStringLiteral("il file %1 non è un'immagine o un PDF leggibile")
                  .arg(QFileInfo(path).fileName());
    return s;
}

FileScan readPdf(const QString &path) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() <= 0)
        return unreadable(path);
    FileScan s;
    s.readable = true;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QSizeF points = doc.pagePointSize(page);
        double scale = kPdfDpi / 72.0;
        const double longest = qMax(points.width(), points.height()) * scale;
        if (longest > kPdfMaxSide)
            scale *= kPdfMaxSide / longest;
        const QSize size = (points * scale).toSize().expandedTo(QSize(1, 1));
        QImage image = doc.render(page, size);
        if (image.isNull())
            continue;
        // Pages without a background are transparent: lay them on white paper.
        QImage paper(image.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < paper.height(); ++y) {
                auto *dst = reinterpret_cast<QRgb *>(paper.scanLine(y));
                const auto *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < paper.width(); ++x) {
                    const QRgb p = src[x];
                    const int a = qAlpha(p);
                    dst[x] = qRgb(qRed(p) + 255 - a, qGreen(p) + 255 - a, qBlue(p) + 255 - a);
                }
            }
        }
        s.codes += paymentCodes(readTexts(paper), page + 1);
    }
    return s;
}

// The Data Matrix finder looks outward from the middle of the picture and misses a small
// symbol near a page's edge: it also gets nine overlapping quarters of the picture.
void decodeQuarters(const QImage &grey, QStringList &texts) {
    const int w = grey.width() / 2, h = grey.height() / 2;
    if (w < 64 || h < 64)
        return;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // A copy: zxing reads the tile as its own picture.
            decode(grey.copy(col * w / 2, row * h / 2, w, h), texts,
                   ZXing::BarcodeFormat::DataMatrix);
            if (holdsPaymentCode(texts))
                return;
        }
}

// A barcode is read along lines of pixels: one turned more than a few degrees in a photo, or
// one with bars a pixel and a half wide in a small scan, needs help. Bars get more pixels
// when a small picture is enlarged, and the picture is turned back by a few angles.
void decodeBarcode(const QImage &grey, const QImage &full, QStringList &texts) {
    decode(grey, texts, kBarcode);
    if (holdsPaymentCode(texts))
        return;
    QImage source = grey;
    if (full.size() != grey.size()) {
        decode(full, texts, kBarcode);
    } else {
        source = grey.scaled(grey.size() * 3 / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        decode(source, texts, kBarcode);
    }
    for (const int angle : {-5, 5, -10, 10}) {
        if (holdsPaymentCode(texts))
            return;
        decode(source.transformed(QTransform().rotate(angle), Qt::SmoothTransformation), texts,
               kBarcode);
    }
}

} // namespace

QStringList readTexts(const QImage &picture) {
    QStringList texts;
    if (picture.isNull())
        return texts;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage working =
        qMax(grey.width(), grey.height()) > kWorkingSide
            ? grey.scaled(kWorkingSide, kWorkingSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : grey;
    decode(working, texts, kMatrixKinds);
    if (!holdsPaymentCode(texts))
        decodeQuarters(working, texts);
    if (!holdsPaymentCode(texts))
        decodeBarcode(working, grey, texts);
    return texts;
}

QList<PaymentCode> readPicture(const QImage &picture) {
    return paymentCodes(readTexts(picture), 0);
}

FileScan readFile(const QString &path) {
    if (!QFileInfo(path).isFile())
        return unreadable(path);
    if (isPdf(path))
        return readPdf(path);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return unreadable(path);
    FileScan s;
    s.readable = true;
    s.codes = readPicture(image);
    return s;
}

bool isScannableName(const QString &fileName) {
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp")};
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace scan
