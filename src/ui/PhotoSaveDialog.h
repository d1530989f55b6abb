#pragma once
#include <QString>

class QWidget;

namespace photodialog {

// The save dialog both photo windows open for "save the picture as a JPEG file": the path the
// user chose, with ".jpg" added when the name has no extension; empty when cancelled.
QString askJpegPath(QWidget *parent);

} // namespace photodialog
