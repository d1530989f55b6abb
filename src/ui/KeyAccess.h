#pragma once
#include <QKeySequence>
#include <QString>

class PictureBox;
class QLabel;
class QWidget;

// Keyboard and screen-reader helpers that any window may use.
namespace keyaccess {

// Gives a picture button of window a key: the key presses it from anywhere in the window, also
// from a box that would take the key for itself (a line edit moves its cursor on Ctrl+Home).
// The button's tooltip, which a screen reader gives as its description, is its hint followed
// by the key.
void bind(QWidget *window, const QKeySequence &key, PictureBox *button, const QString &hint);

// The key as the tooltips show it ("Ctrl+S", "PgDown").
QString keyText(const QKeySequence &key);

// A box is named by the caption above it: the caption becomes its buddy and its text, without
// a closing colon, the box's accessible name.
void nameByCaption(QLabel *caption, QWidget *box);

} // namespace keyaccess
