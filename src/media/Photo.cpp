#include "media/Photo.h"

#include "archive/ProgramFolder.h"
#include "archive/Text.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace photo {

QString pathForPosition(const QString &positionText) {
    const QString pos = text::trim(positionText);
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
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QImage> loadForPosition(const QString &positionText) {
    return loadFile(pathForPosition(positionText));
}

bool saveForPosition(const QString &positionText, const QImage &picture) {
    return saveFile(pathForPosition(positionText), picture);
}

} // namespace photo
