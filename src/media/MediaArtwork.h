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

// The picture shown at exactly size (transparent where the drawing is), drawn with ratio
// times its pixels for a scaled screen; a null image if missing.
QImage render(const QString &resource, QSize size, qreal ratio = 1.0);

} // namespace mediaart
