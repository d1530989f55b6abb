// The module that decodes the codes of pictures and PDF pages: zxing-cpp (QR, Data Matrix,
// Code 128) and Qt PDF, loaded by the programs on first use (scan/DecoderModule.h).
#define ZX_USE_UTF8 1
#include "scan/DecoderModule.h"

#include "media/GreyPicture.h"

#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QTransform>

#include <algorithm>
#include <vector>

#include <ZXing/ReadBarcode.h>

namespace scan {

namespace {

// Smallest longest side of the first, quick look at a large photo: a 12-megapixel photo is
// read at half its size first. A code that fills a tenth of a phone photo still has 2-3
// pixels a module there.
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
enum class Scales { AlsoSmaller, OnlyThis };

ZXing::DecodeHints hints(ZXing::BarcodeFormats formats, Scales scales, ZXing::Binarizer binarizer) {
    ZXing::DecodeHints h;
    h.setBinarizer(binarizer);
    h.setFormats(formats);
    h.setTryHarder(true);
    h.setTryRotate(true);
    h.setTryDownscale(formats != kBarcode && scales == Scales::AlsoSmaller);
    return h;
}

void collect(const ZXing::ImageView &view, const ZXing::DecodeHints &hints, QStringList &texts) {
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid())
            continue;
        const QString t = QString::fromStdString(r.text());
        if (!texts.contains(t))
            texts << t;
    }
}

void decode(const QImage &grey, QStringList &texts, ZXing::BarcodeFormats formats,
            Scales scales = Scales::AlsoSmaller,
            ZXing::Binarizer binarizer = ZXing::Binarizer::LocalAverage) {
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    collect(view, hints(formats, scales, binarizer), texts);
}

using media::greyOf;

// The grey picture made `factor` times smaller, each pixel the mean of a factor x factor
// block: the sensor noise averages out and thin print keeps its contrast, at a tenth of the
// cost of a smooth scaling.
QImage shrunk(const QImage &grey, int factor) {
    const int w = grey.width() / factor, h = grey.height() / factor;
    QImage out(w, h, QImage::Format_Grayscale8);
    std::vector<int> sums(static_cast<size_t>(w));
    const int area = factor * factor;
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uchar *src = grey.constScanLine(y * factor + dy);
            for (int x = 0; x < w; ++x)
                for (int dx = 0; dx < factor; ++dx)
                    sums[size_t(x)] += src[x * factor + dx];
        }
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = uchar(sums[size_t(x)] / area);
    }
    return out;
}

// zxing 1.4 looks for a Data Matrix only along the middle row and column of the picture it
// is given, so a symbol away from them is missed. The picture is read again as overlapping
// bands, across and down, with a band's middle line every kBandStep pixels: a symbol at least
// that tall crosses one, and one up to half a band tall lies within that band. A band is a
// view into the picture, not a copy.
constexpr int kBandStep = 96;
constexpr int kBandHeight = 512;

void decodeBands(const QImage &grey, QStringList &texts, const Enough &enough) {
    ZXing::DecodeHints h;
    h.setFormats(ZXing::BarcodeFormat::DataMatrix);
    h.setTryRotate(true); // the symbol may lie any way round
    h.setTryDownscale(false);
    const int w = grey.width(), ht = grey.height();
    const int stride = int(grey.bytesPerLine());
    for (const bool across : {true, false}) {
        const int length = across ? ht : w;
        if (length <= kBandHeight)
            continue; // the whole picture is one band, and was read as such
        for (int middle = kBandStep / 2; middle < length; middle += kBandStep) {
            const int half = std::min({kBandHeight / 2, middle, length - middle});
            const uchar *first =
                across ? grey.constScanLine(middle - half) : grey.constBits() + (middle - half);
            collect(ZXing::ImageView(first, across ? w : 2 * half, across ? 2 * half : ht,
                                     ZXing::ImageFormat::Lum, stride),
                    h, texts);
            if (enough(texts))
                return;
        }
    }
}

// The grey picture turned by `degrees` on white paper. A turned picture gets new corners, and
// Qt fills them black in a picture without alpha: those black wedges pull the binariser's
// local thresholds down, so that the grey bars of a blurred, noisy barcode beside them read as
// white.
QImage turnedOnPaper(const QImage &grey, int degrees) {
    const QTransform turn = QTransform().rotate(degrees);
    const QRect bounds = turn.mapRect(grey.rect());
    QImage paper(bounds.size(), QImage::Format_Grayscale8);
    paper.fill(255);
    QPainter painter(&paper);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(turn * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    painter.drawImage(0, 0, grey);
    painter.end();
    return paper;
}

// A barcode is read along lines of pixels: one turned more than a few degrees in a photo, or
// one with bars a pixel and a half wide in a small scan, needs help. Bars get more pixels
// when a small picture is enlarged, and the picture is turned back in steps of three degrees.
// zxing's local thresholds lose the grey bars of a blurred, noisy barcode when the noise comes
// in patches, where one threshold for the whole line still reads them: each look is also
// made with that.
void decodeBarcode(const QImage &grey, const QImage &full, QStringList &texts,
                   const Enough &enough) {
    decode(grey, texts, kBarcode);
    if (enough(texts))
        return;
    QImage source = grey;
    if (full.size() != grey.size()) {
        decode(full, texts, kBarcode);
    } else {
        source = grey.scaled(grey.size() * 3 / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        decode(source, texts, kBarcode);
    }
    for (const QImage *picture : {&grey, &std::as_const(source)}) {
        if (enough(texts))
            return;
        decode(*picture, texts, kBarcode, Scales::OnlyThis, ZXing::Binarizer::FixedThreshold);
    }
    for (const int angle : {-3, 3, -6, 6, -9, 9, -12, 12}) {
        if (enough(texts))
            return;
        decode(turnedOnPaper(source, angle), texts, kBarcode, Scales::OnlyThis,
               ZXing::Binarizer::FixedThreshold);
    }
}

QStringList readTexts(const QImage &picture, const Enough &enough) {
    QStringList texts;
    if (picture.isNull())
        return texts;
    const QImage grey = greyOf(picture);
    const int factor =
        qMin(qMax(grey.width(), grey.height()) / kWorkingSide, qMin(grey.width(), grey.height()));
    const QImage working = factor > 1 ? shrunk(grey, factor) : grey;
    decode(working, texts, kMatrixKinds);
    if (!enough(texts))
        decodeBands(working, texts, enough);
    // A code too small for the working copy: a QR code of 2-3 pixels a module on a photo of a
    // whole page, or the postal bill's Data Matrix, whose modules are a quarter of a
    // millimetre. zxing's own smaller copies were tried on the working copy already.
    if (working.size() != grey.size()) {
        if (!enough(texts))
            decode(grey, texts, kMatrixKinds, Scales::OnlyThis);
        if (!enough(texts))
            decodeBands(grey, texts, enough);
    }
    if (!enough(texts))
        decodeBarcode(working, grey, texts, enough);
    return texts;
}

bool readPdf(const QString &path, const Enough &enough, QList<QStringList> &pages) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() <= 0)
        return false;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QSizeF points = doc.pagePointSize(page);
        double scale = kPdfDpi / 72.0;
        const double longest = qMax(points.width(), points.height()) * scale;
        if (longest > kPdfMaxSide)
            scale *= kPdfMaxSide / longest;
        const QSize size = (points * scale).toSize().expandedTo(QSize(1, 1));
        QImage image = doc.render(page, size);
        if (image.isNull()) {
            pages << QStringList();
            continue;
        }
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
        pages << readTexts(paper, enough);
    }
    return true;
}

class ZxingDecoder : public TextDecoder {
public:
    QStringList pictureTexts(const QImage &picture, const Enough &enough) const override {
        return readTexts(picture, enough);
    }
    bool pdfTexts(const QString &path, const Enough &enough,
                  QList<QStringList> &pages) const override {
        return readPdf(path, enough, pages);
    }
    bool pictureFileTexts(const QString &path, const Enough &enough,
                          QStringList &texts) const override {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull())
            return false;
        texts = readTexts(picture, enough);
        return true;
    }
};

} // namespace

} // namespace scan

extern "C" Q_DECL_EXPORT const scan::TextDecoder *cartuvia_scan_decoder(int api) {
    static const scan::ZxingDecoder decoder;
    return api == scan::kDecoderApi ? &decoder : nullptr;
}
