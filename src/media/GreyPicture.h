#pragma once
#include <QImage>

namespace media {

// The picture in grey (ITU-R 601 weights), for the modules that read photos (payment codes,
// the words of bills). Qt's own conversion goes through its colour pipeline and costs five
// times as much on a 12-megapixel photo.
inline QImage greyOf(const QImage &picture) {
    if (picture.format() == QImage::Format_Grayscale8)
        return picture;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *dst = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            dst[x] = uchar((qRed(src[x]) * 306 + qGreen(src[x]) * 601 + qBlue(src[x]) * 117) >> 10);
    }
    return grey;
}

} // namespace media
