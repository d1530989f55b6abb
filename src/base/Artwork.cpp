/*
 * Fills the @key@ marks of an SVG template with the given words and paints the result into an
 * image.
 */
#include "base/Artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace artwork {

// Returns a null image when the resource cannot be opened or the filled text is not valid SVG.
QImage render(const QString &resource, QSize size, const QMap<QString, QString> &words,
              bool keepAspect, QColor background, qreal ratio) {
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString svg = QString::fromUtf8(f.readAll());
    // Escaping keeps a & or < in a word as text; raw, it would break the XML.
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        svg.replace(u'@' + it.key() + u'@', it.value().toHtmlEscaped());
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return {};
    if (keepAspect)
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    // Allocated in device pixels: 100×50 at ratio 2 gives 200×100.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio); // the painter below draws in the sizes shown
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The rectangle stays in shown sizes, since the painter already scales by the ratio.
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace artwork
