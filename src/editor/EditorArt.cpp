/*
 * Turns SVG resources into images on demand. The public functions only return closures, so no
 * resource is read until one is called, and each call reads and renders again. Keys and buttons
 * first replace a marker in the SVG text, then everything passes through the same renderer.
 */
#include "editor/EditorArt.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace editorart {

namespace {

QByteArray resource(const QString &name) {
    QFile f(QStringLiteral(":/editor/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// An unreadable or invalid SVG gives a fully transparent image of the requested size, not a null
// one.
QImage render(const QByteArray &svg, QSize size, qreal ratio = 1.0) {
    // Pixels scale with the ratio while painting stays in logical units: 37x39 at 1.5 makes 56x59
    // pixels.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return image;
}

QImage drawArrow(Arrow which, qreal ratio) { // Triangles and bars on a 37x39 key.
    // Indexed by Arrow's value, so the order must match the enum.
    static const char *const symbols[] = {
        "<rect x='9' y='11' width='3' height='15'/><path d='M27 11v15l-13-7.5z'/>",
        "<path d='M24 11v15l-13-7.5z'/>",
        "<path d='M13 11v15l13-7.5z'/>",
        "<path d='M10 11v15l13-7.5z'/><rect x='25' y='11' width='3' height='15'/>",
    };
    QByteArray svg = resource(QStringLiteral("freccia"));
    svg.replace("%SYMBOL%", symbols[static_cast<int>(which)]);
    return render(svg, QSize(37, 39), ratio);
}

} // namespace

Drawing picture(const QString &name, QSize size) {
    // Captured by copy, since the drawing may outlive the caller's arguments.
    return [name, size](qreal ratio) { return render(resource(name), size, ratio); };
}

Drawing button(const QString &label, QSize size) {
    return [label, size](qreal ratio) {
        QByteArray svg = resource(QStringLiteral("pulsante"));
        // Escaped because a raw ampersand or angle bracket would break the XML.
        svg.replace("%LABEL%", label.toHtmlEscaped().toUtf8());
        return render(svg, size, ratio);
    };
}

Drawing arrow(Arrow which) {
    return [which](qreal ratio) { return drawArrow(which, ratio); };
}

std::function<QImage()> placeholder() {
    return [] {
        QImage image = render(resource(QStringLiteral("banconote")), QSize(366, 274));
        // A photo file is a JPEG: keep the placeholder opaque so it stores as it shows.
        return image.convertToFormat(QImage::Format_RGB32);
    };
}

} // namespace editorart
