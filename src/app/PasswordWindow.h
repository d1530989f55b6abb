#pragma once
#include <QRect>
#include <QString>
#include <optional>

class GradientBackground;
class PictureBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ShapeRect;

// The pieces the login and change-password windows share: their look (steel-blue gradient,
// banner, masked Verdana boxes with a yellow focus highlight) and the reading of the stored
// password through the hidden working label.
namespace passwordwindow {

GradientBackground *background(QWidget *window); // fills the window
PictureBox *banner(QWidget *parent, QRect geometry);
QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry);
ShapeRect *highlight(QWidget *parent, const QString &name, QRect geometry);
QLineEdit *box(QWidget *parent, const QString &name, QRect geometry);
QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry);
QLabel *memory(QWidget *parent); // hidden lblMemory

// Reads the store, deciphers it through the working label and gives the trimmed stored
// password; nothing when the store cannot be read or its value is not hexadecimal. The label
// is emptied again, so the password stays nowhere on the window.
std::optional<QString> readStoredPassword(QLabel *lblMemory);

} // namespace passwordwindow
