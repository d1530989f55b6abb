#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The pictures drawn for the webcam and attached-files windows, rendered from the program's
// resources at the size a window shows them.
namespace mediaart {

inline const QString kWebcam = QStringLiteral(":/media/webcam.svg");         // camera off
inline const QString kFotocamera = QStringLiteral(":/media/fotocamera.svg"); // nothing captured
inline const QString kCancella = QStringLiteral(":/media/cancella.svg");     // clear icon
inline const QString kAllegati = QStringLiteral(":/media/allegati.svg");     // banner

// The picture at exactly size (transparent where the drawing is); a null image if missing.
QImage render(const QString &resource, QSize size);

} // namespace mediaart
