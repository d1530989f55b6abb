#pragma once
#include <QImage>
#include <QString>
#include <optional>

// Receipt photos on disk. The photo of the card at position k is the JPEG file "k.jpg" in the
// program folder; pictures are written atomically (a failed write leaves the old file whole).
namespace photo {

// The photo file of a position text ("12" -> <program folder>/12.jpg), trimmed first. Empty
// when the text is not a position (digits only, no leading zero).
QString pathForPosition(const QString &positionText);

// The stored photo of a position, or nothing when the file is missing or does not decode.
std::optional<QImage> loadForPosition(const QString &positionText);
// Writes picture as the JPEG photo file of a position, replacing any file of that name.
bool saveForPosition(const QString &positionText, const QImage &picture);

// A JPEG or BMP file chosen by the user, or nothing when it cannot be read as a picture.
std::optional<QImage> loadFile(const QString &path);
// Writes picture to path in the format its extension names (jpg, jpeg, bmp, png, ...);
// false when the extension names no writable format or the file cannot be written.
bool saveFile(const QString &path, const QImage &picture);

} // namespace photo
