/*
 * Turns a card's position into a photo path and moves pictures between memory and disk. The
 * position functions only build the path and pass it on, so an invalid position arrives as an
 * empty path, which loading and saving both refuse.
 */
#include "media/Photo.h"

#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "archive/Text.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace photo {

QString pathForPosition(const QString &positionText) {
    const QString pos = text::trim(positionText);
    // "12" passes, while "0", "012" and "1a" give an empty path: a position has one spelling, and
    // no separator can enter the file name.
    if (pos.isEmpty() || pos.size() > 18 || pos.startsWith(u'0'))
        return {};
    for (QChar c : pos)
        if (c < u'0' || c > u'9')
            return {};
    return programfolder::file(pos + QStringLiteral(".jpg"));
}

std::optional<QImage> loadFile(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    // The content decides the format, not the name: a BMP saved as .jpg still opens.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool saveFile(const QString &path, const QImage &picture) {
    if (path.isEmpty() || picture.isNull())
        return false;
    // "FOTO.JPG" gives "jpg": Qt lists its formats in lower case, so the comparison below needs
    // the suffix lowered.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    // Encoded in memory first, so a failing disk can only ever cost the new file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        return false;
    return safefile::write(path, bytes);
}

std::optional<QImage> loadForPosition(const QString &positionText) {
    return loadFile(pathForPosition(positionText));
}

bool saveForPosition(const QString &positionText, const QImage &picture) {
    return saveFile(pathForPosition(positionText), picture);
}

} // namespace photo
