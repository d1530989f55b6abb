#pragma once
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

// The program's drawn pictures (SVG in the resources) rendered at the size a control needs.
// Words written @NAME@ in a picture are replaced by the given texts (the web address, the
// version), so maker settings of the build never live in the artwork.
namespace artwork {

// The image has ratio times size pixels and that device pixel ratio, so that it is shown at
// size, sharp on a screen of that scale.
QImage render(const QString &resource, QSize size,
              const QMap<QString, QString> &words = QMap<QString, QString>(),
              bool keepAspect = false, QColor background = Qt::transparent, qreal ratio = 1.0);

} // namespace artwork
