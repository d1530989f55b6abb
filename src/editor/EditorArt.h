#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// The editor's artwork, drawn from the SVG pictures in the program's resources. Each picture
// is handed out as its drawing, done when a picture box first needs it (PictureBox::setArtwork),
// so making the editor at start-up draws nothing.
namespace editorart {

// Drawn for a device pixel ratio (PictureBox::Drawing).
using Drawing = std::function<QImage(qreal ratio)>;

// A picture of the resources (":/editor/<name>.svg") rendered at size.
Drawing picture(const QString &name, QSize size);
// A picture button reading label.
Drawing button(const QString &label, QSize size);
// The navigation keys.
enum class Arrow { First, Previous, Next, Last };
Drawing arrow(Arrow which);
// The stock picture of euro banknotes that stands for a card without a photo: 366x274
// pixels whatever the screen, since it may be stored as a card's photo.
std::function<QImage()> placeholder();

} // namespace editorart
