/*
 * Asks for the place of a JPEG file through the shared file dialog and returns the path, writing
 * nothing itself.
 */
#include "ui/PhotoSaveDialog.h"

#include "ui/Seams.h"

#include <QFileInfo>

namespace photodialog {

QString askJpegPath(QWidget *parent) {
    seams::FileDialogRequest request;
    request.save = true;
    request.title =
        QStringLiteral("Selezionare la cartella in cui si desidera salvare il file Jpeg.");
    request.fileName = QStringLiteral("Foto.jpg");
    request.filter = QStringLiteral("File Jpeg (*.jpg)");
    request.defaultSuffix = QStringLiteral("jpg");
    QString path = seams::fileDialog(parent, request);
    // "Foto" becomes "Foto.jpg" and "Foto.png" stays as it is; an empty path must stay empty, or a
    // cancelled dialog would yield ".jpg".
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpg");
    return path;
}

} // namespace photodialog
