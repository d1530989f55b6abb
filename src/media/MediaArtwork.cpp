#include "media/MediaArtwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace mediaart {

QImage render(const QString &resource, QSize size) {
    QSvgRenderer svg(resource);
    if (!svg.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return image;
}

} // namespace mediaart
