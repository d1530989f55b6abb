#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The editor's artwork, drawn from the SVG pictures in the program's resources.
namespace editorart {

// A picture of the resources (":/editor/<name>.svg") rendered at size.
QImage picture(const QString &name, QSize size);
// A picture button reading label.
QImage button(const QString &label, QSize size);
// The navigation keys.
enum class Arrow { First, Previous, Next, Last };
QImage arrow(Arrow which);
// The stock picture of euro banknotes that stands for a card without a photo (366x274).
QImage placeholder();

} // namespace editorart
