/*
 * Rasterises an SVG resource anew on each call; a resource that does not load gives a null image.
 */
#include "media/MediaArtwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace mediaart {

QImage render(const QString &resource, QSize size, qreal ratio) {
    QSvgRenderer svg(resource);
    if (!svg.isValid())
        return {};
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 a 22x22 icon has 44x44 pixels but is still painted in 22x22 coordinates.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace mediaart
